// The month view and the sessions of one day.
#include "calendar/month_grid.hpp"

#include <gtest/gtest.h>

using namespace sl::calendar;
using sl::billing::Session;
using sl::store::CalendarDate;

namespace {
Session at(CalendarDate d, std::string id = {}) {
    Session s;
    s.id = std::move(id);
    s.session_date = d;
    return s;
}
}  // namespace

TEST(MonthGrid, WeekdayOfKnownDates) {
    // Weekdays from any perpetual calendar.
    EXPECT_EQ(weekdayOf({1970, 1, 1}), 4);   // Thursday
    EXPECT_EQ(weekdayOf({2000, 1, 1}), 6);   // Saturday
    EXPECT_EQ(weekdayOf({2025, 3, 1}), 6);   // Saturday
    EXPECT_EQ(weekdayOf({2026, 2, 1}), 0);   // Sunday
    EXPECT_EQ(weekdayOf({1969, 12, 31}), 3); // Wednesday, before the epoch
    EXPECT_EQ(daysInMonth(2024, 2), 29);
    EXPECT_EQ(daysInMonth(2100, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    EXPECT_EQ(daysInMonth(2025, 4), 30);
}

TEST(MonthGrid, MonthStartingOnSaturdayHasSixBlanks) {
    // March 2025 begins on a Saturday.
    std::vector<Session> sessions{at({2025, 3, 15}), at({2025, 3, 15}), at({2025, 3, 31}), at({2025, 4, 15}),
                                  at({2024, 3, 15})};
    MonthGrid g = buildMonthGrid(2025, 3, sessions, {2025, 3, 20});
    EXPECT_EQ(g.leadingBlanks, 6);
    ASSERT_EQ(g.days.size(), 31u);
    EXPECT_EQ(g.days[14].day, 15);
    EXPECT_EQ(g.days[14].sessionCount, 2);  // only March 2025 counts
    EXPECT_EQ(g.days[30].sessionCount, 1);
    EXPECT_EQ(g.days[0].sessionCount, 0);
    // Past days vs today-or-later.
    EXPECT_FALSE(g.days[18].todayOrLater);  // 19th
    EXPECT_TRUE(g.days[19].todayOrLater);   // 20th = today
    EXPECT_TRUE(g.days[30].todayOrLater);

    // A month starting on Sunday has no blanks.
    EXPECT_EQ(buildMonthGrid(2026, 2, {}, {2026, 1, 1}).leadingBlanks, 0);
}

TEST(MonthGrid, MonthNavigationAndDayList) {
    EXPECT_EQ(previousMonth({2025, 1, 17}), (CalendarDate{2024, 12, 1}));
    EXPECT_EQ(nextMonth({2025, 12, 5}), (CalendarDate{2026, 1, 1}));
    EXPECT_EQ(nextMonth({2025, 1, 31}), (CalendarDate{2025, 2, 1}));

    std::vector<Session> sessions{at({2025, 3, 15}, "a"), at({2025, 3, 16}, "b"), at({2025, 3, 15}, "c")};
    auto day = sessionsOfDay(sessions, {2025, 3, 15});
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0]->id, "a");
    EXPECT_EQ(day[1]->id, "c");
}
