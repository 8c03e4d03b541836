#pragma once
// Text pieces of generated SVG: numbers in shortest form and escaped text.
#include <string>
#include <string_view>

namespace sl::wheel {

// Shortest decimal that reads back as the same double, never in exponent
// form and without trailing zeros: 310 -> "310", 174.5 -> "174.5". Negative
// zero prints as "0".
std::string formatNumber(double v);
void appendNumber(std::string& out, double v);

// Escapes &, <, > and both quote characters, so the result is safe both as
// element text and inside a double- or single-quoted attribute value. What
// XML cannot hold at all is left out or replaced, so no typed text can make
// the page unreadable: C0 control characters other than tab and line breaks
// are dropped; bytes that are not UTF-8, U+FFFE and U+FFFF become U+FFFD.
std::string escapeText(std::string_view text);
void appendEscaped(std::string& out, std::string_view text);

}  // namespace sl::wheel
