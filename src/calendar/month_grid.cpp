/*
 * Turns a year, a month and a list of sessions into the cells the calendar view draws, and steps
 * from month to month. buildMonthGrid relies on weekdayOf for the offset of the 1st and on
 * daysInMonth for the length. Nothing here keeps state, and months must be 1 to 12.
 */
#include "calendar/month_grid.hpp"

#include <map>

namespace sl::calendar {

int weekdayOf(store::CalendarDate date) {
    // 1970-01-01 was a Thursday (4).
    std::int64_t d = (date.daysSinceEpoch() + 4) % 7;
    return static_cast<int>(d < 0 ? d + 7 : d);
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

MonthGrid buildMonthGrid(int year, int month, std::span<const billing::Session> sessions,
                         store::CalendarDate today) {
    MonthGrid g;
    g.year = year;
    g.month = month;
    g.leadingBlanks = weekdayOf({year, month, 1});
    std::map<int, int> counts;
    for (const auto& s : sessions)
        if (s.session_date.year == year && s.session_date.month == month) ++counts[s.session_date.day];
    int n = daysInMonth(year, month);
    g.days.reserve(n);
    for (int d = 1; d <= n; ++d) {
        CalendarDay day;
        day.day = d;
        day.date = {year, month, d};
        auto it = counts.find(d);
        day.sessionCount = it == counts.end() ? 0 : it->second;
        day.todayOrLater = !(day.date < today);
        g.days.push_back(day);
    }
    return g;
}

store::CalendarDate previousMonth(store::CalendarDate shown) {
    return shown.month == 1 ? store::CalendarDate{shown.year - 1, 12, 1} : store::CalendarDate{shown.year, shown.month - 1, 1};
}

store::CalendarDate nextMonth(store::CalendarDate shown) {
    return shown.month == 12 ? store::CalendarDate{shown.year + 1, 1, 1} : store::CalendarDate{shown.year, shown.month + 1, 1};
}

// The pointers refer to the caller's sessions and last only as long as that storage.
std::vector<const billing::Session*> sessionsOfDay(std::span<const billing::Session> sessions,
                                                   store::CalendarDate day) {
    std::vector<const billing::Session*> out;
    for (const auto& s : sessions)
        if (s.session_date == day) out.push_back(&s);
    return out;
}

}  // namespace sl::calendar
