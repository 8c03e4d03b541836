#pragma once
// White space as the page's trim() and "\\s" see it: the ASCII blanks plus the
// Unicode space separators, line separators and the byte-order mark.
#include <cstddef>
#include <string_view>

namespace sl::billing {

// Byte length of the white-space character starting at text[i] (UTF-8), 0
// when there is none.
std::size_t whiteSpaceAt(std::string_view text, std::size_t i);

// The text without white space at either end.
std::string_view trimText(std::string_view text);

}  // namespace sl::billing
