#include <gtest/gtest.h>

#include <vector>

#include "engine/aspects.hpp"

namespace sl::engine {
namespace {

TEST(Aspects, DefaultsAreTheMajorFive) {
    const AspectSettings s = defaultAspectSettings();
    ASSERT_EQ(s.size(), 10u);
    EXPECT_TRUE(s.at("trine").enabled);
    EXPECT_EQ(s.at("trine").orb, 7);
    EXPECT_FALSE(s.at("quincunx").enabled);
}

TEST(Aspects, MatchingCases) {
    AspectSettings s = defaultAspectSettings();
    struct Case {
        double a, b;
        const char* want;  // nullptr = none
    };
    const Case cases[] = {
        {0, 7.9, "conjunction"}, {0, 8.1, nullptr}, {0, 28, nullptr},  // semisextile disabled by default
        {357, 4, "conjunction"}, {355, 5, nullptr}, {10, 190, "opposition"},  // across 0 deg
        {0, 67, nullptr},        {0, 96, "square"}, {0, 127, "trine"},
    };
    for (const Case& c : cases) {
        const AspectDef* d = matchAspect(c.a, c.b, s);
        if (c.want == nullptr)
            EXPECT_EQ(d, nullptr) << c.a << "/" << c.b;
        else
            EXPECT_EQ(d ? d->key : "none", c.want) << c.a << "/" << c.b;
    }
    EXPECT_EQ(separation(355, 5), 10);
    EXPECT_EQ(separation(10, 190), 180);
    s["semisextile"].enabled = true;
    EXPECT_EQ(matchAspect(0, 28, s)->key, "semisextile");
}

TEST(Aspects, EarlierRowWinsOverlappingOrbs) {
    AspectSettings s = defaultAspectSettings();
    s["sextile"] = {15.0, true};
    s["quintile"].enabled = true;
    EXPECT_EQ(matchAspect(0, 70, s)->key, "sextile");
    EXPECT_EQ(matchAspect(0, 72, s)->key, "sextile");
}

TEST(Aspects, MissingEntriesAndOverlay) {
    // No entry: enabled with the default orb; an entry without orb: default orb.
    AspectSettings empty;
    EXPECT_EQ(matchAspect(0, 149, empty)->key, "quincunx");
    AspectSettings noOrb{{"trine", {std::nullopt, true}}};
    EXPECT_EQ(matchAspect(0, 126.9, noOrb)->key, "trine");
    const AspectSettings merged = overlayAspectSettings({{"square", {2.0, false}}, {"quintile", {1.0, true}}});
    EXPECT_FALSE(merged.at("square").enabled);
    EXPECT_TRUE(merged.at("quintile").enabled);
    EXPECT_EQ(merged.at("trine").orb, 7);
    EXPECT_EQ(matchAspect(0, 90, merged), nullptr);
}

TEST(Aspects, MergeOneEntry) {
    AspectSettings s = defaultAspectSettings();
    EXPECT_TRUE(mergeAspectEntry(s, "quincunx", std::nullopt, true));
    EXPECT_EQ(s.at("quincunx").orb, 3);
    EXPECT_TRUE(s.at("quincunx").enabled);
    EXPECT_TRUE(mergeAspectEntry(s, "trine", 4.5, std::nullopt));
    EXPECT_EQ(s.at("trine").orb, 4.5);
    EXPECT_TRUE(s.at("trine").enabled);
    AspectSettings empty;
    EXPECT_TRUE(mergeAspectEntry(empty, "quintile", 1.5, std::nullopt));
    EXPECT_TRUE(empty.at("quintile").enabled);  // a missing entry counted as enabled; merging keeps that
    EXPECT_FALSE(mergeAspectEntry(s, "novile", 1.0, true));
    EXPECT_EQ(s.count("novile"), 0u);
}

TEST(Aspects, FindAspectsSortsStablyByOrb) {
    const std::vector<ChartPoint> a{makePoint("Sun", "s", 0), makePoint("Moon", "m", 100)};
    const std::vector<ChartPoint> b{makePoint("Mars", "x", 90.5), makePoint("Venus", "v", 180.2),
                                    makePoint("Pluto", "p", 220.5)};
    // Discovered: Sun-Mars square 0.5, Sun-Venus opposition 0.2, Moon-Pluto trine 0.5.
    const auto hits = findAspects(a, b, defaultAspectSettings());
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].b, "Venus");
    EXPECT_NEAR(hits[0].orb, 0.2, 1e-9);
    EXPECT_EQ(hits[1].b, "Mars");
    EXPECT_EQ(hits[2].b, "Pluto");
    EXPECT_EQ(hits[2].aspect, "trine");
    EXPECT_EQ(hits[0].symbol, "\u260D");
    EXPECT_EQ(hits[0].color, "#C0573E");
}

TEST(Aspects, GridIsLowerTriangular) {
    const std::vector<ChartPoint> p{makePoint("Sun", "s", 0), makePoint("Moon", "m", 90), makePoint("Mars", "x", 45)};
    const auto g = aspectGrid(p, defaultAspectSettings());
    ASSERT_EQ(g.size(), 3u);
    ASSERT_TRUE(g[1][0].has_value());
    EXPECT_EQ(g[1][0]->aspect, "square");
    EXPECT_FALSE(g[0][1].has_value());
    EXPECT_FALSE(g[2][0].has_value());  // semisquare disabled
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = i; j < 3; ++j) EXPECT_FALSE(g[i][j].has_value());
}

}  // namespace
}  // namespace sl::engine
