#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/angles.hpp"
#include "engine/ephemeris_tables.hpp"
#include "swe_reference.hpp"

namespace sl::engine {
namespace {

using test::sweCalc;

constexpr double kEndMs = 4102444800000.0;  // 2100-01-01T00:00:00Z

struct TableBody {
    const char* key;
    int ipl;
    bool asteroid;
};
const TableBody kTableBodies[] = {
    {"Sun", SE_SUN, false},         {"Mercury", SE_MERCURY, false}, {"Venus", SE_VENUS, false},
    {"Mars", SE_MARS, false},       {"Jupiter", SE_JUPITER, false}, {"Saturn", SE_SATURN, false},
    {"Uranus", SE_URANUS, false},   {"Neptune", SE_NEPTUNE, false}, {"Pluto", SE_PLUTO, false},
    {"Chiron", SE_CHIRON, true},    {"Ceres", SE_CERES, true},      {"Pallas", SE_PALLAS, true},
    {"Juno", SE_JUNO, true},        {"Vesta", SE_VESTA, true},
};

const BodySeries& seriesOf(const TableBody& b) {
    const BodySeries* s = b.asteroid ? asteroidSeries(b.key) : planetSeries(b.key);
    if (s == nullptr) throw std::runtime_error(b.key);
    return *s;
}

TEST(EphemerisTables, HoldTheExpectedBodies) {
    EXPECT_EQ(planetSeries("Moon"), nullptr);
    EXPECT_EQ(planetSeries("Chiron"), nullptr);
    EXPECT_EQ(asteroidSeries("Sun"), nullptr);
    for (const TableBody& b : kTableBodies) EXPECT_EQ(seriesOf(b).n, kTableSamples) << b.key;
}

// Sample k is Swiss Ephemeris' apparent position at 1900-01-01 + k days,
// rounded to four decimals.
TEST(EphemerisTables, SamplesMatchSwissEphemeris) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> day(0, kTableSamples - 1);
    for (const TableBody& b : kTableBodies) {
        for (int rep = 0; rep < 40; ++rep) {
            const int k = rep == 0 ? 0 : (rep == 1 ? kTableSamples - 1 : day(rng));
            const UtcMs t = kTableEpochMs + k * kDayMs;
            const auto got = tableLookup(seriesOf(b), t);
            ASSERT_TRUE(got.has_value());
            const auto ref = sweCalc(b.ipl, t);
            EXPECT_LE(std::abs(wrap180(got->lon - ref.lon)), 0.00005 + 1e-9) << b.key << " day " << k;
            EXPECT_LE(std::abs(got->lat - ref.lat), 0.00005 + 1e-9) << b.key << " day " << k;
        }
    }
}

// Between samples the cubic stays within 0.001 deg of the library.
TEST(EphemerisTables, InterpolationMatchesSwissEphemeris) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> when(kTableEpochMs + kDayMs, kEndMs - kDayMs);
    double worst = 0;
    for (const TableBody& b : kTableBodies) {
        for (int rep = 0; rep < 300; ++rep) {
            const UtcMs t = std::floor(when(rng));
            const auto got = tableLookup(seriesOf(b), t);
            ASSERT_TRUE(got.has_value());
            const double err = std::abs(wrap180(got->lon - sweCalc(b.ipl, t).lon));
            worst = std::max(worst, err);
            EXPECT_LE(err, 0.001) << b.key << " at " << t;
        }
    }
    RecordProperty("worstInterpolationError", std::to_string(worst));
}

TEST(EphemerisTables, SpanEnds) {
    const BodySeries& sun = *planetSeries("Sun");
    // Swiss Ephemeris gives 280.1534 for 1900-01-01T00:00Z and 280.6044 for
    // 2100-01-01T00:00Z (the JPL Horizons table this replaces: 280.1533, 280.6042).
    EXPECT_NEAR(tableLookup(sun, kTableEpochMs)->lon, 280.1534, 1e-9);
    EXPECT_NEAR(tableLookup(sun, kEndMs)->lon, 280.6044, 1e-9);
    EXPECT_FALSE(tableLookup(sun, kTableEpochMs - 1).has_value());
    EXPECT_FALSE(tableLookup(sun, kEndMs + 1).has_value());
    EXPECT_FALSE(tableLookup(sun, std::nan("")).has_value());
    // Inside the first and the last interval the spline would need a sample
    // beyond the table: the library answers (bodyPositions, asteroidPositions).
    EXPECT_FALSE(tableLookup(sun, kTableEpochMs + 1).has_value());
    EXPECT_FALSE(tableLookup(sun, kEndMs - 1).has_value());
    EXPECT_TRUE(tableLookup(sun, kTableEpochMs + kDayMs).has_value());
    EXPECT_TRUE(tableLookup(sun, kTableEpochMs + kDayMs + 1).has_value());
    EXPECT_TRUE(tableLookup(sun, kEndMs - kDayMs).has_value());
    EXPECT_FALSE(tableLookup(sun, kEndMs - kDayMs + 1).has_value());
}

TEST(EphemerisTables, CatmullRomThroughItsInnerPoints) {
    EXPECT_DOUBLE_EQ(catmullRom(1, 2, 4, 8, 0), 2);
    EXPECT_DOUBLE_EQ(catmullRom(1, 2, 4, 8, 1), 4);
    // Linear data stays linear.
    EXPECT_DOUBLE_EQ(catmullRom(0, 1, 2, 3, 0.25), 1.25);
}

TEST(EphemerisTables, LookupUnwrapsAcrossZeroAndClampsEnds) {
    // 358.9396, 359.9317, 0.9238, 1.9159: a body crossing 0 deg between samples 1 and 2.
    const std::int32_t lon[] = {3589396, 3599317, 9238, 19159};
    const std::int32_t lat[] = {10000, 20000, 30000, 40000};
    const BodySeries s{lon, lat, 4, 1.0};
    const auto mid = tableLookup(s, kTableEpochMs + 1.5 * kDayMs);
    ASSERT_TRUE(mid.has_value());
    // Evenly moving data (0.9921 deg/day): halfway is 359.9317 + 0.49605.
    EXPECT_NEAR(mid->lon, 0.42775, 1e-9);
    EXPECT_NEAR(mid->lat, 2.5, 1e-12);
    const auto late = tableLookup(s, kTableEpochMs + 1.99 * kDayMs);
    EXPECT_GE(late->lon, 0.0);
    EXPECT_LT(late->lon, 360.0);
    // On a sample: that sample; at the first and last sample the clamped
    // neighbours still give the sample itself.
    EXPECT_NEAR(tableLookup(s, kTableEpochMs + 2 * kDayMs)->lon, 0.9238, 1e-12);
    EXPECT_NEAR(tableLookup(s, kTableEpochMs)->lon, 358.9396, 1e-12);
    EXPECT_NEAR(tableLookup(s, kTableEpochMs + 3 * kDayMs)->lon, 1.9159, 1e-12);
    EXPECT_FALSE(tableLookup(s, kTableEpochMs + 3 * kDayMs + 1).has_value());
}

}  // namespace
}  // namespace sl::engine
