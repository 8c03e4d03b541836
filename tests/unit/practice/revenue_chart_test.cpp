/*
 * Checks the monthly revenue chart and the practice health panel as rendered text. For the chart,
 * chartOf() turns sessions and packages into a series for 2026 and draws it as SVG, whose
 * coordinates are compared exactly; a change to the layout therefore has to be worked through here
 * as well. The panel is rendered from figures filled in by hand.
 */
#include "practice/practice_views.hpp"

#include "i18n/fixed_lists.hpp"
#include "i18n/texts.hpp"
#include "unit/practice/practice_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sl;
using namespace sl::practice;
using namespace sl::practice::testing;

namespace {

// The year is fixed, so the test data has to be dated in 2026 to appear in the chart.
std::string chartOf(const std::vector<billing::Session>& sessions, const std::vector<billing::Package>& packages) {
    auto series = buildRevenueSeries(sessions, packages, 2026, i18n::monthNames("en"));
    ui::Html h;
    renderRevenueChart(h, series, i18n::textsFor("en"), "en_US");
    return h.take();
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// The markup of month m's bar group.
std::string barGroup(const std::string& svg, int m) {
    // Months count from 0, so March is 2. The closing quote in the search text keeps month 1 from
    // matching 10 or 11. If the group is missing, substr throws and the test fails.
    auto start = svg.find("class=\"rev-month rev-m" + std::to_string(m) + "\"");
    auto end = svg.find("</g>", start);
    return svg.substr(start, end - start);
}

}  // namespace

// The largest value is rounded up to its leading digit: 3450 gives 4000 and 1001 gives 2000, while
// 1000 and 9 stay as they are. Zero gives 1, so that dividing by the top remains possible.
TEST(RevenueChart, ScaleTop) {
    struct Case {
        std::int64_t largest;
        double top;
    };
    for (auto c : {Case{3450, 4000}, Case{120, 200}, Case{0, 1}, Case{1, 1}, Case{9, 9}, Case{1000, 1000},
                   Case{1001, 2000}, Case{99, 100}, Case{101, 200}})
        EXPECT_DOUBLE_EQ(chart::scaleTop(c.largest), c.top) << c.largest;
}

TEST(RevenueChart, NoRevenueShowsOnlyTheEmptyText) {
    auto svg = chartOf({}, {});
    EXPECT_NE(svg.find("No revenue recorded yet."), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#8E9691\""), std::string::npos);
    EXPECT_EQ(svg.find("<rect"), std::string::npos);
    EXPECT_EQ(svg.find("<line"), std::string::npos);
    // A package of price 0 is no revenue to draw either.
    auto free = chartOf({}, {package("a", day(2026, 5, 1), 0, "€")});
    EXPECT_NE(free.find("No revenue recorded yet."), std::string::npos);
}

TEST(RevenueChart, TwoCurrenciesInOneMonthSideBySideOnOneScale) {
    auto svg = chartOf({session("a", day(2026, 3, 20), 150, "$"), session("b", day(2026, 3, 10), 90, "€")}, {});
    EXPECT_NE(svg.find("viewBox=\"0 0 720 300\""), std::string::npos);
    EXPECT_NE(svg.find("aria-label=\"Monthly revenue chart\""), std::string::npos);
    // top = 200: g = 0.62 × 656/12 = 33.89, f = 16.95, group of March starts at 167.72.
    const auto march = barGroup(svg, 2);
    EXPECT_EQ(count(march, "<rect"), 2u);
    // The plot is 256 high with its base at y 272. 150 of 200 gives 0.75 × 256 = 192, so the bar
    // starts at 272 − 192 = 80. Its width is the slot of 16.95 less a gap of 1.5.
    EXPECT_NE(march.find("x=\"167.72\" y=\"80\" width=\"15.45\" height=\"192\" rx=\"1.5\" fill=\"#4A5C50\""),
              std::string::npos)
        << march;
    // One slot further right, 167.72 + 16.95 = 184.67. The height is 90 / 200 × 256 = 115.2, and y
    // is 272 − 115.2 = 156.8.
    EXPECT_NE(march.find("x=\"184.67\" y=\"156.8\" width=\"15.45\" height=\"115.2\" rx=\"1.5\" fill=\"#C99A75\""),
              std::string::npos)
        << march;
    // A month without revenue still has its group, just with no bars in it.
    EXPECT_EQ(count(barGroup(svg, 0), "<rect"), 0u);
    // Grid: five lines, labels 0, 50, 100, 150, 200 right-aligned at x 42.
    EXPECT_EQ(count(svg, "<line"), 5u);
    EXPECT_NE(svg.find("<text x=\"42\" y=\"275\" text-anchor=\"end\" font-size=\"9\" fill=\"#8E9691\" "
                       "font-family=\"ui-sans-serif, system-ui\">0</text>"),
              std::string::npos);
    EXPECT_NE(svg.find(">200</text>"), std::string::npos);
    // Two dashed trend lines through all twelve months, one dot each.
    EXPECT_EQ(count(svg, "<polyline"), 2u);
    EXPECT_EQ(count(svg, "stroke-dasharray=\"3 3\""), 2u);
    // Each currency earned in March alone, so a dot marks a month with revenue and not every point
    // of the line.
    EXPECT_EQ(count(svg, "<circle"), 2u);
    // Twelve keyboard-reachable hover zones; one tooltip, for March, listing both.
    EXPECT_EQ(count(svg, "class=\"rev-zone"), 12u);
    EXPECT_EQ(count(svg, "tabindex=\"0\""), 12u);
    EXPECT_EQ(count(svg, "class=\"rev-tip "), 1u);
    const auto tip = svg.substr(svg.find("class=\"rev-tip rev-t2\""));
    EXPECT_NE(tip.find("$150"), std::string::npos);
    EXPECT_NE(tip.find("€90"), std::string::npos);
    // Every SVG element is closed: inside HTML an unclosed one would swallow the rest.
    for (const char* tag : {"rect", "line", "polyline", "circle", "text", "g"})
        EXPECT_EQ(count(svg, std::string("<") + tag + " "), count(svg, std::string("</") + tag + ">")) << tag;
    // The screen-reader table holds every month.
    EXPECT_EQ(count(svg, "<th scope=\"row\">"), 12u);
}

TEST(RevenueChart, GroupedScaleLabelsAndPriceZeroPackageInLegendWithoutBar) {
    auto svg = chartOf({session("a", day(2026, 7, 1), 3450, "$")}, {package("b", day(2026, 7, 2), 0, "€")});
    // The top of 4,000 is divided into four steps, which makes the lowest label above zero 1,000.
    EXPECT_NE(svg.find(">4,000</text>"), std::string::npos);  // top of 3450
    EXPECT_NE(svg.find(">1,000</text>"), std::string::npos);
    const auto july = barGroup(svg, 6);
    EXPECT_EQ(count(july, "<rect"), 1u);
    EXPECT_EQ(july.find("#C99A75"), std::string::npos);
    const auto legend = svg.substr(svg.find("class=\"rev-legend\""));
    // The euro keeps the second colour class in the legend although it has no bar to show.
    EXPECT_NE(legend.find("rev-c1\"></span>€"), std::string::npos);
}

// The figures are set by hand and agree with each other: 1000 − 450 = 550 to go, and 550 / 120 is
// about 4.6, so 5 sessions.
TEST(PracticeHealthView, ProgressLineAndDormancyBox) {
    PracticeHealth p;
    p.currency = "$";
    p.target = 1000;
    p.monthRevenue = 450;
    p.pct = 45;
    p.remaining = 550;
    p.avgSessionValue = 120;
    p.sessionsToGoal = 5;
    p.dormantCount = 2;
    p.dormantAtRisk = 1240;
    ui::Html h;
    renderPracticeHealth(h, p, false, i18n::textsFor("en"), "en_US");
    const std::string html = h.take();
    EXPECT_NE(html.find("$550 to go — about 5 more sessions"), std::string::npos);
    EXPECT_NE(html.find(" / $1,000 (45%)"), std::string::npos);
    // The fill's width is given by a class named after the percentage, here 45.
    EXPECT_NE(html.find("ph-fill w45\""), std::string::npos);
    EXPECT_NE(html.find("<strong class=\"ph-ink\">2</strong> dormant clients — about "
                        "<strong class=\"ph-risk\">$1,240</strong> of repeat business at risk."),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("Coach me"), std::string::npos);  // hidden when the request is not wired

    // Wired: the button, busy while a request runs, and the answer under it.
    ui::Html busy;
    renderPracticeHealth(busy, p, true, i18n::textsFor("en"), "en_US", true, "1. Call Ann\n2. Call Bo");
    const std::string running = busy.take();
    EXPECT_NE(running.find("Coach me"), std::string::npos);
    // The button is drawn in its loading state and disabled, so it cannot be pressed again while a
    // request runs.
    EXPECT_NE(running.find("htmx-request\" hx-post=\"/act/revenue/coach\""), std::string::npos) << running;
    EXPECT_NE(running.find(" disabled"), std::string::npos);
    EXPECT_NE(running.find("<div class=\"ai-answer ph-coaching\">1. Call Ann\n2. Call Bo</div>"), std::string::npos)
        << running;

    // With no target and no dormant clients there is nothing to coach on, so the button stays
    // hidden even though the request is wired.
    PracticeHealth none;
    none.currency = "$";
    ui::Html h2;
    renderPracticeHealth(h2, none, true, i18n::textsFor("en"), "en_US");
    const std::string quiet = h2.take();
    EXPECT_NE(quiet.find("Set a monthly revenue target in Settings"), std::string::npos);
    EXPECT_NE(quiet.find("No dormant clients"), std::string::npos);
    EXPECT_EQ(quiet.find("Coach me"), std::string::npos);  // neither a target nor dormant clients
}
