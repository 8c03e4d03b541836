// The build-time retrograde crossing table against the library's own
// retrograde test (Swiss Ephemeris through libraryRetrograde) and the
// library's own longitude speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/chart_point.hpp"
#include "engine/ephemeris_tables.hpp"
#include "swe_reference.hpp"

namespace sl::engine {
namespace {

struct RetroBody {
    Body body;
    int ipl;
};
const RetroBody kRetroBodies[] = {
    {Body::Mercury, SE_MERCURY}, {Body::Venus, SE_VENUS},   {Body::Mars, SE_MARS},
    {Body::Jupiter, SE_JUPITER}, {Body::Saturn, SE_SATURN}, {Body::Uranus, SE_URANUS},
    {Body::Neptune, SE_NEPTUNE}, {Body::Pluto, SE_PLUTO},
};

std::vector<UtcMs> crossingsOf(Body b) {
    const RetroCrossings* c = retroCrossings(b);
    if (c == nullptr) throw std::runtime_error("no crossings");
    return {c->at, c->at + c->count};
}

// Uniform whole-millisecond instants over the span, both ends included, in
// date order so the library's file segments load once.
TEST(RetroCrossings, MatchTheLibraryAtRandomInstants) {
    std::mt19937_64 rng(20261215);
    std::uniform_int_distribution<long long> when(static_cast<long long>(kTableEpochMs),
                                                   static_cast<long long>(kTableEndMs));
    std::vector<UtcMs> instants{kTableEpochMs, kTableEpochMs + 1, kTableEndMs - 1, kTableEndMs};
    for (int i = 0; i < 20000; ++i) instants.push_back(static_cast<UtcMs>(when(rng)));
    std::sort(instants.begin(), instants.end());
    for (const RetroBody& b : kRetroBodies) {
        int mismatches = 0;
        for (UtcMs t : instants) {
            const auto got = tableRetrograde(b.body, t);
            ASSERT_TRUE(got.has_value()) << t;
            if (*got != libraryRetrograde(b.body, t) && ++mismatches <= 5)
                ADD_FAILURE() << static_cast<int>(b.body) << " at " << t;
        }
        EXPECT_EQ(mismatches, 0) << static_cast<int>(b.body);
    }
}

// Every crossing is exact to the millisecond (the last whole millisecond
// before it has the old value, the crossing itself the new one) and holds a
// second and a minute either side.
TEST(RetroCrossings, MatchTheLibraryAroundEveryCrossing) {
    for (const RetroBody& b : kRetroBodies) {
        const auto at = crossingsOf(b.body);
        ASSERT_GT(at.size(), 100u);
        bool before = retroCrossings(b.body)->retroAtStart;
        EXPECT_EQ(before, libraryRetrograde(b.body, kTableEpochMs));
        for (UtcMs c : at) {
            for (double d : {-60000.0, -1000.0, -1.0}) {
                ASSERT_EQ(tableRetrograde(b.body, c + d), before) << static_cast<int>(b.body) << " " << c;
                ASSERT_EQ(libraryRetrograde(b.body, c + d), before) << static_cast<int>(b.body) << " " << c + d;
            }
            for (double d : {0.0, 1000.0, 60000.0}) {
                ASSERT_EQ(tableRetrograde(b.body, c + d), !before) << static_cast<int>(b.body) << " " << c;
                ASSERT_EQ(libraryRetrograde(b.body, c + d), !before) << static_cast<int>(b.body) << " " << c + d;
            }
            before = !before;
        }
        EXPECT_EQ(before, libraryRetrograde(b.body, kTableEndMs));
    }
}

// The crossings are the stations: the library's own longitude speed
// (SEFLG_SPEED) changes sign within an hour of each, in the same direction,
// and no two lie close together (the shortest retrograde or direct run of any
// body, Mercury's, lasts about three weeks).
TEST(RetroCrossings, AreTheLibrarysStations) {
    for (const RetroBody& b : kRetroBodies) {
        const auto at = crossingsOf(b.body);
        bool before = retroCrossings(b.body)->retroAtStart;
        UtcMs prev = kTableEpochMs;
        for (UtcMs c : at) {
            EXPECT_GT(c, prev);
            EXPECT_LE(c, kTableEndMs);
            if (prev > kTableEpochMs) {
                EXPECT_GT(c - prev, 10 * kDayMs) << static_cast<int>(b.body) << " " << c;
            }
            prev = c;
            const double speedBefore = test::sweSpeed(b.ipl, c - kHourMs);
            const double speedAfter = test::sweSpeed(b.ipl, c + kHourMs);
            EXPECT_EQ(speedBefore < 0, before) << static_cast<int>(b.body) << " " << c;
            EXPECT_EQ(speedAfter < 0, !before) << static_cast<int>(b.body) << " " << c;
            before = !before;
        }
    }
}

TEST(RetroCrossings, NoAnswerOutsideTheSpanOrForBodiesThatNeverTurn) {
    for (UtcMs t : {kTableEpochMs - 1, kTableEndMs + 1, std::nan("")})
        EXPECT_FALSE(tableRetrograde(Body::Mars, t).has_value()) << t;
    for (Body b : {Body::Sun, Body::Moon, Body::Earth}) {
        EXPECT_EQ(retroCrossings(b), nullptr);
        EXPECT_FALSE(tableRetrograde(b, 0).has_value());
    }
}

}  // namespace
}  // namespace sl::engine
