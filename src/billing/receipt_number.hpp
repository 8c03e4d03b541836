#pragma once
// Receipt numbers. Not stored: the same item receipted on another day gets
// another number, and two items whose ids begin alike share one on one day.
#include <chrono>
#include <string>
#include <string_view>

namespace sl::billing {

// "R-" + the local date as YYYYMMDD + "-" + the item id without its "-"
// characters, cut to its first four characters (four hexadecimal digits of a
// session or package UUID).
std::string receiptNumber(std::chrono::year_month_day localToday, std::string_view itemId);

}  // namespace sl::billing
