#include "wheel/svg_text.hpp"

#include <charconv>
#include <cmath>

namespace sl::wheel {

void appendNumber(std::string& out, double v) {
    if (v == 0.0 || !std::isfinite(v)) v = 0.0;  // no "-0", no "inf"/"nan" in markup
    // Fixed notation without a precision is the shortest round-trip form
    // (the way a script engine prints a number in its usual range); the
    // largest finite double needs 309 digits.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, res.ptr);
}

std::string formatNumber(double v) {
    std::string s;
    appendNumber(s, v);
    return s;
}

namespace {

// The length of the well-formed UTF-8 sequence starting at text[i], or 0.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > text.size()) return 0;
    for (std::size_t k = 1; k < len; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    const auto c1 = static_cast<unsigned char>(text[i + 1]);
    if (len == 2 && b < 0xC2) return 0;                                   // overlong
    if (len == 3 && ((b == 0xE0 && c1 < 0xA0) || (b == 0xED && c1 >= 0xA0))) return 0;  // overlong, surrogate
    if (len == 4 && (b > 0xF4 || (b == 0xF0 && c1 < 0x90) || (b == 0xF4 && c1 >= 0x90))) return 0;
    return len;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

void appendEscaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&#39;"; break;
                default:
                    // XML holds no other C0 control character (ESC, BEL …):
                    // dropped, so a pasted one never stops the page.
                    if (b >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
            }
            ++i;
            continue;
        }
        const std::size_t len = sequenceLength(text, i);
        if (len == 0) {
            out += kReplacement;  // not UTF-8
            ++i;
            continue;
        }
        const std::string_view seq = text.substr(i, len);
        // U+FFFE and U+FFFF are no characters in XML either.
        if (seq == "\xEF\xBF\xBE" || seq == "\xEF\xBF\xBF") out += kReplacement;
        else out += seq;
        i += len;
    }
}

std::string escapeText(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    appendEscaped(s, text);
    return s;
}

}  // namespace sl::wheel
