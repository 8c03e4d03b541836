#pragma once
// Word wrap by an average glyph width (0.52 em), as the page design measures.
#include <string>
#include <string_view>
#include <vector>

namespace sl::reports {

// Capacity in characters (code points) = max(8, floor(width / (0.52 x
// fontSize))). Splits at runs of white space; a word joins the line while
// line + " " + word stays within the capacity; a longer word stands alone,
// unbroken. An empty or blank text gives no lines.
std::vector<std::string> wrapLines(std::string_view text, double fontSize, double width);

// Code points of UTF-8 text (continuation bytes are not counted).
std::size_t codePointCount(std::string_view text);

}  // namespace sl::reports
