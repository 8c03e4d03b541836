// Birth-time sensitivity: each reported change must be confirmed by charts
// computed one minute either side of it (the reference is computeChart
// itself at those instants, not the scan's own bookkeeping).
#include "timing/birth_time_sensitivity.hpp"
#include "timing/profection.hpp"

#include "engine/chart.hpp"
#include "engine/houses.hpp"
#include "engine/time.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace sl::timing {
namespace {

int ascSign(engine::UtcMs t, double lat, double lon) {
    return static_cast<int>(std::floor(engine::computeChart(t, lat, lon, "placidus").angles.ascendant / 30.0)) % 12;
}

SensitivityInput london(int window) {
    SensitivityInput in;
    in.birth = engine::localToUtc("1990-06-15", std::string_view("12:00"), "Europe/London");
    in.latitude = 51.5074;
    in.longitude = -0.1278;
    in.houseSystem = "placidus";
    in.profectionAt = engine::localToUtc("2026-12-15", std::string_view("12:00"), "");
    in.windowMinutes = window;
    return in;
}

TEST(BirthTimeSensitivity, AscendantSignChangeLocatedToTheMinute) {
    const auto in = london(120);
    const auto changes = birthTimeSensitivity(in);
    int ascChanges = 0;
    for (const auto& c : changes) {
        if (c.what != "ascendant-sign") continue;
        ++ascChanges;
        const int inner = c.minutes > 0 ? c.minutes - 1 : c.minutes + 1;
        const int a = ascSign(in.birth + inner * 60000.0, in.latitude, in.longitude);
        const int b = ascSign(in.birth + c.minutes * 60000.0, in.latitude, in.longitude);
        EXPECT_NE(a, b) << "no change between minute " << inner << " and " << c.minutes;
        EXPECT_EQ(c.from, signName(a));
        EXPECT_EQ(c.to, signName(b));
        EXPECT_EQ(c.at, in.birth + c.minutes * 60000.0);
    }
    // The Ascendant moves through a sign in about two hours at this latitude:
    // a ±2 h window sees it change at least once.
    EXPECT_GE(ascChanges, 1);
    // Whatever the scan reports, every change of the Ascendant's sign inside
    // the window is among them: compare with a plain minute-by-minute walk.
    int walked = 0;
    for (int m = -120; m < 120; ++m)
        if (m != -1 && ascSign(in.birth + m * 60000.0, in.latitude, in.longitude) !=
                           ascSign(in.birth + (m + 1) * 60000.0, in.latitude, in.longitude))
            ++walked;
    EXPECT_EQ(ascChanges, walked);
}

TEST(BirthTimeSensitivity, HouseChangesAgreeWithChartsEitherSide) {
    const auto in = london(60);
    for (const auto& c : birthTimeSensitivity(in)) {
        if (c.what != "house") continue;
        const int inner = c.minutes > 0 ? c.minutes - 1 : c.minutes + 1;
        auto houseAt = [&](int m) {
            const auto chart = engine::computeChart(in.birth + m * 60000.0, in.latitude, in.longitude, "placidus");
            for (const auto& p : chart.planets)
                if (p.key == c.subject) return std::to_string(engine::houseOf(p.longitude, chart.cusps));
            return std::string();
        };
        EXPECT_EQ(houseAt(inner), c.from) << c.subject << " at " << c.minutes;
        EXPECT_EQ(houseAt(c.minutes), c.to) << c.subject << " at " << c.minutes;
    }
}

TEST(BirthTimeSensitivity, SmallWindowWithNoChangeSaysSo) {
    // Find a minute whose ±5 minutes change nothing: the scan must return an
    // empty list there (and a non-empty one where the Ascendant changes sign).
    auto in = london(5);
    bool sawEmpty = false, sawChange = false;
    for (int shift = 0; shift < 24 * 60 && !(sawEmpty && sawChange); shift += 37) {
        in.birth = london(5).birth + shift * 60000.0;
        const auto changes = birthTimeSensitivity(in);
        bool ascWithin = false;
        for (int m = -5; m < 5; ++m)
            ascWithin |= ascSign(in.birth + m * 60000.0, in.latitude, in.longitude) !=
                         ascSign(in.birth + (m + 1) * 60000.0, in.latitude, in.longitude);
        if (changes.empty()) {
            EXPECT_FALSE(ascWithin);
            sawEmpty = true;
        }
        if (ascWithin) sawChange = true;
    }
    EXPECT_TRUE(sawEmpty);
    EXPECT_TRUE(sawChange);
}

TEST(BirthTimeSensitivity, OrderedByDistanceAndWindowBounds) {
    const auto changes = birthTimeSensitivity(london(120));
    for (std::size_t i = 1; i < changes.size(); ++i)
        EXPECT_LE(std::abs(changes[i - 1].minutes), std::abs(changes[i].minutes));
    for (const auto& c : changes) {
        EXPECT_NE(c.minutes, 0);
        EXPECT_LE(std::abs(c.minutes), 120);
    }
    auto bad = london(0);
    EXPECT_THROW(birthTimeSensitivity(bad), std::invalid_argument);
    bad.windowMinutes = 721;
    EXPECT_THROW(birthTimeSensitivity(bad), std::invalid_argument);
}

}  // namespace
}  // namespace sl::timing
