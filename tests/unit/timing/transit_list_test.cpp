// The transit hit-list against Swiss Ephemeris' own command-line program.
// Reference instants were found once by bisection on swetest output (40
// halvings of a 30-day bracket, Julian days UT):
//   swetest -bj<JD> -ut -p<body> -fl -head
// (the printed 7 decimals limit the reference to about 0.1 s for Saturn)
// repeated until the bracket was below a millisecond, where the printed
// longitude (7 decimals) passes the aim. Helper: a few lines of Python that
// halve [lo, hi] on the sign of wrap180(lon - aim).
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/angles.hpp"
#include "engine/chart_point.hpp"
#include "engine/ephemeris.hpp"
#include "engine/time.hpp"
#include "timing/transit_list.hpp"

namespace sl::timing {
namespace {

using engine::Body;

constexpr double kSecond = 1000.0;
constexpr double kMinute = 60000.0;

class TransitList : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(engine::initEphemeris().has_value()); }
};

TransitListRequest oneAspect(Body body, double natalLon, double orb, engine::UtcMs start, engine::UtcMs end) {
    TransitListRequest r;
    r.start = start;
    r.end = end;
    r.now = start;
    r.bodies = {body};
    r.natal = {{"Point", natalLon}};
    r.aspects = {{"conjunction", 0, orb}};
    return r;
}

double distance(Body body, double aim, engine::UtcMs t) {
    return std::fabs(engine::wrap180(engine::tropicalLongitude(body, t) - aim));
}

// One transit with its passes and orb edges, each as swetest's instant
// (UTC ms). Saturn's 2024 loop over 345.5 deg: direct in April, retrograde
// in September, direct again in January 2025, out of a 1 deg orb between
// the passes but one transit. The Sun's conjunction with 100 deg under a
// half-degree orb: one day in orb, both edges within the day of the pass.
struct Case {
    const char* name;
    Body body;
    double aim, orb;
    int startYear, endYear;
    double enter;
    std::vector<double> exact;
    std::vector<bool> retro;
    double leave;
};

TEST_F(TransitList, PassesAndOrbEdgesMatchSwetest) {
    const std::vector<Case> cases{
        // swetest -bj2460419.34239252 -ut -p6 -fl -head  -> 345.5000000
        // swetest -bj2460568.60392886 -ut -p6 -fl -head  -> 345.5000000
        // swetest -bj2460688.24571651 -ut -p6 -fl -head  -> 345.5000000
        // enter: aim 344.5 (JD 2460409.68095853), leave: aim 346.5 (JD 2460698.69580458)
        {"Saturn loop", Body::Saturn, 345.5, 1.0, 2024, 2026, 1712636434817.0,
         {1713471182714.0, 1726367379454.0, 1736704429907.0}, {false, true, false}, 1737607317516.0},
        // -p0: aim 100 at JD 2460492.85498192; 99.5 at 2460492.33068650; 100.5 at 2460493.37926062
        {"Sun day", Body::Sun, 100.0, 0.5, 2024, 2025, 1719777371314.0, {1719822670437.0}, {false},
         1719867968118.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto list = transitHitList(oneAspect(c.body, c.aim, c.orb, engine::utcFromFields(c.startYear, 1, 1, 0, 0),
                                                   engine::utcFromFields(c.endYear, 1, 1, 0, 0)));
        ASSERT_EQ(list.size(), 1u);
        const TransitHitEntry& h = list[0];
        ASSERT_EQ(h.exact.size(), c.exact.size());
        for (std::size_t i = 0; i < c.exact.size(); ++i) {
            EXPECT_NEAR(h.exact[i], c.exact[i], kSecond / 2) << "pass " << i;
            EXPECT_EQ(h.exactRetrograde[i], c.retro[i]) << "pass " << i;
        }
        ASSERT_TRUE(h.enter && h.leave);
        EXPECT_NEAR(*h.enter, c.enter, kSecond / 2);
        EXPECT_NEAR(*h.leave, c.leave, kSecond / 2);
        // Both sides of each edge: out of orb a minute outside, in orb a
        // minute inside.
        EXPECT_GT(distance(c.body, c.aim, *h.enter - kMinute), c.orb);
        EXPECT_LE(distance(c.body, c.aim, *h.enter + kMinute), c.orb);
        EXPECT_LE(distance(c.body, c.aim, *h.leave - kMinute), c.orb);
        EXPECT_GT(distance(c.body, c.aim, *h.leave + kMinute), c.orb);
    }
}

// The span keeps a transit whose time in orb touches it, from either side.
TEST_F(TransitList, SpanEdgesKeepTransitsInOrbAtEitherEnd) {
    const double enter = 1719777371314.0, leave = 1719867968118.0;  // the Sun case above
    struct Span {
        double start, end;
        std::size_t expected;
    };
    const std::vector<Span> spans{
        {leave - kMinute, leave + 30 * engine::kDayMs, 1},   // starts while in orb
        {leave + kMinute, leave + 30 * engine::kDayMs, 0},   // starts after leaving
        {enter - 30 * engine::kDayMs, enter + kMinute, 1},   // ends just after entering
        {enter - 30 * engine::kDayMs, enter - kMinute, 0},   // ends before entering
    };
    for (const Span& s : spans) {
        const auto list = transitHitList(oneAspect(Body::Sun, 100.0, 0.5, s.start, s.end));
        EXPECT_EQ(list.size(), s.expected) << "span " << s.start << " .. " << s.end;
    }
}

// Applying before the pass, separating after, nothing outside the orb.
TEST_F(TransitList, PhaseAtNow) {
    const double exact = 1719822670437.0;
    struct Now {
        double at;
        TransitPhase phase;
    };
    const std::vector<Now> nows{
        {exact - 2 * 3600000.0, TransitPhase::Applying},
        {exact + 2 * 3600000.0, TransitPhase::Separating},
        {exact - 2 * engine::kDayMs, TransitPhase::NotInOrb},
    };
    for (const Now& n : nows) {
        auto r = oneAspect(Body::Sun, 100.0, 0.5, engine::utcFromFields(2024, 6, 1, 0, 0),
                           engine::utcFromFields(2024, 8, 1, 0, 0));
        r.now = n.at;
        const auto list = transitHitList(r);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].phase, n.phase) << n.at;
    }
}

// Ten years, every transiting body to the ten natal bodies in the five
// major aspects with a one-degree orb: a regression figure for one fixed
// birth (1990-06-15 12:00 UTC). Sorted by first date.
TEST_F(TransitList, TenYearListOfAFixedBirth) {
    TransitListRequest r;
    r.start = engine::utcFromFields(2027, 1, 1, 0, 0);
    r.end = engine::utcFromFields(2037, 1, 1, 0, 0);
    r.now = r.start;
    r.bodies = {Body::Sun, Body::Mercury, Body::Venus, Body::Mars, Body::Jupiter,
                Body::Saturn, Body::Uranus, Body::Neptune, Body::Pluto};
    for (const auto& p : engine::bodyPositions(engine::utcFromFields(1990, 6, 15, 12, 0)))
        r.natal.push_back({p.key, p.longitude});
    r.aspects = {{"conjunction", 0, 1}, {"sextile", 60, 1}, {"square", 90, 1}, {"trine", 120, 1},
                 {"opposition", 180, 1}};
    const auto list = transitHitList(r);
    EXPECT_EQ(list.size(), 2954u);
    for (std::size_t i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1].enter.value_or(list[i - 1].exact.front()),
                  list[i].enter.value_or(list[i].exact.front()));
    for (const auto& h : list) {
        ASSERT_GE(h.exact.size(), 1u);
        ASSERT_LE(h.exact.size(), 3u);
    }
}

TEST_F(TransitList, RejectsBadRequests) {
    const double start = engine::utcFromFields(2027, 1, 1, 0, 0);
    std::vector<TransitListRequest> bad;
    auto base = [&] { return oneAspect(Body::Saturn, 10, 1, start, start + 365 * engine::kDayMs); };
    bad.push_back(base()), bad.back().end = start;                                   // empty span
    bad.push_back(base()), bad.back().end = start + (kMaxSpanDays + 1) * engine::kDayMs;  // over ten years
    bad.push_back(base()), bad.back().bodies = {Body::Moon};
    bad.push_back(base()), bad.back().aspects[0].orb = 0;
    bad.push_back(base()), bad.back().aspects[0].degrees = 181;
    for (const auto& r : bad) EXPECT_THROW(transitHitList(r), std::invalid_argument);
    auto tenYears = base();
    tenYears.end = start + kMaxSpanDays * engine::kDayMs;
    EXPECT_NO_THROW(transitHitList(tenYears));
}

}  // namespace
}  // namespace sl::timing
