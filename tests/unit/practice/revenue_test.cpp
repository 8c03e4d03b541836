#include "practice/revenue.hpp"

#include "i18n/fixed_lists.hpp"
#include "unit/practice/practice_fixtures.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace sl;
using namespace sl::practice;
using namespace sl::practice::testing;

namespace {
constexpr std::int64_t kDayMs = 86'400'000;
std::int64_t msOf(store::CalendarDate d, std::int64_t extraMs = 0) { return d.utcMillis() + extraMs; }
}  // namespace

TEST(ItemRevenue, FeeUnlessDrawnFromPackagePriceForPackages) {
    EXPECT_EQ(itemRevenue(session("a", day(2026, 3, 1), 120)), 120);
    EXPECT_EQ(itemRevenue(session("a", day(2026, 3, 1), 120, "$", "pkg-1")), 0);
    EXPECT_EQ(itemRevenue(session("a", day(2026, 3, 1), 0)), 0);
    EXPECT_EQ(itemRevenue(package("a", day(2026, 3, 1), 450)), 450);
    EXPECT_EQ(itemRevenue(package("a", day(2026, 3, 1), 0)), 0);
}

// A booking earns nothing while it is booked, confirmed or missed; the same
// row earns its fee once it is marked as held (appt_status cleared).
TEST(ItemRevenue, AppointmentsEarnNothingUntilHeld) {
    struct Case {
        const char* status;
        std::int64_t revenue;
    };
    for (auto c : {Case{"scheduled", 0}, Case{"confirmed", 0}, Case{"no_show", 0}, Case{"", 150}}) {
        auto s = session("a", day(2026, 3, 1), 150);
        s.appt_status = c.status;
        EXPECT_EQ(itemRevenue(s), c.revenue) << c.status;
    }
}

TEST(Revenue, AFutureBookingAndANoShowAddNothing) {
    const std::int64_t now = msOf(day(2026, 6, 10), 9 * 3'600'000);
    auto held = session("a", day(2026, 6, 2), 100);
    auto booked = session("a", day(2026, 6, 20), 200);
    booked.appt_status = "scheduled";
    auto confirmed = session("b", day(2026, 6, 21), 300);
    confirmed.appt_status = "confirmed";
    auto missed = session("b", day(2026, 6, 3), 400);
    missed.appt_status = "no_show";
    std::vector<billing::Session> sessions = {confirmed, booked, missed, held};
    const std::vector<billing::Package> none;
    EXPECT_EQ(annualRevenueText(sessions, none, 2026, "$", "en_US"), "$100");
    const auto series = buildRevenueSeries(sessions, none, 2026, i18n::monthNames("en"));
    EXPECT_EQ(series.months[5].total, 100);
    std::vector<std::string> active = {"a", "b"};
    auto h = computePracticeHealth(sessions, none, active, 1000, "$", now);
    EXPECT_DOUBLE_EQ(h.monthRevenue, 100);
    EXPECT_DOUBLE_EQ(h.avgSessionValue, 100);  // booked fees are no paid sessions
}

// Booked income is shown apart: open bookings from today on, per currency.
TEST(BookedAhead, OpenBookingsFromTodayOnPerCurrency) {
    const store::CalendarDate today = day(2026, 6, 10);
    auto booking = [](store::CalendarDate d, std::int64_t fee, std::string currency, std::string status) {
        auto s = session("a", d, fee, std::move(currency));
        s.appt_status = std::move(status);
        return s;
    };
    std::vector<billing::Session> sessions = {
        booking(day(2026, 6, 10), 1200, "$", "scheduled"),  // today counts
        booking(day(2026, 6, 9), 500, "$", "scheduled"),    // the day before: asked about, not ahead
        booking(day(2027, 1, 5), 90, "€", "confirmed"),
        booking(day(2026, 7, 1), 300, "$", "no_show"),
        session("a", day(2026, 6, 20), 700, "$"),           // logged
        booking(day(2026, 6, 11), 40, "", "scheduled"),     // no currency stored: "$"
    };
    EXPECT_EQ(bookedAheadText(sessions, today, "en_US"), "$1,240 + €90");
    EXPECT_EQ(bookedAheadText({}, today, "en_US"), "");
}

TEST(AnnualRevenueText, CurrenciesApartInOrderOfFirstAppearanceGrouped) {
    // Sessions newest first as loaded, then packages in load order.
    std::vector<billing::Session> sessions = {
        session("a", day(2026, 11, 3), 1000, "€"),
        session("b", day(2026, 10, 1), 1240, ""),          // "" is "$"
        session("a", day(2026, 9, 1), 200, "€"),
        session("c", day(2026, 8, 1), 500, "$", "pkg-1"),  // drawn from a package: nothing
        session("c", day(2025, 12, 31), 999, "£"),         // last year
        session("d", day(2026, 1, 1), 0, "¥"),             // revenue 0 adds no currency
    };
    std::vector<billing::Package> packages = {package("c", day(2026, 2, 1), 250, "₺"),
                                              package("c", day(2025, 6, 1), 800, "$")};
    EXPECT_EQ(annualRevenueText(sessions, packages, 2026, "$", "en_US"), "€1,200 + $1,240 + ₺250");
    EXPECT_EQ(annualRevenueText(sessions, packages, 2026, "$", "de_DE"), "€1.200 + $1.240 + ₺250");
}

TEST(AnnualRevenueText, NothingEarnedShowsTheFormCurrencyWithZero) {
    EXPECT_EQ(annualRevenueText({}, {}, 2026, "$", "en_US"), "$0");
    EXPECT_EQ(annualRevenueText({}, {}, 2026, "€", "en_US"), "€0");
    EXPECT_EQ(annualRevenueText({}, {}, 2026, "", "en_US"), "$0");
    std::vector<billing::Session> onlyPackaged = {session("a", day(2026, 5, 5), 120, "$", "pkg")};
    EXPECT_EQ(annualRevenueText(onlyPackaged, {}, 2026, "€", "en_US"), "€0");
    // A package of price 0 bought this year names its currency.
    std::vector<billing::Package> free = {package("a", day(2026, 5, 5), 0, "£")};
    EXPECT_EQ(annualRevenueText({}, free, 2026, "$", "en_US"), "£0");
}

TEST(RevenueSeries, TwoCurrenciesInOneMonthSideBySide) {
    std::vector<billing::Session> sessions = {
        session("a", day(2026, 3, 20), 120, "$"),
        session("b", day(2026, 3, 10), 90, "€"),
        session("a", day(2026, 3, 2), 30, "$"),
        session("a", day(2026, 1, 1), 50, "$"),  // 1 January counts in January
        session("a", day(2025, 12, 31), 70, "$"),
    };
    auto series = buildRevenueSeries(sessions, {}, 2026, i18n::monthNames("en"));
    ASSERT_EQ(series.currencies, (std::vector<std::string>{"$", "€"}));
    const auto& march = series.months[2];
    ASSERT_EQ(march.byCurrency.size(), 2u);
    EXPECT_EQ(march.byCurrency[0].currency, "$");
    EXPECT_EQ(march.byCurrency[0].amount, 150);
    EXPECT_EQ(march.byCurrency[1].currency, "€");
    EXPECT_EQ(march.byCurrency[1].amount, 90);
    EXPECT_EQ(march.total, 240);
    EXPECT_EQ(series.months[0].byCurrency[0].amount, 50);
    EXPECT_EQ(series.months[0].byCurrency[1].amount, 0);  // every month lists every currency
    EXPECT_EQ(series.months[11].total, 0);
    EXPECT_EQ(series.annualTotals, (std::vector<std::int64_t>{200, 90}));
    EXPECT_EQ(march.label, "Mar");
}

TEST(RevenueSeries, PackagesCountOnceInPurchaseMonthPriceZeroStillNamesCurrency) {
    std::vector<billing::Session> sessions = {session("a", day(2026, 6, 1), 120, "$", "pkg-1")};
    std::vector<billing::Package> packages = {package("a", day(2026, 4, 15), 500, "$"),
                                              package("b", day(2026, 5, 1), 0, "€")};
    auto series = buildRevenueSeries(sessions, packages, 2026, i18n::monthNames("en"));
    ASSERT_EQ(series.currencies, (std::vector<std::string>{"$", "€"}));
    EXPECT_EQ(series.months[3].byCurrency[0].amount, 500);
    EXPECT_EQ(series.months[5].total, 0);  // the packaged session adds nothing
    EXPECT_EQ(series.months[4].total, 0);
    EXPECT_EQ(series.annualTotals, (std::vector<std::int64_t>{500, 0}));
}

TEST(RevenueSeries, LabelsAreTheFirstThreeCharacters) {
    EXPECT_EQ(firstCharacters("Şubat", 3), "Şub");
    EXPECT_EQ(firstCharacters("января", 3), "янв");
    EXPECT_EQ(firstCharacters("May", 3), "May");
    EXPECT_EQ(firstCharacters("Mä", 3), "Mä");
    EXPECT_EQ(firstCharacters("", 3), "");
    auto tr = buildRevenueSeries({}, {}, 2026, i18n::monthNames("tr"));
    EXPECT_EQ(tr.months[0].label, firstCharacters(i18n::monthNames("tr")[0], 3));
}

TEST(TargetSetting, ReadableNonNegativeNumberElseZero) {
    struct Case {
        const char* text;
        double expected;
    };
    for (auto c : {Case{"1000", 1000}, Case{" 1000 ", 1000}, Case{"12.5", 12.5}, Case{"", 0}, Case{"abc", 0},
                   Case{"-5", 0}, Case{"0", 0}, Case{"inf", 0}})
        EXPECT_DOUBLE_EQ(targetFromSetting(c.text), c.expected) << c.text;
}

TEST(PracticeHealth, TargetProgressFortyFivePercentFiveSessions) {
    const std::int64_t now = msOf(day(2026, 12, 15), 14 * 3'600'000);
    std::vector<billing::Session> sessions = {
        // Earlier paid sessions set the average: (100 + 140) / 2 = 120.
        session("a", day(2026, 11, 20), 100),
        session("b", day(2026, 10, 2), 140),
        // This month: 450 from a package bought now, and a packaged session (0).
        session("a", day(2026, 12, 3), 120, "$", "pkg-a"),
        // Another currency never counts towards a $ target.
        session("c", day(2026, 12, 4), 5000, "€"),
    };
    std::vector<billing::Package> packages = {package("a", day(2026, 12, 1), 450, "$"),
                                              package("a", day(2026, 11, 30), 999, "$")};
    std::vector<std::string> active = {"a", "b", "c"};
    auto h = computePracticeHealth(sessions, packages, active, 1000, "$", now);
    EXPECT_EQ(h.currency, "$");
    EXPECT_DOUBLE_EQ(h.monthRevenue, 450);
    EXPECT_DOUBLE_EQ(h.avgSessionValue, 120);
    EXPECT_DOUBLE_EQ(h.pct, 45);
    EXPECT_DOUBLE_EQ(h.remaining, 550);
    EXPECT_EQ(h.sessionsToGoal, 5);
    EXPECT_EQ(moneyText(h.currency, h.remaining, "en_US"), "$550");
}

TEST(PracticeHealth, GoalReachedNoTargetEmptyCurrency) {
    const std::int64_t now = msOf(day(2026, 12, 15));
    std::vector<billing::Session> sessions = {session("a", day(2026, 12, 1), 1200, "")};
    auto reached = computePracticeHealth(sessions, {}, {}, 1000, "", now);
    EXPECT_EQ(reached.currency, "$");
    EXPECT_DOUBLE_EQ(reached.pct, 120);
    EXPECT_DOUBLE_EQ(reached.remaining, 0);
    EXPECT_EQ(reached.sessionsToGoal, 0);
    auto none = computePracticeHealth(sessions, {}, {}, 0, "$", now);
    EXPECT_DOUBLE_EQ(none.pct, 0);
    EXPECT_DOUBLE_EQ(none.remaining, 0);
    EXPECT_EQ(none.sessionsToGoal, 0);
    // No paid session at all: no average, so no session count either.
    auto noAvg = computePracticeHealth({}, {}, {}, 1000, "$", now);
    EXPECT_DOUBLE_EQ(noAvg.avgSessionValue, 0);
    EXPECT_DOUBLE_EQ(noAvg.remaining, 1000);
    EXPECT_EQ(noAvg.sessionsToGoal, 0);
}

TEST(PracticeHealth, CurrentMonthIsTheUtcMonthOfNow) {
    std::vector<billing::Session> sessions = {session("a", day(2026, 11, 30), 100), session("a", day(2026, 12, 1), 40)};
    // One millisecond before December (UTC): November counts.
    EXPECT_DOUBLE_EQ(computePracticeHealth(sessions, {}, {}, 1000, "$", msOf(day(2026, 12, 1), -1)).monthRevenue, 100);
    EXPECT_DOUBLE_EQ(computePracticeHealth(sessions, {}, {}, 1000, "$", msOf(day(2026, 12, 1))).monthRevenue, 40);
}

TEST(PracticeHealth, DormancyAfterMoreThan120Days) {
    const store::CalendarDate today = day(2026, 12, 15);
    const std::int64_t now = msOf(today, 10 * 3'600'000);
    auto daysAgo = [&](int n) { return store::CalendarDate::fromDaysSinceEpoch(today.daysSinceEpoch() - n); };
    std::vector<billing::Session> sessions = {
        session("seen119", daysAgo(119), 100),
        session("gone121", daysAgo(121), 200),
        session("gone121", daysAgo(300), 100),       // own average 150
        session("gone121", daysAgo(125), 80, "€"),   // other currency: not in its average
        session("packaged", daysAgo(200), 90, "$", "pkg"),  // no paid $ session: overall average
        session("passive", daysAgo(400), 100),
    };
    std::vector<std::string> active = {"seen119", "gone121", "packaged", "never"};
    auto h = computePracticeHealth(sessions, {}, active, 0, "$", now);
    EXPECT_EQ(h.dormantCount, 2);
    // Overall average: (100 + 200 + 100 + 100) / 4 = 125; at risk 150 + 125.
    EXPECT_DOUBLE_EQ(h.avgSessionValue, 125);
    EXPECT_DOUBLE_EQ(h.dormantAtRisk, 275);
}

TEST(PracticeHealth, DormancyBoundaryIsMoreThanNotAtLeast) {
    const store::CalendarDate last = day(2026, 8, 1);
    std::vector<billing::Session> sessions = {session("a", last, 100)};
    std::vector<std::string> active = {"a"};
    EXPECT_EQ(computePracticeHealth(sessions, {}, active, 0, "$", msOf(last) + kDormancyMs).dormantCount, 0);
    EXPECT_EQ(computePracticeHealth(sessions, {}, active, 0, "$", msOf(last) + kDormancyMs + 1).dormantCount, 1);
    EXPECT_EQ(kDormancyMs, 120 * kDayMs);
}
