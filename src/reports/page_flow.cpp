#include "reports/page_flow.hpp"

#include <algorithm>
#include <cmath>

namespace sl::reports {

PageFlow::PageFlow(double firstY, std::function<double(SvgPage&)> header, std::function<void(SvgPage&)> footer)
    : y(firstY), m_header(std::move(header)), m_footer(std::move(footer)), m_topY(firstY) {}

void PageFlow::ensure(double height) {
    if (y + height > kContentBottom && !onFreshPage()) newPage();
}

int PageFlow::rowsThatFit(double step) const {
    const int rows = static_cast<int>(std::floor((kContentBottom - y) / step)) + 1;
    return std::max(rows, onFreshPage() ? 1 : 0);
}

void PageFlow::newPage() {
    m_footer(m_page);
    m_done.push_back(m_page.finish());
    m_page = SvgPage();
    y = m_header(m_page);
    m_topY = y;
}

std::vector<std::string> PageFlow::finish() {
    m_footer(m_page);
    m_done.push_back(m_page.finish());
    return std::move(m_done);
}

}  // namespace sl::reports
