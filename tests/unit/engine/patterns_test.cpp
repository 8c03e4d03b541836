#include <gtest/gtest.h>

#include <vector>

#include "engine/patterns.hpp"

namespace sl::engine {
namespace {

std::vector<ChartPoint> pointsAt(const std::vector<double>& lons) {
    static const char* keys[] = {"Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"};
    std::vector<ChartPoint> out;
    for (std::size_t i = 0; i < lons.size(); ++i) out.push_back(makePoint(keys[i], "?", lons[i]));
    return out;
}

std::vector<std::string> kinds(const std::vector<ChartPattern>& ps) {
    std::vector<std::string> k;
    for (const auto& p : ps) k.push_back(p.kind);
    return k;
}

TEST(Patterns, TSquareAndGrandCross) {
    const auto t = findPatterns(pointsAt({0, 180, 90}));
    ASSERT_EQ(kinds(t), std::vector<std::string>{"t-square"});
    EXPECT_EQ(t[0].apex, "Mercury");
    EXPECT_EQ(t[0].bodies, (std::vector<std::string>{"Sun", "Moon", "Mercury"}));

    EXPECT_EQ(kinds(findPatterns(pointsAt({0, 90, 180, 270}))), std::vector<std::string>{"grand-cross"});
    // A fifth body at 90.5 forms a second cross, still no T-Square.
    EXPECT_EQ(kinds(findPatterns(pointsAt({0, 90, 180, 270, 90.5}))),
              (std::vector<std::string>{"grand-cross", "grand-cross"}));
}

TEST(Patterns, KiteReplacesItsGrandTrine) {
    const auto k = findPatterns(pointsAt({0, 120, 240, 180}));
    ASSERT_EQ(kinds(k), std::vector<std::string>{"kite"});
    EXPECT_EQ(k[0].apex, "Venus");
    EXPECT_EQ(k[0].element, 0);  // Aries, Leo, Sagittarius: Fire
    const auto g = findPatterns(pointsAt({0, 120, 240}));
    ASSERT_EQ(kinds(g), std::vector<std::string>{"grand-trine"});
    EXPECT_EQ(g[0].element, 0);
    // Trines within orb across signs of different elements: Aries (fire), Virgo and Capricorn (earth).
    const auto mixed = findPatterns(pointsAt({29.5, 151, 270}));
    ASSERT_EQ(kinds(mixed), std::vector<std::string>{"grand-trine"});
    EXPECT_FALSE(mixed[0].element.has_value());
}

TEST(Patterns, YodUsesFixedQuincunxOrb) {
    const auto y = findPatterns(pointsAt({0, 60, 210}));
    ASSERT_EQ(kinds(y), std::vector<std::string>{"yod"});
    EXPECT_EQ(y[0].apex, "Mercury");
    EXPECT_TRUE(findPatterns(pointsAt({0, 60, 213.5})).empty());
    AspectSettings wide = defaultAspectSettings();
    wide["quincunx"] = {10.0, true};
    // The setting's orb does not widen the Yod; a disabled sextile removes it.
    EXPECT_TRUE(findPatterns(pointsAt({0, 60, 213.5}), wide).empty());
    AspectSettings noSextile = defaultAspectSettings();
    noSextile["sextile"].enabled = false;
    EXPECT_TRUE(findPatterns(pointsAt({0, 60, 210}), noSextile).empty());
}

TEST(Patterns, Stellium) {
    const auto s = findPatterns(pointsAt({121, 125, 200, 129}));  // three in Leo
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].kind, "stellium");
    EXPECT_EQ(s[0].sign, 4);
    EXPECT_EQ(s[0].bodies, (std::vector<std::string>{"Sun", "Moon", "Venus"}));
    for (const auto& p : findPatterns(pointsAt({121, 125, 300}))) EXPECT_NE(p.kind, "stellium");
}

TEST(Patterns, GrandQuintileNeedsTheQuintile) {
    const auto pts = pointsAt({0, 72, 144, 216, 288});
    EXPECT_TRUE(findPatterns(pts).empty());
    AspectSettings s = defaultAspectSettings();
    s["quintile"].enabled = true;
    EXPECT_EQ(kinds(findPatterns(pts, s)), std::vector<std::string>{"grand-quintile"});
}

TEST(Patterns, ThorsHammerMysticRectangleCradle) {
    AspectSettings s = defaultAspectSettings();
    s["sesquiquadrate"].enabled = true;
    const auto th = findPatterns(pointsAt({0, 90, 225}), s);
    ASSERT_EQ(kinds(th), std::vector<std::string>{"thors-hammer"});
    EXPECT_EQ(th[0].apex, "Mercury");

    // 0/180 and 60/240: sextiles and trines alternate round the rectangle.
    const auto mr = findPatterns(pointsAt({0, 60, 180, 240}));
    ASSERT_EQ(kinds(mr), std::vector<std::string>{"mystic-rectangle"});
    EXPECT_EQ(mr[0].bodies, (std::vector<std::string>{"Sun", "Moon", "Mercury", "Venus"}));

    // Cradle 0-60-120-180 (plus the trines 0/120 and 60/180 it contains).
    const auto cr = findPatterns(pointsAt({0, 180, 60, 120}));
    ASSERT_EQ(kinds(cr), std::vector<std::string>{"cradle"});
    EXPECT_EQ(cr[0].bodies, (std::vector<std::string>{"Sun", "Mercury", "Venus", "Moon"}));
}

TEST(Patterns, RankedOutput) {
    // T-Square 0/180/90 plus a stellium and a yod elsewhere.
    const auto ps = findPatterns(pointsAt({0, 180, 90, 121, 125, 129, 270.5}));
    ASSERT_FALSE(ps.empty());
    for (std::size_t i = 1; i < ps.size(); ++i) EXPECT_LE(patternRank(ps[i - 1].kind), patternRank(ps[i].kind));
    EXPECT_EQ(ps.back().kind, "stellium");
}

}  // namespace
}  // namespace sl::engine
