#pragma once
// Reading the whole-number fields of the journal forms (fee, price, number of
// sessions). Money is a whole number in the unit of its currency, so a typed
// decimal part is dropped, never rounded: "99.90" is 99.
#include <cstdint>
#include <optional>
#include <string_view>

namespace sl::money {

// The leading whole number of a text, read the way a number field's text is
// read in the page: leading white space skipped, an optional sign, then the
// decimal digits up to the first other character. Nothing when no digit
// follows. A number too long for 64 bits saturates; it never wraps round to a
// different amount (the database then rejects it as out of range).
std::optional<std::int64_t> leadingWholeNumber(std::string_view text);

// A session fee or package price: the leading whole number, 0 when the text
// has none ("abc", "", ".5").
std::int64_t parseAmount(std::string_view text);

}  // namespace sl::money
