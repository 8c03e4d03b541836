// TimeMap crossings and sampling, and the client journey's events and range.
#include "outreach/journey.hpp"
#include "outreach/time_map.hpp"

#include <gtest/gtest.h>

namespace sl::outreach {
namespace {

using store::CalendarDate;

constexpr double kDay = 86'400'000.0;

std::array<std::vector<double>, 6> onlyMars(std::vector<double> lon) {
    std::array<std::vector<double>, 6> out;
    out[0] = std::move(lon);
    return out;
}

TEST(TimeMap, StepsAndTheEndSample) {
    EXPECT_EQ(timeMapStepDays(1), 3);
    EXPECT_EQ(timeMapStepDays(3), 5);
    EXPECT_EQ(timeMapStepDays(5), 7);
    EXPECT_EQ(timeMapStepDays(2), 5);  // anything else is the default range
    auto s = sampleInstants(0, 10 * kDay, 3 * kDay);
    EXPECT_EQ(s, (std::vector<double>{0, 3 * kDay, 6 * kDay, 9 * kDay, 10 * kDay}));
    s = sampleInstants(0, 9 * kDay, 3 * kDay);
    EXPECT_EQ(s.size(), 4u);  // the end is a step: not added twice
}

TEST(TimeMap, CrossingsWithin15DegreesInterpolatedAndTheWrapIgnored) {
    const std::vector<NatalPoint> points = {{"Sun", "\u2609", 100}};
    const std::vector<double> samples = {0, 7 * kDay, 14 * kDay, 21 * kDay};
    // 96 → 101: crosses at f = 4/5; 101 → 111: no crossing.
    auto hits = findTimeMapHits(samples, onlyMars({96, 101, 111, 112}), points);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_DOUBLE_EQ(hits[0].t, 0.8 * 7 * kDay);
    EXPECT_EQ(hits[0].body, 0);
    EXPECT_DOUBLE_EQ(hits[0].natalLongitude, 100);

    // Differences +170 → −175 (the jump across ±180°) and 16° → −1°: none.
    EXPECT_TRUE(findTimeMapHits(samples, onlyMars({270, 285, 300, 301}), points).empty());
    EXPECT_TRUE(findTimeMapHits(samples, onlyMars({116, 99, 99, 99}), points).empty());
    // Within 15° on both sides: a hit.
    EXPECT_EQ(findTimeMapHits(samples, onlyMars({115, 85, 80, 80}), points).size(), 1u);
}

TEST(TimeMap, ExactlyAtASampleGivesTheSamplesInstant) {
    const std::vector<NatalPoint> points = {{"Moon", "\u263D", 10}};
    const std::vector<double> samples = {0, kDay, 2 * kDay};
    // Falling onto the point: a = 0 at sample 1 gives a hit there (f = 0); the
    // interval before ends at b = 0, which is no sign change from +5.
    auto hits = findTimeMapHits(samples, onlyMars({15, 10, 5}), points);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_DOUBLE_EQ(hits[0].t, kDay);
    // Rising onto it, the interval before already changes sign (−5 → 0) and
    // ends exactly there: both report the same instant.
    hits = findTimeMapHits(samples, onlyMars({5, 10, 15}), points);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_DOUBLE_EQ(hits[0].t, kDay);
    EXPECT_DOUBLE_EQ(hits[1].t, kDay);
}

TEST(TimeMap, RetrogradeGivesThreeHitsSortedByTime) {
    const std::vector<NatalPoint> points = {{"Sun", "\u2609", 50}, {"ASC", "Asc", 200}};
    std::vector<double> samples;
    for (int i = 0; i < 6; ++i) samples.push_back(i * 5 * kDay);
    auto hits = findTimeMapHits(samples, onlyMars({45, 52, 49, 47, 51, 55}), points);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_LT(hits[0].t, hits[1].t);
    EXPECT_LT(hits[1].t, hits[2].t);
}

TEST(TimeMap, DrawingHasItsSizeTitleAndEscapedTexts) {
    TimeMap m;
    m.start = 0;
    m.end = 365.25 * kDay;
    m.samples = {0, m.end};
    for (auto& l : m.longitudes) l = {10, 20};
    m.points = {{"Sun", "\u2609", 15}};
    m.hits = findTimeMapHits(m.samples, m.longitudes, m.points);
    const std::string svg = renderTimeMapSvg(m, {"A & <B> \u00B7 Transit TimeMap", "desc", "en"});
    EXPECT_NE(svg.find(R"(viewBox="0 0 860 480")"), std::string::npos);
    EXPECT_NE(svg.find("A &amp; &lt;B&gt;"), std::string::npos);
    EXPECT_NE(svg.find("<circle"), std::string::npos);
    EXPECT_NE(svg.find(">1971</text>"), std::string::npos);  // 1 January 1971 inside the range
    EXPECT_DOUBLE_EQ(timeMapY(0), 14);
    EXPECT_DOUBLE_EQ(timeMapY(180), 234);
    EXPECT_DOUBLE_EQ(timeMapX(m, m.end), 800);
}

// Labels closer than the gap are pushed apart around their mean and keep
// their order; labels with room, or exactly one gap apart, stay put; blocks
// that reach an edge are held inside it.
TEST(TimeMap, LabelsSpreadApartInOrderAndStayInside) {
    struct Case {
        const char* what;
        std::vector<double> at;
        std::vector<double> want;
    } cases[] = {
        {"apart", {100, 200}, {100, 200}},
        {"exactly one gap", {100, 111}, {100, 111}},
        {"just closer", {100, 110.9}, {99.95, 110.95}},
        {"Venus and Mars half a degree apart", {150, 150.6}, {144.8, 155.8}},
        {"equal keep list order", {150, 150}, {144.5, 155.5}},
        {"three", {100, 101, 102}, {90, 101, 112}},
        {"unsorted", {300, 100, 101}, {300, 95, 106}},
        {"a run that joins its neighbour", {100, 105, 115}, {95 + 2 / 3.0, 106 + 2 / 3.0, 117 + 2 / 3.0}},
        {"held at the top", {14, 15}, {19.5, 30.5}},
        {"held at the bottom", {454, 453}, {448.5, 437.5}},
    };
    for (const auto& c : cases) {
        const auto got = spreadLabels(c.at, 11, 19.5, 448.5);
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.what << " #" << i;
    }
}

TEST(TimeMap, CloseNatalGlyphsArePrintedApart) {
    TimeMap m;
    m.start = 0;
    m.end = 365.25 * kDay;
    m.samples = {0, m.end};
    for (auto& l : m.longitudes) l = {300, 301};
    m.points = {{"Venus", "\u2640", 120.0}, {"Mars", "\u2642", 120.5}, {"Sun", "\u2609", 200}};
    const std::string svg = renderTimeMapSvg(m, {"t", "d", "en"});
    auto labelY = [&](std::string_view glyph) {
        const auto end = svg.find(std::string(glyph) + "\uFE0E</text>");
        const auto tag = svg.rfind("<text x=\"807\" y=\"", end);
        EXPECT_NE(tag, std::string::npos) << glyph;
        return std::stod(svg.substr(tag + std::string_view("<text x=\"807\" y=\"").size()));
    };
    EXPECT_GE(labelY("\u2642") - labelY("\u2640"), 12 - 1e-6);  // Mars below Venus, a glyph apart
    EXPECT_NEAR(labelY("\u2609"), timeMapY(200), 0.01);           // the Sun has room: on its line
}

// 2026-12-15T10:00:00Z.
constexpr double kNow = 1797328800000.0;

TEST(Journey, EmptySpansNowPlusMinus30Days) {
    JourneyInput in;
    in.nowMs = kNow;
    const Journey j = buildJourney(in);
    EXPECT_TRUE(j.events.empty());
    EXPECT_DOUBLE_EQ(j.startMs, kNow - 30 * kDay);
    EXPECT_DOUBLE_EQ(j.endMs, kNow + 30 * kDay);
}

TEST(Journey, ReturnsFromTwoYearsBackWithoutSessionsThroughNextYear) {
    JourneyInput in;
    in.nowMs = kNow;
    // Born 1988-03-21 12:00 UTC, Ascendant 135° (Leo).
    in.natal = NatalBasis{static_cast<double>(CalendarDate{1988, 3, 21}.utcMillis()) + kDay / 2, 135};
    const Journey j = buildJourney(in);
    ASSERT_EQ(j.events.size(), 4u);
    EXPECT_EQ(j.events[0].dateStr, "2024-03-21");
    EXPECT_EQ(j.events[3].dateStr, "2027-03-21");
    EXPECT_EQ(j.counts[2], 4);
    // 2026-03-21: age 38 → house 3, sign (4 + 38) mod 12 = 6 Libra, lord Venus.
    EXPECT_EQ(j.events[2].detail, "house 3 \u264E\uFE0E \u00B7 Lord of the Year \u2640\uFE0E");
    EXPECT_FALSE(j.events[2].future);
    EXPECT_TRUE(j.events[3].future);
}

TEST(Journey, ReturnsReachBackToTheOldestSessionAndSessionsComeFirstOnADay) {
    JourneyInput in;
    in.nowMs = kNow;
    in.natal = NatalBasis{static_cast<double>(CalendarDate{1990, 6, 1}.utcMillis()), 0};
    OutreachSession s;
    s.clientId = "c";
    s.date = {2016, 6, 1};
    s.fee = 90;
    s.currency = "\u20AC";
    in.sessions = {s};
    OutreachAlert a;
    a.transitName = "Saturn Return";
    a.targetDate = {2016, 6, 1};
    in.alerts = {a};
    const Journey j = buildJourney(in);
    EXPECT_EQ(j.counts[2], 2027 - 2016 + 1);
    ASSERT_GE(j.events.size(), 3u);
    EXPECT_EQ(j.events[0].kind, JourneyKind::Session);
    EXPECT_EQ(j.events[0].title, "No Topic Specified");
    EXPECT_EQ(j.events[0].detail, "\u20AC90");
    EXPECT_EQ(j.events[1].kind, JourneyKind::Transit);
    EXPECT_EQ(j.events[2].kind, JourneyKind::Return);
    EXPECT_DOUBLE_EQ(j.startMs, static_cast<double>(CalendarDate{2016, 6, 1}.utcMillis()));
}

TEST(Journey, WithoutCoordinatesNoReturns) {
    JourneyInput in;
    in.nowMs = kNow;
    OutreachAlert a;
    a.transitName = "Mars Return";
    a.targetDate = {2027, 1, 10};
    in.alerts = {a};
    const Journey j = buildJourney(in);
    EXPECT_EQ(j.counts, (std::array<int, 3>{0, 1, 0}));
    const std::string svg = renderJourneySvg(j, {"T", "D"});
    EXPECT_NE(svg.find(R"(viewBox="0 0 860 150")"), std::string::npos);
    EXPECT_NE(svg.find("Transits \u00B7 Mars Return \u00B7 Jan 10, 2027"), std::string::npos);
}

}  // namespace
}  // namespace sl::outreach
