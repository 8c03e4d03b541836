#pragma once
// Pages that continue: content runs down a page and, where the next piece
// would pass the footer, a new page begins with a short header. Every page
// gets the same footer.
#include <functional>
#include <string>
#include <vector>

#include "reports/svg_page.hpp"

namespace sl::reports {

// The lowest baseline a content line may have: the footer rule is at 1682 on
// the report (1676 on the receipt), and descenders of 20 px text reach about
// 6 px below the baseline.
inline constexpr double kContentBottom = 1656;

class PageFlow {
public:
    // header: draws the top of a continuation page and returns the y where
    // its content starts. footer: draws the footer of every page.
    PageFlow(double firstY, std::function<double(SvgPage&)> header, std::function<void(SvgPage&)> footer);

    SvgPage& page() { return m_page; }
    double y = 0;

    // Starts a new page unless `height` more pixels below y (down to the
    // lowest baseline drawn) still fit.
    void ensure(double height);
    // Rows of `step` pixels starting at y that fit on this page (at least 1
    // on a fresh page).
    int rowsThatFit(double step) const;
    void newPage();
    // Nothing drawn yet below the top of this page's content.
    bool onFreshPage() const { return y <= m_topY; }

    std::vector<std::string> finish();

private:
    SvgPage m_page;
    std::vector<std::string> m_done;
    std::function<double(SvgPage&)> m_header;
    std::function<void(SvgPage&)> m_footer;
    double m_topY = 0;
};

}  // namespace sl::reports
