#pragma once
// Typed values checked on the server before anything is written.
//
// The page's own controls (date and time pickers, number fields, the currency
// list) are no guarantee: a request can carry anything, and PostgreSQL would
// refuse some of it (a fee past its INTEGER column) and quietly store other
// things (a date "1990-01-01 BC", "infinity", year 99999) that later break a
// chart or the alert refresh. An action calls these first; a refusal throws
// FieldRefused, which the server answers with 400, the message and the field's
// name, and the page shows the message with the field's label and focuses it.
#include "store/value.hpp"
#include "ui/currency.hpp"
#include "ui/texts.hpp"
#include "workspace/actions.hpp"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sl::workspace {

// A typed value refused before writing. `message` is an interface text whose
// "{field}" the page fills with the field's label.
struct FieldRefused : BadRequest {
    FieldRefused(std::string fieldName, std::string text)
        : BadRequest("field refused: " + fieldName), field(std::move(fieldName)), message(std::move(text)) {}
    std::string field;
    std::string message;
};

// PostgreSQL INTEGER, the type of fees, prices and session counts.
inline constexpr std::int64_t kMaxStoredInteger = 2147483647;

// Birth dates the chart engine can compute: the Swiss Ephemeris files it reads
// (Debian's swe-standard-data, sepl_*/semo_*.se1) span 5401 BC – 5399 AD, and
// dates are written in the common era (no "BC").
inline constexpr int kFirstBirthYear = 1;
inline constexpr int kLastBirthYear = 5399;
// Other dates of the practice (sessions, packages, appointments).
inline constexpr int kFirstRecordYear = 1;
inline constexpr int kLastRecordYear = 9999;

// ---- definitions (small; inline so every feature uses them without a link step)
namespace field_checks_detail {

inline std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

inline bool twoDigits(std::string_view s, std::size_t at, int max, int& out) {
    if (at + 2 > s.size() || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
    out = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return out <= max;
}

}  // namespace field_checks_detail

inline std::optional<store::CalendarDate> readIsoDate(std::string_view text, int firstYear, int lastYear) {
    // The parser of stored values also takes "<date> <anything>"; a typed
    // date is the ten characters and nothing else.
    if (text.size() != 10) return std::nullopt;
    auto d = store::CalendarDate::parse(text);
    if (!d || d->year < firstYear || d->year > lastYear) return std::nullopt;
    return d;
}

inline bool isClockTime(std::string_view text) {
    int h = 0, m = 0, s = 0;
    if (text.size() != 5 && text.size() != 8) return false;
    if (!field_checks_detail::twoDigits(text, 0, 23, h) || text[2] != ':' ||
        !field_checks_detail::twoDigits(text, 3, 59, m))
        return false;
    return text.size() == 5 || (text[5] == ':' && field_checks_detail::twoDigits(text, 6, 59, s));
}

inline std::optional<std::int64_t> readWholeNumber(std::string_view text, std::int64_t min, std::int64_t max) {
    text = field_checks_detail::trimBlanks(text);
    if (text.empty() || text.size() > 18) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < min || v > max) return std::nullopt;
    return v;
}

inline bool isListedCurrency(std::string_view symbol) {
    for (const auto& c : ui::currencyList())
        if (c.symbol == symbol) return true;
    return false;
}

inline store::CalendarDate requireIsoDate(const ui::Texts& t, std::string_view field, std::string_view text,
                                          int firstYear, int lastYear) {
    if (auto d = readIsoDate(text, firstYear, lastYear)) return *d;
    throw FieldRefused(std::string(field), t.fill("fieldInvalidDate", {{"first", std::to_string(firstYear)},
                                                                       {"last", std::to_string(lastYear)}}));
}

inline void requireClockTime(const ui::Texts& t, std::string_view field, std::string_view text) {
    if (!isClockTime(text)) throw FieldRefused(std::string(field), std::string(t.get("fieldInvalidTime")));
}

inline std::int64_t requireWholeNumber(const ui::Texts& t, std::string_view field, std::string_view text,
                                       std::int64_t min, std::int64_t max) {
    if (auto v = readWholeNumber(text, min, max)) return *v;
    throw FieldRefused(std::string(field),
                       t.fill("fieldInvalidWholeNumber", {{"min", std::to_string(min)}, {"max", std::to_string(max)}}));
}

// A field the save needs: not empty once blanks are trimmed.
inline void requireFilled(const ui::Texts& t, std::string_view field, std::string_view text) {
    if (field_checks_detail::trimBlanks(text).empty())
        throw FieldRefused(std::string(field), std::string(t.get("fieldRequired")));
}

inline void requireListedCurrency(const ui::Texts& t, std::string_view field, std::string_view symbol) {
    if (!isListedCurrency(symbol)) throw FieldRefused(std::string(field), std::string(t.get("fieldInvalidCurrency")));
}

}  // namespace sl::workspace
