#pragma once
// The texts of an opportunity row that depend on the language: the countdown
// of a transit and its dates.
#include "store/value.hpp"
#include "ui/texts.hpp"

#include <string>

namespace sl::outreach {

// d = days until the target date: "Happening today!" at 0; the fixed 30-, 7-
// and 3-day texts (English, Turkish, German, Spanish, French, Portuguese;
// English for the other languages); "{|d|} days ago" when past ("1 day ago" in
// the plural forms of the language); otherwise
// "{d} days from now ({day} {short month})".
std::string countdownText(int d, const store::CalendarDate& target, const ui::Texts& t);

// The stored calendar date with numeric day, full month name and year in the
// interface language ("March 21, 1988" in English).
std::string longDate(const store::CalendarDate& date, const ui::Texts& t);
// Day and abbreviated month ("Mar 21").
std::string dayShortMonth(const store::CalendarDate& date, const ui::Texts& t);

}  // namespace sl::outreach
