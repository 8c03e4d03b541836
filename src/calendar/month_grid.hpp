#pragma once
// The month view of the session calendar and the sessions of one day. A
// session's day is its stored calendar date, whatever the computer's zone.
#include "billing/records.hpp"
#include "store/value.hpp"

#include <span>
#include <vector>

namespace sl::calendar {

struct CalendarDay {
    int day = 1;
    store::CalendarDate date;
    int sessionCount = 0;
    bool todayOrLater = false;  // not earlier than the computer's current local date
};

struct MonthGrid {
    int year = 1970;
    int month = 1;         // 1..12
    int leadingBlanks = 0;  // weekday of the 1st, Sunday 0: empty cells before it
    std::vector<CalendarDay> days;
};

// Day of the week, Sunday 0 … Saturday 6 (proleptic Gregorian).
int weekdayOf(store::CalendarDate date);
int daysInMonth(int year, int month);

// The grid of a month: blanks for the days before the 1st in a week that
// starts on Sunday, then each day with its number of sessions.
MonthGrid buildMonthGrid(int year, int month, std::span<const billing::Session> sessions,
                         store::CalendarDate today);

// The first day of the month before / after the given one.
store::CalendarDate previousMonth(store::CalendarDate shown);
store::CalendarDate nextMonth(store::CalendarDate shown);

// The sessions stored for that day, in list order.
std::vector<const billing::Session*> sessionsOfDay(std::span<const billing::Session> sessions,
                                                   store::CalendarDate day);

}  // namespace sl::calendar
