#pragma once
// The per-language vocabularies the interface needs as lists, and the
// countdown labels of outreach opportunities. An unknown code gets English.
#include <array>
#include <string_view>

namespace sl::i18n {

// Sunday first (the session calendar's columns).
const std::array<std::string_view, 7>& weekdayNames(std::string_view code);

// January first.
const std::array<std::string_view, 12>& monthNames(std::string_view code);

// Aries first (the monthly sign forecast).
const std::array<std::string_view, 12>& signNames(std::string_view code);

// The countdown label of an opportunity with 30, 7 or 3 days left; exists in
// English, Turkish, German, Spanish, French and Portuguese, every other
// language shows English. Empty for any other number of days.
std::string_view countdownLabel(std::string_view code, int daysLeft);

}  // namespace sl::i18n
