#pragma once
// Dates in the interface language's own format (CLDR patterns through ICU).
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace sl::i18n {

// The eight formats; the examples are en-US for 21 March 1988.
enum class DateFormat {
    Long,                  // March 21, 1988
    Short,                 // Mar 21, 1988
    DayMonth,              // March 21
    DayShortMonth,         // Mar 21
    WeekdayDayMonth,       // Monday, March 21
    ShortWeekdayDayMonth,  // Mon, Mar 21
    MonthYear,             // Mar 1988
    Numeric,               // 3/21/1988
};

// Formats a calendar date (proleptic Gregorian) in the locale of the language
// `code` (English for an unknown code). The date is shown as the date it is:
// the computer's time zone never shifts it. Each locale uses its own default
// calendar, so Thai shows Buddhist-era years (21 มีนาคม 2531). An invalid date
// gives an empty text.
std::string formatDate(std::chrono::year_month_day date, DateFormat format, std::string_view code);

// The UTC calendar day of an instant (milliseconds since 1970-01-01T00:00:00Z):
// how stored DATE values that travel as "00:00 UTC of their day" are shown.
std::string formatDateOfUtcMillis(std::int64_t utcMillis, DateFormat format, std::string_view code);

// An instant as the computer's own calendar day (Short format) and 24-hour
// clock time: "Jan 1, 2027 17:05" — when something happened on this machine
// (a backup written, a request sent).
std::string formatLocalStamp(std::int64_t utcMillis, std::string_view code);

}  // namespace sl::i18n
