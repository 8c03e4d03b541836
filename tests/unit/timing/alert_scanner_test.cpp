// The scan rules with made-up positions: each case builds the longitude of
// one transiting body as a simple function of time, so that where and when the
// exact aspect falls is known by construction (the root of a linear or cubic
// function), and checks both the one-client scan and the bulk scan.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <ostream>
#include <map>
#include <random>
#include <set>
#include <stdexcept>

#include "timing/alert_scanner.hpp"

namespace sl::timing {

void PrintTo(const AlertHit& h, std::ostream* os) { *os << "{" << h.transit_name << ", " << h.target_date << "}"; }

namespace {

using engine::Body;
using engine::kDayMs;
using engine::UtcMs;

// 2027-01-01T00:00:00Z and 2027-03-03T12:00:00Z in UTC ms (date -u -d ... +%s).
constexpr UtcMs kJan1 = 1798761600000.0;
constexpr UtcMs kMar3Noon = 1804075200000.0;
constexpr UtcMs kMar4 = kMar3Noon + kDayMs / 2;

// Longitudes from per-body functions of the instant; bodies without one stand
// still at 0°.
struct FakeSky {
    std::map<Body, std::function<double(UtcMs)>> bodies;
    double operator()(Body b, UtcMs t) const {
        auto it = bodies.find(b);
        return it == bodies.end() ? 0.0 : engine::norm360(it->second(t));
    }
};

// Days since `start` as a double.
std::function<double(UtcMs)> linear(UtcMs start, double lon0, double degPerDay) {
    return [=](UtcMs t) { return lon0 + (t - start) / kDayMs * degPerDay; };
}

// Scans one client both ways (findClientAspects, and the bulk scan on two
// threads with a second copy of the client) and insists they agree.
std::vector<AlertHit> scanBothWays(const NatalLongitudes& natal, const FakeSky& sky, UtcMs start, int days) {
    const TransitTable table = buildTransitTable(start, days, sky);
    auto single = findClientAspects(natal, table, sky);
    const std::vector<NatalLongitudes> two{natal, natal};
    auto bulk = scanNatals(two, table, sky, ScanOptions{2});
    EXPECT_EQ(bulk.at(0), single);
    EXPECT_EQ(bulk.at(1), single);
    return single;
}

TEST(AlertLabel, NamesReturnsAndTransits) {
    struct Case {
        Body transiting, natal;
        int degrees;
        const char* symbol;
        const char* want;
    } cases[] = {
        {Body::Sun, Body::Sun, 0, "\u260C", "Solar Return"},
        {Body::Mars, Body::Mars, 0, "\u260C", "Mars Return"},
        {Body::Jupiter, Body::Jupiter, 0, "\u260C", "Jupiter Return"},
        {Body::Saturn, Body::Saturn, 0, "\u260C", "Saturn Return"},
        {Body::Mars, Body::Sun, 0, "\u260C", "Transit Mars \u260C Natal Sun"},
        {Body::Saturn, Body::Moon, 90, "\u25A1", "Transit Saturn \u25A1 Natal Moon"},
        {Body::Jupiter, Body::Sun, 60, "\u26B9", "Transit Jupiter \u26B9 Natal Sun"},
        {Body::Pluto, Body::Moon, 180, "\u260D", "Transit Pluto \u260D Natal Moon"},
        {Body::Neptune, Body::Sun, 120, "\u25B3", "Transit Neptune \u25B3 Natal Sun"},
    };
    for (const auto& c : cases) EXPECT_EQ(label(c.transiting, c.natal, c.degrees, c.symbol), c.want);
}

TEST(AlertDate, UtcCalendarDateOfAnInstant) {
    // One millisecond either side of 2027-03-04T00:00:00Z, whatever the local
    // zone of the machine; a fraction is cut toward zero.
    EXPECT_EQ(utcDate(kMar4 - 1), "2027-03-03");
    EXPECT_EQ(utcDate(kMar4 - 0.25), "2027-03-03");
    EXPECT_EQ(utcDate(kMar4), "2027-03-04");
    EXPECT_EQ(utcDate(kMar4 + 1), "2027-03-04");
    EXPECT_EQ(utcDate(0), "1970-01-01");
    EXPECT_EQ(utcDate(-1), "1969-12-31");
    // 2000-02-29T12:00:00Z: a leap day.
    EXPECT_EQ(utcDate(951825600000.0), "2000-02-29");
    // Day numbers round half up: 12:00 UTC belongs to the next day number.
    EXPECT_EQ(dayNumber(kMar3Noon - 1), dayNumber(kMar4) - 1);
    EXPECT_EQ(dayNumber(kMar3Noon), dayNumber(kMar4));
}

TEST(AlertBisect, HalvesExactly24TimesAndBracketsTheRoot) {
    // Root of a linear motion at a known instant inside the day.
    const UtcMs root = kJan1 + 0.3 * kDayMs + 12345.0;
    std::atomic<int> calls{0};
    auto sky = [&](Body, UtcMs t) {
        ++calls;
        return engine::norm360(100.0 + (t - root) / kDayMs * 0.5);
    };
    const UtcMs e = bisect(Body::Saturn, 100.0, 0.0, kJan1, kJan1 + kDayMs, sky);
    EXPECT_EQ(calls.load(), 25);  // the bracket start and 24 halvings
    EXPECT_LT(std::fabs(e - root), kDayMs / (1 << 24));
}

TEST(AlertScan, TwelveDayRuleDropsThirdPassOnly) {
    // Sun - natal Sun = k (x - 0.25)(x - 60.25)(x - 70.25), x = days since
    // start: exact returns on days 0, 60 and 70.
    const double n = 100.0;
    FakeSky sky;
    sky.bodies[Body::Sun] = [=](UtcMs t) {
        const double x = (t - kJan1) / kDayMs;
        return n + 1e-6 * (x - 0.25) * (x - 60.25) * (x - 70.25);
    };
    auto hits = scanBothWays({{Body::Sun, n}}, sky, kJan1, 210);
    const std::vector<AlertHit> want{{"Solar Return", "2027-01-01"}, {"Solar Return", "2027-03-02"}};
    EXPECT_EQ(hits, want);
}

TEST(AlertScan, TwoHitsOfOneLabelTwelveDaysApartAreOneAlert) {
    // Sun - natal Sun = k (x - 0.25)(x - 0.25 - d): exact returns on day
    // numbers 0 and d. Up to and including 12 days apart the second is
    // dropped, from 13 on it stays; each scan is checked on its own.
    const double n = 100.0;
    struct Case {
        int daysApart;
        std::size_t hits;
    };
    for (const Case c : {Case{11, 1}, Case{12, 1}, Case{13, 2}}) {
        FakeSky sky;
        const double d = c.daysApart;
        sky.bodies[Body::Sun] = [=](UtcMs t) {
            const double x = (t - kJan1) / kDayMs;
            return n + 1e-3 * (x - 0.25) * (x - 0.25 - d);
        };
        const TransitTable table = buildTransitTable(kJan1, 30, sky);
        const NatalLongitudes natal{{Body::Sun, n}};
        const auto single = findClientAspects(natal, table, sky);
        const std::vector<NatalLongitudes> two{natal, natal};
        const auto bulk = scanNatals(two, table, sky, ScanOptions{1});
        EXPECT_EQ(single.size(), c.hits) << c.daysApart << " days apart, one-client scan";
        ASSERT_EQ(bulk.size(), 2u);
        EXPECT_EQ(bulk[0].size(), c.hits) << c.daysApart << " days apart, bulk scan";
        EXPECT_EQ(bulk[1].size(), c.hits) << c.daysApart << " days apart, bulk scan";
        ASSERT_FALSE(single.empty());
        EXPECT_EQ(single[0], (AlertHit{"Solar Return", "2027-01-01"}));
    }
}

TEST(AlertScan, WaxingSquareWinsOverWaningWithinTwelveDays) {
    // Jupiter crosses natal Sun + 270° (waning square) on day 5 and natal
    // Sun + 90° (waxing) on day 10; the waxing target is scanned first, so the
    // waning hit 5 days earlier falls within 12 days and is dropped.
    const double n = 10.0;
    auto twoSquares = [=](double waningDay, double waxingDay) {
        FakeSky sky;
            sky.bodies[Body::Jupiter] = [=](UtcMs t) {
            const double x = (t - kJan1) / kDayMs;
            const double switchDay = (waningDay + waxingDay) / 2;
            return x < switchDay ? n + 270 + (x - waningDay) * 0.5 : n + 90 + (x - waxingDay) * 0.5;
        };
        return sky;
    };
    const NatalLongitudes natal{{Body::Sun, n}};
    EXPECT_EQ(scanBothWays(natal, twoSquares(5.25, 10.25), kJan1, 30),
              (std::vector<AlertHit>{{"Transit Jupiter \u25A1 Natal Sun", "2027-01-11"}}));
    // 20 days apart both stay, the waxing one first (scan order, not date).
    EXPECT_EQ(scanBothWays(natal, twoSquares(5.25, 25.25), kJan1, 30),
              (std::vector<AlertHit>{{"Transit Jupiter \u25A1 Natal Sun", "2027-01-26"},
                                     {"Transit Jupiter \u25A1 Natal Sun", "2027-01-06"}}));
}

TEST(AlertScan, WrappedJumpIsNoCrossingButSmallSignChangeIs) {
    const double n = 100.0;
    const NatalLongitudes natal{{Body::Sun, n}};
    // +179.5° to -178.5° in the first interval (no crossing), then a real
    // return when the difference reaches 360° on day 90.25.
    FakeSky jump;
    jump.bodies[Body::Sun] = linear(kJan1, n + 179.5, 2.0);
    EXPECT_EQ(scanBothWays(natal, jump, kJan1, 210),
              (std::vector<AlertHit>{{"Solar Return", "2027-04-01"}}));
    // +0.4° to -0.6°: a crossing on day 0.
    FakeSky small;
    small.bodies[Body::Sun] = linear(kJan1, n + 0.4, -1.0);
    EXPECT_EQ(scanBothWays(natal, small, kJan1, 20), (std::vector<AlertHit>{{"Solar Return", "2027-01-01"}}));
}

TEST(AlertScan, ExactZeroAtASampleGivesOneHit) {
    // Difference exactly 0 at sample 8 (also where the bulk scan's runs of
    // intervals meet): both neighbouring intervals hold a crossing; the first
    // converges to just before 2027-01-09T00:00Z (date 2027-01-08), the second
    // to just after it and is dropped by the 12-day rule.
    const double n = 100.0;
    FakeSky sky;
    sky.bodies[Body::Sun] = linear(kJan1, n - 8.0, 1.0);
    EXPECT_EQ(sky(Body::Sun, kJan1 + 8 * kDayMs), n);
    EXPECT_EQ(scanBothWays({{Body::Sun, n}}, sky, kJan1, 20),
              (std::vector<AlertHit>{{"Solar Return", "2027-01-08"}}));
}

TEST(AlertScan, TargetDateOneMillisecondEitherSideOfUtcMidnight) {
    // The window starts at 12:00 UTC, so UTC midnight is the first halving
    // point of interval 0.
    const double n = 200.0;
    for (auto [offset, want] : {std::pair{-1.0, "2027-03-03"}, std::pair{1.0, "2027-03-04"}}) {
        FakeSky sky;
        const UtcMs root = kMar4 + offset;
        sky.bodies[Body::Mars] = [=](UtcMs t) { return n + (t - root) / kDayMs * 0.7; };
        EXPECT_EQ(scanBothWays({{Body::Mars, n}}, sky, kMar3Noon, 10),
                  (std::vector<AlertHit>{{"Mars Return", want}}))
            << "offset " << offset;
    }
}

TEST(AlertScan, ConfigOrderAndSkippedNatalBodies) {
    // One instant where Mars conjoins both natal Mars and natal Sun (same
    // longitude) and Saturn opposes natal Moon: hits come in CONFIG order
    // (Mars Return, Mars to Sun, then Saturn to Moon), and a natal body
    // missing from the map is skipped.
    const double n = 40.0;
    FakeSky sky;
    const double moon = 60.0;
    sky.bodies[Body::Mars] = linear(kJan1, n - 3.1, 0.6);               // exact on day 5.17
    sky.bodies[Body::Saturn] = linear(kJan1, moon + 181.03, -0.1);  // exact on day 10.3
    const NatalLongitudes all{{Body::Sun, n}, {Body::Mars, n}, {Body::Moon, moon}};
    EXPECT_EQ(scanBothWays(all, sky, kJan1, 30),
              (std::vector<AlertHit>{{"Mars Return", "2027-01-06"},
                                     {"Transit Mars \u260C Natal Sun", "2027-01-06"},
                                     {"Transit Saturn \u260D Natal Moon", "2027-01-11"}}));
    const NatalLongitudes noMoon{{Body::Sun, n}, {Body::Mars, n}};
    EXPECT_EQ(findClientAspects(noMoon, buildTransitTable(kJan1, 30, sky), sky).size(), 2u);
}

// A sky with realistic speeds and retrograde loops, for comparing the bulk scan
// with the one-client scan over many clients.
double busyLongitude(Body b, UtcMs t) {
    const double d = t / kDayMs;
    const int i = static_cast<int>(b);
    // mean motion (°/day), loop amplitude (°), loop period (days)
    static const double motion[] = {0.9856, 13.2, 1.2, 1.1, 0.524, 0.0831, 0.0335, 0.0117, 0.006, 0.004};
    static const double loop[] = {0.0, 5.0, 20.0, 10.0, 15.0, 10.0, 6.0, 3.5, 2.2, 1.7};
    static const double period[] = {365.25, 27.3, 116.0, 584.0, 780.0, 399.0, 378.0, 370.0, 367.0, 367.0};
    return engine::norm360(37.0 * i + motion[i] * d + loop[i] * std::sin(2 * M_PI * d / period[i]));
}

TEST(AlertBulkScan, EqualsOneClientScanForManyClients) {
    std::mt19937_64 rng(20261215);
    std::uniform_real_distribution<double> birthDist(-30.0 * 365.25 * kDayMs, 36.0 * 365.25 * kDayMs);
    std::vector<UtcMs> births(600);
    for (auto& b : births) b = std::round(birthDist(rng));
    births[7] = births[3];  // equal births keep their own slots
    // Window starts: UTC midnight, and an odd time of day (brackets then
    // straddle midnight and noon).
    for (UtcMs start : {kJan1, kJan1 + 0.37 * kDayMs + 0.5}) {
        const TransitTable table = buildTransitTable(start, 210, busyLongitude);
        std::size_t hits = 0;
        for (int threads : {1, 3}) {
            auto bulk = scanClients(births, table, busyLongitude, ScanOptions{threads});
            ASSERT_EQ(bulk.size(), births.size());
            for (std::size_t i = 0; i < births.size(); ++i) {
                auto one = findClientAspects(natalLongitudes(births[i], busyLongitude), table, busyLongitude);
                ASSERT_EQ(bulk[i], one) << "client " << i << " threads " << threads;
                hits += one.size();
            }
        }
        EXPECT_GT(hits, births.size());  // the case is not vacuous
    }
}

TEST(AlertBulkScan, FailureOnAWorkerThreadReachesTheCaller) {
    std::vector<UtcMs> births{0.0, 1e12, 2e12, 3e12};
    const TransitTable table = buildTransitTable(kJan1, 10, busyLongitude);
    auto failing = [](Body b, UtcMs t) {
        if (t > 2.5e12 && t < 3.5e12) throw std::runtime_error("no ephemeris for this date");
        return busyLongitude(b, t);
    };
    EXPECT_THROW(scanClients(births, table, failing, ScanOptions{2}), std::runtime_error);
    EXPECT_TRUE(scanClients(std::span<const UtcMs>{}, table, busyLongitude).empty());
}

TEST(AlertBulkScan, WithAFailureListABirthItCannotComputeGetsNoHitsAndTheOthersTheirOwn) {
    // Births on both threads' shares, the unusable ones first, in the middle
    // and last of the date order.
    std::vector<UtcMs> births;
    for (int i = 0; i < 12; ++i) births.push_back(-1e12 + i * 1.9e11);
    const std::set<std::size_t> bad{0, 6, 11};
    auto failing = [&](Body b, UtcMs t) {
        for (std::size_t i : bad)
            if (t == births[i]) throw std::runtime_error("no ephemeris for this date");
        return busyLongitude(b, t);
    };
    const TransitTable table = buildTransitTable(kJan1, 210, busyLongitude);
    for (int threads : {1, 2}) {
        std::vector<std::string> failures{"left over"};
        const auto bulk = scanClients(births, table, failing, ScanOptions{threads}, &failures);
        ASSERT_EQ(bulk.size(), births.size());
        ASSERT_EQ(failures.size(), births.size());
        std::size_t hits = 0;
        for (std::size_t i = 0; i < births.size(); ++i) {
            if (bad.contains(i)) {
                EXPECT_EQ(failures[i], "no ephemeris for this date") << i;
                EXPECT_TRUE(bulk[i].empty()) << i;
                continue;
            }
            EXPECT_EQ(failures[i], "") << i;
            EXPECT_EQ(bulk[i], findClientAspects(natalLongitudes(births[i], busyLongitude), table, busyLongitude))
                << i;
            hits += bulk[i].size();
        }
        EXPECT_GT(hits, 0u);
    }
}

}  // namespace
}  // namespace sl::timing
