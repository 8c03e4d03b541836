#include "wheel/wheel_geometry.hpp"

#include <gtest/gtest.h>

#include "wheel/svg_text.hpp"

namespace {

using namespace sl::wheel;

// Radii of the 620 px wheel, from its construction (R = S/2 − 10, D = R − 38,
// U = (R + D)/2, H = 0.46 R, P = H + 18, M = D − 20, F = D − 36, G = D − 62
// or D − 40, B = F or D, E = G − 22 or G − 30).
TEST(WheelGeometry, RadiiAt620) {
    const auto single = wheelGeometry(620, false);
    EXPECT_DOUBLE_EQ(single.rim, 300);
    EXPECT_DOUBLE_EQ(single.signInner, 262);
    EXPECT_DOUBLE_EQ(single.signGlyph, 281);
    EXPECT_DOUBLE_EQ(single.aspectDisc, 138);
    EXPECT_DOUBLE_EQ(single.houseNumber, 156);
    EXPECT_DOUBLE_EQ(single.natalGlyph, 222);
    EXPECT_DOUBLE_EQ(single.natalTick, 262);
    EXPECT_DOUBLE_EQ(single.extraRing, 192);
    const auto bi = wheelGeometry(620, true);
    EXPECT_DOUBLE_EQ(bi.outerGlyph, 242);
    EXPECT_DOUBLE_EQ(bi.outerInner, 226);
    EXPECT_DOUBLE_EQ(bi.natalGlyph, 200);
    EXPECT_DOUBLE_EQ(bi.natalTick, 226);
    EXPECT_DOUBLE_EQ(bi.extraRing, 178);
}

TEST(WheelGeometry, AscendantAtNineOClockCounterClockwise) {
    const auto g = wheelGeometry(620, false);
    const double asc = 123.4;
    struct Case { double lon; Point2 p; } cases[] = {
        {asc, {10, 310}},         // nine o'clock
        {asc + 90, {310, 610}},   // six o'clock: 90° later lies below
        {asc + 180, {610, 310}},  // three o'clock
        {asc + 270, {310, 10}},   // noon
    };
    for (const auto& c : cases) {
        const auto p = wheelPoint(g, asc, c.lon, 300);
        EXPECT_DOUBLE_EQ(p.x, c.p.x) << c.lon;
        EXPECT_DOUBLE_EQ(p.y, c.p.y) << c.lon;
    }
    // Rounded to two decimals: 30° past the Ascendant at radius 100 lies at
    // 310 − 100·cos 30° = 223.397… and 310 + 50 = 360.
    const auto p = wheelPoint(g, 0, 30, 100);
    EXPECT_DOUBLE_EQ(p.x, 223.4);
    EXPECT_DOUBLE_EQ(p.y, 360);
}

TEST(WheelGeometry, MinimumSpacing) {
    // 1.25 font sizes at the glyph radius, in degrees: 22.5/222 rad = 5.807°,
    // 22.5/200 rad = 6.446°, 18.75/242 rad = 4.439°; clamped to [4, 14].
    EXPECT_NEAR(minGlyphSpacing(18, 222), 5.807, 0.001);
    EXPECT_NEAR(minGlyphSpacing(18, 200), 6.446, 0.001);
    EXPECT_NEAR(minGlyphSpacing(15, 242), 4.439, 0.001);
    EXPECT_DOUBLE_EQ(minGlyphSpacing(18, 5000), 4);
    EXPECT_DOUBLE_EQ(minGlyphSpacing(18, 20), 14);
}

// Worked values of the spreading at 620 px, single wheel (spacing 5.807°),
// positions relative to the Ascendant.
TEST(WheelGeometry, SpreadingWorkedValues) {
    const double spacing = minGlyphSpacing(18, 222);
    struct Case {
        const char* name;
        std::vector<double> in, out;
    } cases[] = {
        {"three in a row", {100, 101, 102}, {95.19, 101.00, 106.81}},
        {"across the wrap", {359, 1}, {357.10, 2.90}},
        {"pair and a free body", {10, 12, 50}, {8.10, 13.90, 50}},
        {"list order is not longitude order", {102, 100, 101}, {106.81, 95.19, 101.00}},
        {"one body never moves", {5}, {5}},
        {"nothing to spread", {}, {}},
        {"far apart", {0, 90, 180, 270}, {0, 90, 180, 270}},
    };
    for (const auto& c : cases) {
        const auto got = spreadPositions(c.in, spacing);
        ASSERT_EQ(got.size(), c.out.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.out[i], 0.005) << c.name << " #" << i;
    }
}

TEST(WheelGeometry, StelliumFansOutInOrder) {
    // Six bodies within 3°: afterwards every neighbour is at least the
    // minimum spacing apart and the circular order is unchanged.
    const std::vector<double> in{200, 200.5, 201, 201.2, 202, 203};
    const double spacing = 5.807;
    const auto out = spreadPositions(in, spacing);
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        EXPECT_LT(out[i], out[i + 1]) << i;
        EXPECT_GE(out[i + 1] - out[i], spacing - 1e-5) << i;
    }
    // Symmetric pushes keep the group's centre.
    EXPECT_NEAR((out.front() + out.back()) / 2, (in.front() + in.back()) / 2, 1.0);
}

TEST(SvgText, ShortestNumbers) {
    struct Case { double v; const char* text; } cases[] = {
        {310, "310"},   {174.5, "174.5"}, {0.75, "0.75"}, {-0.0, "0"},   {-12.25, "-12.25"},
        {1e-7, "0.0000001"}, {0.1 + 0.2, "0.30000000000000004"}, {2000000, "2000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatNumber(c.v), c.text) << c.v;
}

TEST(SvgText, Escaping) {
    EXPECT_EQ(escapeText("A&B <x> \"q\" 'a'"), "A&amp;B &lt;x&gt; &quot;q&quot; &#39;a&#39;");
    EXPECT_EQ(escapeText("\u2609 Sun"), "\u2609 Sun");
}

// What XML cannot hold never reaches the page.
TEST(SvgText, WhatXmlCannotHoldIsDroppedOrReplaced) {
    const struct {
        const char* what;
        std::string in, out;
    } cases[] = {
        {"ESC and BEL dropped", "Ada\x1b[31m\x07 L", "Ada[31m L"},
        {"NUL dropped", std::string("a\0b", 3), "ab"},
        {"tab and line breaks kept", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"DEL kept (XML allows it)", "a\x7f", "a\x7f"},
        {"U+FFFE replaced", "x\xEF\xBF\xBEy", "x\xEF\xBF\xBDy"},
        {"U+FFFF replaced", "x\xEF\xBF\xBF", "x\xEF\xBF\xBD"},
        {"U+FFFD kept", "x\xEF\xBF\xBD", "x\xEF\xBF\xBD"},
        {"a lone byte replaced", "caf\xe9", "caf\xEF\xBF\xBD"},
        {"a cut sequence replaced", "\xE2\x98", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate replaced", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"an overlong slash replaced", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"four-byte characters kept", "\xF0\x9F\x8C\x99", "\xF0\x9F\x8C\x99"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeText(c.in), c.out) << c.what;
}

}  // namespace
