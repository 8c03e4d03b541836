#include "wheel/wheel_svg.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "engine/angles.hpp"
#include "wheel/svg_text.hpp"
#include "wheel/wheel_geometry.hpp"

namespace {

using namespace sl;
using wheel::WheelFocus;
using wheel::WheelOptions;

struct Body {
    std::string key;
    double lon;
    bool retro = false;
};

engine::ChartPoint point(const Body& b) {
    auto p = engine::makePoint(b.key, "\u2609", b.lon);
    p.retro = b.retro;
    return p;
}

// Equal houses from the Ascendant; MC at Ascendant + 270 (noon).
engine::Chart chartOf(double asc, const std::vector<Body>& bodies) {
    engine::Chart c;
    c.angles.ascendant = asc;
    c.angles.mc = engine::norm360(asc + 270);
    for (std::size_t i = 0; i < 12; ++i) c.cusps[i] = engine::norm360(asc + 30.0 * double(i));
    for (const auto& b : bodies) c.planets.push_back(point(b));
    return c;
}

std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (auto pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1)) ++n;
    return n;
}

// The <g …>…</g> of one body (body groups contain no nested groups).
std::string bodyGroup(const std::string& svg, const std::string& escapedId) {
    const auto at = svg.find("data-body=\"" + escapedId + "\"");
    if (at == std::string::npos) return {};
    const auto start = svg.rfind("<g ", at);
    return svg.substr(start, svg.find("</g>", at) + 4 - start);
}

struct Pt {
    double x, y;
};

// Coordinates of the n-th element `tag` (with x/y or x1/y1 attributes).
Pt nthPosition(const std::string& group, const std::string& tag, int n, const char* xa = "x", const char* ya = "y") {
    const std::regex re("<" + tag + " [^>]*?\\b" + xa + "=\"([-0-9.]+)\" " + ya + "=\"([-0-9.]+)\"");
    auto it = std::sregex_iterator(group.begin(), group.end(), re);
    for (int i = 0; i < n && it != std::sregex_iterator(); ++i) ++it;
    if (it == std::sregex_iterator()) return {NAN, NAN};
    return {std::stod((*it)[1]), std::stod((*it)[2])};
}

// Angle of a drawn point measured counter-clockwise from the Ascendant
// (nine o'clock), degrees in [0, 360).
double angleFromAscendant(Pt p, double size = 620) {
    const double theta = std::atan2(size / 2 - p.y, p.x - size / 2) * 180 / std::numbers::pi;
    return engine::norm360(theta - 180);
}

bool hasLeader(const std::string& group) { return group.find("stroke=\"#E3DFD5\" stroke-width=\"0.6\"") != std::string::npos; }

// Worked values at 620 px, single wheel: bodies 100°, 101°, 102° from the
// Ascendant are drawn at 95.19°, 101.00°, 106.81°, with leader lines for the
// first and the third only; ticks stay at the true longitudes.
TEST(WheelSvg, SpreadingWorkedValuesInTheDrawing) {
    const double asc = 40;
    const auto chart = chartOf(asc, {{"A", 140}, {"B", 141}, {"C", 142}});
    const auto svg = wheel::renderWheelSvg(chart);
    const auto geom = wheel::wheelGeometry(620, false);
    const double shown[] = {95.19, 101.00, 106.81};
    const char* keys[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        const auto g = bodyGroup(svg, std::string("natal:") + keys[i]);
        ASSERT_FALSE(g.empty()) << keys[i];
        EXPECT_NEAR(angleFromAscendant(nthPosition(g, "text", 0)), shown[i], 0.01) << keys[i];
        const auto tick = nthPosition(g, "line", 0, "x1", "y1");
        const auto expected = wheel::wheelPoint(geom, asc, 140.0 + i, geom.natalTick);
        EXPECT_DOUBLE_EQ(tick.x, expected.x) << keys[i];
        EXPECT_DOUBLE_EQ(tick.y, expected.y) << keys[i];
        EXPECT_EQ(hasLeader(g), i != 1) << keys[i];
    }
}

TEST(WheelSvg, SpreadingAcrossTheAscendant) {
    // 359° and 1° from the Ascendant: drawn at 357.10° and 2.90°.
    const auto svg = wheel::renderWheelSvg(chartOf(200, {{"A", 199}, {"B", 201}}));
    EXPECT_NEAR(angleFromAscendant(nthPosition(bodyGroup(svg, "natal:A"), "text", 0)), 357.10, 0.01);
    EXPECT_NEAR(angleFromAscendant(nthPosition(bodyGroup(svg, "natal:B"), "text", 0)), 2.90, 0.01);
}

TEST(WheelSvg, StelliumKeepsOrderLeadersAndTrueAspectEnds) {
    const double asc = 0;
    const std::vector<Body> bodies{{"Sun", 70.5}, {"Mercury", 71.0}, {"Venus", 71.8}, {"Mars", 72.3}, {"Jupiter", 73.1}};
    const auto chart = chartOf(asc, bodies);
    const auto svg = wheel::renderWheelSvg(chart);
    double previous = -1;
    int leaders = 0;
    for (const auto& b : bodies) {
        const auto g = bodyGroup(svg, "natal:" + b.key);
        const double a = angleFromAscendant(nthPosition(g, "text", 0));
        EXPECT_GT(a, previous) << b.key << " keeps its place in the fan";
        if (previous >= 0) {
            EXPECT_NEAR(a - previous, 5.807, 0.01) << b.key;
        }
        previous = a;
        leaders += hasLeader(g);
    }
    EXPECT_GE(leaders, 4) << "all but the middle glyph move by more than 1.5°";

    // All ten pairs are conjunctions; their lines end on the aspect disc at
    // the true longitudes.
    EXPECT_EQ(count(svg, "class=\"cw-asp\""), 10u);
    const auto geom = wheel::wheelGeometry(620, false);
    const auto sunEnd = wheel::wheelPoint(geom, asc, 70.5, geom.aspectDisc);
    const auto marsEnd = wheel::wheelPoint(geom, asc, 72.3, geom.aspectDisc);
    const auto at = svg.find("data-a=\"natal:Sun\" data-b=\"natal:Mars\"");
    ASSERT_NE(at, std::string::npos);
    const auto line = nthPosition(svg.substr(at, 400), "line", 0, "x1", "y1");
    EXPECT_DOUBLE_EQ(line.x, sunEnd.x);
    EXPECT_DOUBLE_EQ(line.y, sunEnd.y);
    EXPECT_NE(svg.substr(at, 400).find("x2=\"" + wheel::formatNumber(marsEnd.x) + "\" y2=\"" +
                                       wheel::formatNumber(marsEnd.y) + "\""),
              std::string::npos);
}

TEST(WheelSvg, KeysAndTitlesAreEscaped) {
    auto chart = chartOf(0, {{"A&B<C>", 10}, {"Say \"hi\"", 100}});
    WheelOptions o;
    o.title = "Tom & Jerry <script>";
    o.extras = {{"x<y", "\u2297", 50, {}}};
    const auto svg = wheel::renderWheelSvg(chart, o);
    EXPECT_NE(svg.find("data-body=\"natal:A&amp;B&lt;C&gt;\""), std::string::npos);
    EXPECT_NE(svg.find("aria-label=\"A&amp;B&lt;C&gt; 10\u00B0\""), std::string::npos);
    EXPECT_NE(svg.find("data-body=\"extra:x&lt;y\""), std::string::npos);
    EXPECT_NE(svg.find("data-body=\"natal:Say &quot;hi&quot;\""), std::string::npos);
    EXPECT_NE(svg.find(">Tom &amp; Jerry &lt;script&gt;</title>"), std::string::npos);
    EXPECT_NE(svg.find("<desc id=\"cw-desc\">Natal chart. Ascendant in Aries. A&amp;B&lt;C&gt; 10\u00B0 Aries"),
              std::string::npos);
    EXPECT_EQ(svg.find("A&B"), std::string::npos);
    EXPECT_EQ(svg.find("<C>"), std::string::npos);
    EXPECT_EQ(svg.find("<script>"), std::string::npos);
}

TEST(WheelSvg, BiWheelDrawsNoNatalPairs) {
    // Sun–Moon conjoin natally, but a bi-wheel draws only outer × natal lines.
    const auto chart = chartOf(0, {{"Sun", 10}, {"Moon", 12}});
    WheelOptions o;
    o.transits = {point({"Mars", 100}), point({"Venus", 190})};  // square Sun, opposition Sun
    const auto svg = wheel::renderWheelSvg(chart, o);
    EXPECT_EQ(count(svg, "data-a=\"natal:"), 0u);
    EXPECT_EQ(count(svg, "class=\"cw-asp\" data-a=\"transit:"), 4u);
    EXPECT_NE(svg.find("data-a=\"transit:Mars\" data-b=\"natal:Sun\""), std::string::npos);
    EXPECT_NE(svg.find("opacity=\"0.5\""), std::string::npos);
    EXPECT_NE(svg.find(">Bi-wheel chart</title>"), std::string::npos);
    EXPECT_NE(svg.find("Moon 12\u00B0 Aries. Transit: Mars 10\u00B0 Cancer, Venus 10\u00B0 Libra.</desc>"),
              std::string::npos);
    EXPECT_NE(svg.find("data-body=\"transit:Venus\""), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#8C6239\" text-anchor"), std::string::npos) << "gold outer-ring glyphs";

    // The same chart without an outer ring is a single wheel with its natal line.
    const auto single = wheel::renderWheelSvg(chart, WheelOptions{});
    EXPECT_EQ(count(single, "data-a=\"natal:Sun\" data-b=\"natal:Moon\""), 1u);
    EXPECT_NE(single.find(">Natal chart wheel</title>"), std::string::npos);
    EXPECT_EQ(single.find("transit:"), std::string::npos);
}

TEST(WheelSvg, SameInputSameText) {
    auto chart = chartOf(17.3, {{"Sun", 70.5}, {"Moon", 296.2, false}, {"Mercury", 62.1, true}, {"Mars", 200.25}});
    WheelOptions o;
    o.transits = {point({"Sun", 262.0}), point({"Saturn", 357.7, true})};
    o.extras = {{"fortune", "\u2297", 354.1, {}}, {"Chiron", "\u26B7", 20.3, true}};
    const auto first = wheel::renderWheelSvg(chart, o);
    EXPECT_EQ(first, wheel::renderWheelSvg(chart, o));
    EXPECT_EQ(first, wheel::renderWheelSvg(engine::Chart(chart), WheelOptions(o)));

    o.idPrefix = "cw7";
    const auto other = wheel::renderWheelSvg(chart, o);
    EXPECT_NE(other.find("aria-labelledby=\"cw7-title cw7-desc\""), std::string::npos);
    EXPECT_NE(other.find("<title id=\"cw7-title\">"), std::string::npos);
    EXPECT_NE(other.find("<desc id=\"cw7-desc\">"), std::string::npos);
}

TEST(WheelSvg, DocumentFrameAndStyleSheet) {
    WheelOptions o;
    o.size = 400;
    const auto svg = wheel::renderWheelSvg(chartOf(0, {{"Sun", 10}}), o);
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 400\" width=\"400\" "
                        "height=\"400\" role=\"group\" aria-labelledby=\"cw-title cw-desc\">",
                        0),
              0u);
    EXPECT_NE(svg.find("<style>.cw-body{cursor:pointer}.cw-asp-hit{cursor:pointer}.cw-body,.cw-asp{transition:"
                       "opacity .15s ease}.cw-dim{opacity:.13}.cw-asp.cw-dim{opacity:.05}.cw-body:focus{outline:"
                       "none}</style><rect width=\"400\" height=\"400\" fill=\"#FAF8F5\"/>"),
              std::string::npos);
    EXPECT_TRUE(svg.ends_with("</svg>"));
    EXPECT_EQ(count(svg, "<g "), count(svg, "</g>"));
    EXPECT_EQ(count(svg, "<text "), count(svg, "</text>"));
    // Zodiac and planet glyphs carry the text presentation selector.
    EXPECT_NE(svg.find("\u2648\uFE0E</text>"), std::string::npos);
    EXPECT_NE(svg.find("\u2609\uFE0E</text>"), std::string::npos);
    EXPECT_EQ(count(svg, "\uFE0E\uFE0E"), 0u);
}

TEST(WheelSvg, AspectSettingsDecideTheLines) {
    // 150° apart: a quincunx, a minor aspect. The default settings use only
    // the five majors; without settings every aspect of the table is in use.
    const auto chart = chartOf(0, {{"Sun", 10}, {"Moon", 160}});
    WheelOptions withDefaults;
    withDefaults.aspectSettings = engine::defaultAspectSettings();
    EXPECT_EQ(count(wheel::renderWheelSvg(chart, withDefaults), "class=\"cw-asp\""), 0u);
    const auto all = wheel::renderWheelSvg(chart);
    EXPECT_EQ(count(all, "class=\"cw-asp\""), 1u);
    EXPECT_NE(all.find("stroke=\"#5C6460\" stroke-width=\"1\" opacity=\"0.55\""), std::string::npos);
    EXPECT_NE(all.find("stroke=\"transparent\" stroke-width=\"11\" class=\"cw-asp-hit\""), std::string::npos);
}

TEST(WheelSvg, ExtraPoints) {
    const auto chart = chartOf(0, {{"Sun", 10}});
    WheelOptions o;
    // Fortune opposite the Sun; Chiron 24.1° into Pisces, retrograde.
    o.extras = {{"fortune", "\u2297", 190, {}}, {"Chiron", "\u26B7", 354.1, true}};
    const auto svg = wheel::renderWheelSvg(chart, o);
    const auto fortune = bodyGroup(svg, "extra:fortune");
    ASSERT_FALSE(fortune.empty());
    EXPECT_EQ(fortune.rfind("<g class=\"cw-body cw-extra\" data-body=\"extra:fortune\" tabindex=\"0\" role=\"button\" "
                            "aria-label=\"fortune 10\u00B0\">",
                            0),
              0u);
    const auto geom = wheel::wheelGeometry(620, false);
    const auto glyph = nthPosition(fortune, "text", 0);
    const auto expected = wheel::wheelPoint(geom, 0, 190, 192);
    EXPECT_DOUBLE_EQ(glyph.x, expected.x) << "extras are not spread";
    EXPECT_DOUBLE_EQ(glyph.y, expected.y);
    EXPECT_NE(fortune.find(">10\u00B0</text>"), std::string::npos);
    const auto chiron = bodyGroup(svg, "extra:Chiron");
    // The name says what the wheel shows: degrees and the retrograde mark.
    EXPECT_NE(chiron.find("aria-label=\"Chiron 24\u00B0 \u211E\""), std::string::npos);
    EXPECT_NE(chiron.find(">24\u00B0<tspan fill=\"#C0573E\" font-size=\"6\" dy=\"-2\">\u211E</tspan></text>"),
              std::string::npos);
    // Extra × natal lines are dashed and fainter.
    const auto at = svg.find("data-a=\"extra:fortune\" data-b=\"natal:Sun\"");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(svg.substr(at, 500).find("opacity=\"0.45\" stroke-dasharray=\"3 3\""), std::string::npos);
}

TEST(WheelSvg, RetrogradeNatalLabel) {
    const auto svg = wheel::renderWheelSvg(chartOf(0, {{"Saturn", 280.7, true}}));
    EXPECT_NE(bodyGroup(svg, "natal:Saturn")
                  .find(">10\u00B0<tspan fill=\"#C0573E\" font-size=\"7\" dy=\"-2\">\u211E</tspan></text>"),
              std::string::npos);
    EXPECT_NE(svg.find("Saturn 10\u00B0 Capricorn retrograde.</desc>"), std::string::npos);
}

TEST(WheelSvg, HouseTwelveNumberAcrossZeroAries) {
    // Cusp 12 at 350°, cusp 1 at 10°: house 12 is centred at 0°.
    auto chart = chartOf(10, {});
    const double cusps[12] = {10, 40, 70, 100, 130, 160, 190, 220, 250, 280, 310, 350};
    for (std::size_t i = 0; i < 12; ++i) chart.cusps[i] = cusps[i];
    const auto svg = wheel::renderWheelSvg(chart);
    const std::regex re("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\" font-size=\"11\"[^>]*>12</text>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, re));
    const auto geom = wheel::wheelGeometry(620, false);
    const auto expected = wheel::wheelPoint(geom, 10, 0, geom.houseNumber);
    EXPECT_DOUBLE_EQ(std::stod(m[1]), expected.x);
    EXPECT_DOUBLE_EQ(std::stod(m[2]), expected.y);
}

TEST(WheelSvg, FocusDimsTheUnrelated) {
    // Sun–Moon conjunction, Moon–Mars square; focus on the Sun.
    const auto chart = chartOf(0, {{"Sun", 10}, {"Moon", 12}, {"Mars", 102}});
    WheelOptions o;
    o.focus = WheelFocus::body("natal:Sun");
    const auto svg = wheel::renderWheelSvg(chart, o);
    EXPECT_NE(svg.find("<g class=\"cw-body\" data-body=\"natal:Sun\""), std::string::npos);
    EXPECT_NE(svg.find("<g class=\"cw-body cw-dim\" data-body=\"natal:Moon\""), std::string::npos);
    EXPECT_NE(svg.find("<g class=\"cw-asp\" data-a=\"natal:Sun\" data-b=\"natal:Moon\""), std::string::npos);
    EXPECT_NE(svg.find("<g class=\"cw-asp cw-dim\" data-a=\"natal:Moon\" data-b=\"natal:Mars\""), std::string::npos);

    // An aspect focus keeps its line and both ends.
    o.focus = WheelFocus::aspect("natal:Moon", "natal:Mars");
    const auto asp = wheel::renderWheelSvg(chart, o);
    EXPECT_NE(asp.find("<g class=\"cw-body cw-dim\" data-body=\"natal:Sun\""), std::string::npos);
    EXPECT_NE(asp.find("<g class=\"cw-body\" data-body=\"natal:Mars\""), std::string::npos);
    EXPECT_NE(asp.find("<g class=\"cw-asp\" data-a=\"natal:Moon\" data-b=\"natal:Mars\""), std::string::npos);
    EXPECT_EQ(count(asp, "cw-dim\""), 3u);  // the Sun and its two lines

    // Focus ids are the unescaped keys the page reports back.
    auto odd = chartOf(0, {{"A&B", 10}, {"C", 200}});
    o.focus = WheelFocus::body("natal:A&B");
    const auto escaped = wheel::renderWheelSvg(odd, o);
    EXPECT_NE(escaped.find("<g class=\"cw-body\" data-body=\"natal:A&amp;B\""), std::string::npos);
    EXPECT_NE(escaped.find("<g class=\"cw-body cw-dim\" data-body=\"natal:C\""), std::string::npos);
}

// WCAG 2 relative luminance and contrast ratio of two "#RRGGBB" colours.
double luminance(const std::string& hex) {
    auto channel = [&](int i) {
        const double c = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(0) + 0.7152 * channel(1) + 0.0722 * channel(2);
}
double contrast(const std::string& a, const std::string& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Segment {
    std::string cls;
    Pt a, b;
};
std::vector<Segment> radialLines(const std::string& svg) {
    std::vector<Segment> out;
    const std::regex re(R"re(<line x1="([-0-9.]+)" y1="([-0-9.]+)" x2="([-0-9.]+)" y2="([-0-9.]+)"[^>]*class="(cw-axis|cw-cusp)")re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[5], {std::stod((*it)[1]), std::stod((*it)[2])}, {std::stod((*it)[3]), std::stod((*it)[4])}});
    return out;
}
double distanceToSegment(Pt p, const Segment& s) {
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double t = std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (s.a.x + t * dx), p.y - (s.a.y + t * dy));
}

// The axes are drawn at the true angles in every system; cusps off their
// angle get ordinary cusp lines. Whole-sign houses with the Ascendant at
// 17.3 and the MC at 287.9: axes at 0, 180 (ASC-DSC) and 270.6, 90.6 (MC-IC)
// from the Ascendant, cusp lines on the twelve sign boundaries.
TEST(WheelSvg, AxesAtTheTrueAnglesInEverySystem) {
    auto chart = chartOf(17.3, {});
    chart.angles.mc = 287.9;
    chart.houseSystem = "whole-sign";
    chart.cusps = engine::wholeSignCusps(17.3);
    const auto lines = radialLines(wheel::renderWheelSvg(chart));
    std::vector<double> axes, cusps;
    for (const auto& l : lines) (l.cls == "cw-axis" ? axes : cusps).push_back(angleFromAscendant(l.a));
    ASSERT_EQ(axes.size(), 4u);
    const double wantAxes[] = {0, 90.6, 180, 270.6};
    std::sort(axes.begin(), axes.end());
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(axes[i], wantAxes[i], 0.02) << "axis " << i;
    ASSERT_EQ(cusps.size(), 12u);
    for (double c : cusps) EXPECT_NEAR(std::remainder(c + 17.3, 30.0), 0, 0.02) << c;

    // Quadrant houses: cusps 1, 4, 7, 10 are the angles; each is drawn once, as an axis.
    auto placidus = chartOf(0, {});
    const double q[12] = {0, 30, 60, 80, 120, 150, 180, 210, 240, 260, 300, 330};
    for (int i = 0; i < 12; ++i) placidus.cusps[i] = q[i];
    placidus.angles.mc = 260;
    const auto ql = radialLines(wheel::renderWheelSvg(placidus));
    EXPECT_EQ(std::count_if(ql.begin(), ql.end(), [](const Segment& s) { return s.cls == "cw-axis"; }), 4);
    EXPECT_EQ(std::count_if(ql.begin(), ql.end(), [](const Segment& s) { return s.cls == "cw-cusp"; }), 8);
}

// A chart without a horizon (heliocentric) draws no houses and no angles.
TEST(WheelSvg, NoHousesNoAngles) {
    auto chart = chartOf(0, {{"Mercury", 12.5}, {"Venus", 200}});
    chart.houses = false;
    const auto svg = wheel::renderWheelSvg(chart);
    EXPECT_TRUE(radialLines(svg).empty());
    EXPECT_EQ(svg.find(">ASC<"), std::string::npos);
    EXPECT_EQ(svg.find(">MC<"), std::string::npos);
    EXPECT_EQ(svg.find("font-size=\"11\""), std::string::npos) << "house numbers";
    EXPECT_EQ(svg.find("Ascendant in"), std::string::npos);
    EXPECT_NE(svg.find("data-body=\"natal:Mercury\""), std::string::npos);
    const auto rows = wheel::wheelTableRows(chart, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].header, "Mercury");
}

// ASC/MC labels and outer-ring glyphs reach 4.5:1 against the darker sign
// sector (#F3EEE6) and the paper of the outer ring.
TEST(WheelSvg, GoldTextContrast) {
    auto chart = chartOf(0, {{"Sun", 10}});
    WheelOptions o;
    o.transits = {point({"Mars", 100})};
    const auto svg = wheel::renderWheelSvg(chart, o);
    const std::regex asc(R"re(font-size="10" font-weight="700" fill="(#[0-9A-Fa-f]{6})"[^>]*>ASC<)re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, asc));
    EXPECT_GE(contrast(m[1], "#F3EEE6"), 4.5) << m[1];
    EXPECT_GE(contrast(m[1], "#FBF8F3"), 4.5) << m[1];
    const std::string group = bodyGroup(svg, "transit:Mars");
    const std::regex glyph(R"re(font-size="15" fill="(#[0-9A-Fa-f]{6})")re");
    ASSERT_TRUE(std::regex_search(group, m, glyph));
    EXPECT_GE(contrast(m[1], "#FAF8F5"), 4.5) << m[1];
}

// Planets and points right on cusps and angles, and a retrograde one: no cusp
// line or axis passes within reach of a glyph (half its font size) or a
// degree label (5 px of its centre).
TEST(WheelSvg, NoCuspLineThroughAGlyphOrItsLabel) {
    auto chart = chartOf(0, {{"Sun", 0}, {"Moon", 30}, {"Mercury", 90.2, true}, {"Venus", 150}, {"Mars", 178.5},
                             {"Jupiter", 240}, {"Saturn", 272}, {"Uranus", 300}});
    for (bool bi : {false, true}) {
        WheelOptions o;
        o.extras = {{"northNode", "\u260A", 60, {}}, {"lilith", "\u26B8", 210.4, {}}};
        if (bi) o.transits = {point({"Pluto", 120}), point({"Neptune", 330, true})};
        const auto svg = wheel::renderWheelSvg(chart, o);
        const auto lines = radialLines(svg);
        ASSERT_GT(lines.size(), 12u) << "lines are broken into pieces";
        const std::regex text(R"re(<text x="([-0-9.]+)" y="([-0-9.]+)" font-size="(18|15|13|8|7)")re");
        int checked = 0;
        for (auto it = std::sregex_iterator(svg.begin(), svg.end(), text); it != std::sregex_iterator(); ++it) {
            const Pt p{std::stod((*it)[1]), std::stod((*it)[2])};
            const double fs = std::stod((*it)[3]);
            const double reach = fs >= 13 ? fs / 2 : 5;
            for (const auto& l : lines)
                EXPECT_GE(distanceToSegment(p, l), reach) << (bi ? "bi-wheel " : "") << "text at " << p.x << "," << p.y;
            ++checked;
        }
        EXPECT_GE(checked, 2 * 8 + 4);
    }
}

TEST(WheelSvg, ScreenReaderRows) {
    auto chart = chartOf(135, {{"Sun", 70.5}, {"Saturn", 280.7, true}});
    chart.angles.mc = 22.7;
    const auto rows = wheel::wheelTableRows(chart, {point({"Moon", 100.2})});
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].header, "Ascendant");
    EXPECT_EQ(rows[0].cell, "Leo");
    EXPECT_EQ(rows[1].header, "Midheaven");
    EXPECT_EQ(rows[1].cell, "Aries");
    EXPECT_EQ(rows[2].cell, "10\u00B0 Gemini");
    EXPECT_EQ(rows[3].cell, "10\u00B0 Capricorn (retrograde)");
    EXPECT_EQ(rows[4].header, "Transit Moon");
    EXPECT_EQ(rows[4].cell, "10\u00B0 Cancer");
}

}  // namespace
