#pragma once
// Numbers with digit grouping in the computer's number format (CLDR data
// through ICU): 1,234,567 in en-US, 1.234.567 in de-DE, 12,34,567 in hi-IN.
//
// The computer's format is the locale the environment names for numbers, read
// the way setlocale(LC_ALL, "") reads it: LC_ALL, else LC_NUMERIC, else LANG;
// the first that is set and not empty wins. "C", "POSIX" and an environment
// without any of them format like en-US (comma groups of three), which is what
// a plain C program prints for them in practice.
#include <cstdint>
#include <string>
#include <string_view>

namespace sl::i18n {

// The ICU locale id of a POSIX locale name: "de_DE.UTF-8@euro" → "de_DE",
// "C"/"POSIX"/"C.UTF-8"/"" → "en_US".
std::string icuLocaleOfPosixName(std::string_view posixName);

// The locale id the three variables select (each may be null or empty).
std::string numberLocaleFromVariables(const char* lcAll, const char* lcNumeric, const char* lang);

// The computer's number locale, read from the environment on every call (a
// cheap look-up; the formatters behind it are made once per locale).
std::string systemNumberLocale();

// A whole number with digit grouping, in the computer's number format or in
// the explicit ICU locale `locale` ("de_DE", "en-US"; an unknown one falls back
// to ICU's root format).
std::string formatInteger(std::int64_t value);
std::string formatInteger(std::int64_t value, std::string_view locale);

// A number with digit grouping and at most `maxFractionDigits` decimals (half
// even rounding; trailing zeros dropped, so 45.0 is "45" and 33.5 is "33.5").
std::string formatDecimal(double value, int maxFractionDigits = 2);
std::string formatDecimal(double value, int maxFractionDigits, std::string_view locale);

}  // namespace sl::i18n
