#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/angles.hpp"
#include "engine/chart_point.hpp"
#include "engine/ephemeris.hpp"
#include "engine/ephemeris_tables.hpp"
#include "engine/houses.hpp"
#include "swe_reference.hpp"

namespace sl::engine {
namespace {

using test::sweCalc;

constexpr double kEndMs = 4102444800000.0;
const int kIpl[] = {SE_SUN, SE_MOON, SE_MERCURY, SE_VENUS, SE_MARS, SE_JUPITER, SE_SATURN, SE_URANUS, SE_NEPTUNE, SE_PLUTO};

TEST(Ephemeris, InitFindsTheDataFiles) {
    const auto ok = initEphemeris();
    EXPECT_TRUE(ok.has_value()) << ok.error();
}

TEST(Ephemeris, MissingDataIsReportedNotSilentlyReplaced) {
    const std::string good = ephemerisPath();
    const auto bad = initEphemeris("/nonexistent/ephe");
    ASSERT_FALSE(bad.has_value());
    EXPECT_NE(bad.error().find("/nonexistent/ephe"), std::string::npos) << bad.error();
    EXPECT_THROW(tropicalLongitude(Body::Mars, 0), EphemerisError);
    ASSERT_TRUE(initEphemeris(good).has_value());
    EXPECT_NO_THROW(tropicalLongitude(Body::Mars, 0));
}

TEST(Ephemeris, LibraryLongitudesAreSwissEphemerisApparentOfDate) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> when(-5e12, 8e12);  // ~1811 .. 2223
    for (int rep = 0; rep < 50; ++rep) {
        const UtcMs t = std::floor(when(rng));
        for (std::size_t i = 0; i < kBodies.size(); ++i)
            EXPECT_NEAR(wrap180(tropicalLongitude(kBodies[i].body, t) - sweCalc(kIpl[i], t).lon), 0, 1e-9);
        EXPECT_NEAR(heliocentricLongitude(Body::Earth, t),
                    sweCalc(SE_EARTH, t, SEFLG_SWIEPH | SEFLG_HELCTR | SEFLG_TRUEPOS).lon, 1e-9);
    }
    EXPECT_THROW(tropicalLongitude(Body::Earth, 0), std::invalid_argument);
}

// Two threads at once, each with its own library context.
TEST(Ephemeris, UsableFromFreshThreads) {
    double a = 0, b = 0;
    std::thread t1([&] { for (int i = 0; i < 200; ++i) a = tropicalLongitude(Body::Saturn, i * kDayMs); });
    std::thread t2([&] { for (int i = 0; i < 200; ++i) b = tropicalLongitude(Body::Saturn, i * kDayMs); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, b);
    EXPECT_NEAR(a, sweCalc(SE_SATURN, 199 * kDayMs).lon, 1e-9);
}

// Worker threads come and go (one per alert refresh): each one's library
// files are closed when it ends.
TEST(Ephemeris, FinishedThreadsLeaveNoOpenFiles) {
    auto openFiles = [] {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    std::thread warm([] { tropicalLongitude(Body::Moon, 0); });
    warm.join();
    const std::size_t before = openFiles();
    for (int i = 0; i < 20; ++i) {
        std::thread w([] {
            tropicalLongitude(Body::Moon, 0);
            tropicalLongitude(Body::Pluto, 0);
        });
        w.join();
    }
    EXPECT_LE(openFiles(), before);
}

TEST(BodyPositions, TablesInsideTheSpanLibraryOutside) {
    const UtcMs start = kTableEpochMs;
    auto atStart = bodyPositions(start);
    EXPECT_NEAR(atStart[0].longitude, 280.1534, 1e-9);  // table sample 0 (Swiss Ephemeris, 4 decimals)
    auto before = bodyPositions(start - 1);
    EXPECT_NEAR(before[0].longitude, sweCalc(SE_SUN, start - 1).lon, 1e-9);
    auto after = bodyPositions(kEndMs + 1);
    EXPECT_NEAR(after[0].longitude, sweCalc(SE_SUN, kEndMs + 1).lon, 1e-9);
    // Moon always from the library, also inside the span.
    const UtcMs mid = 644230800000.0;
    EXPECT_NEAR(bodyPositions(mid)[1].longitude, sweCalc(SE_MOON, mid).lon, 1e-9);
}

TEST(BodyPositions, AgreeWithSwissEphemerisAndItsRetrogradeRule) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> when(kTableEpochMs - 20 * 365.25 * kDayMs, kEndMs + 20 * 365.25 * kDayMs);
    for (int rep = 0; rep < 400; ++rep) {
        const UtcMs t = std::floor(when(rng));
        const auto pts = bodyPositions(t);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            EXPECT_EQ(pts[i].key, kBodies[i].key);
            EXPECT_LE(std::abs(wrap180(pts[i].longitude - sweCalc(kIpl[i], t).lon)), 0.001) << pts[i].key;
            EXPECT_EQ(pts[i].sign, signIndex(pts[i].longitude));
            EXPECT_NEAR(pts[i].degInSign, std::fmod(pts[i].longitude, 30.0), 1e-12);
            const bool ref = i >= 2 && wrap180(sweCalc(kIpl[i], t + 43200000).lon - sweCalc(kIpl[i], t - 43200000).lon) < 0;
            EXPECT_EQ(pts[i].retro, ref) << pts[i].key << " at " << t;
        }
    }
}

// Near a station the flag follows the library's 24-hour test hour by hour.
TEST(BodyPositions, RetrogradeFlagAroundStations) {
    // Step hourly through two months around Mercury's station of 2020-06-18
    // (Swiss Ephemeris: direct until mid-June, retrograde after).
    const UtcMs from = 1590969600000.0;  // 2020-06-01
    int changes = 0;
    bool prev = bodyPositions(from)[2].retro;
    for (UtcMs t = from; t < from + 60 * kDayMs; t += 3600000.0) {
        const auto pts = bodyPositions(t);
        const bool ref = wrap180(sweCalc(SE_MERCURY, t + 43200000).lon - sweCalc(SE_MERCURY, t - 43200000).lon) < 0;
        ASSERT_EQ(pts[2].retro, ref) << t;
        changes += pts[2].retro != prev;
        prev = pts[2].retro;
    }
    EXPECT_EQ(changes, 2);  // turned retrograde and direct again (2020-07-12)
    EXPECT_FALSE(bodyPositions(from)[0].retro);
    EXPECT_FALSE(bodyPositions(from)[1].retro);
}

// The first and last days of the tables, where the spline is clamped.
TEST(BodyPositions, RetrogradeFlagAtTheSpanEnds) {
    for (UtcMs base : {kTableEpochMs - kDayMs, kEndMs - 3 * kDayMs}) {
        for (UtcMs t = base; t < base + 4 * kDayMs; t += 3 * 3600000.0) {
            const auto pts = bodyPositions(t);
            for (std::size_t i = 2; i < pts.size(); ++i) {
                const bool ref = wrap180(sweCalc(kIpl[i], t + 43200000).lon - sweCalc(kIpl[i], t - 43200000).lon) < 0;
                EXPECT_EQ(pts[i].retro, ref) << pts[i].key << " at " << t;
            }
        }
    }
}

TEST(BodyPositions, RejectsAnInstantThatIsNotANumber) {
    EXPECT_THROW(bodyPositions(std::nan("")), std::invalid_argument);
    EXPECT_THROW(tropicalLongitude(Body::Moon, std::nan("")), std::invalid_argument);
}

TEST(MakePoint, FoldsAndDerives) {
    const ChartPoint p = makePoint("Earth", "\u2295", -10.5);
    EXPECT_EQ(p.longitude, 349.5);
    EXPECT_EQ(p.sign, 11);
    EXPECT_NEAR(p.degInSign, 19.5, 1e-12);
    EXPECT_FALSE(p.retro);
}

}  // namespace
}  // namespace sl::engine
