#pragma once
// Small pieces shared by the journal and package views.
#include "store/value.hpp"
#include "ui/texts.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace sl::billing {

// {"key":"value"} for hx-vals.
std::string hxVals(std::string_view key, std::string_view value);
std::string hxVals(std::string_view k1, std::string_view v1, std::string_view k2, std::string_view v2);

// A stored calendar date as a long date (day, full month, year) in the
// interface language, never shifted by the computer's time zone.
std::string longDate(store::CalendarDate date, const ui::Texts& t);

// A whole amount with the digit grouping of the computer's own locale.
std::string groupedAmount(std::int64_t amount);

}  // namespace sl::billing
