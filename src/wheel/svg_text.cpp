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

void appendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
}

std::string escapeText(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    appendEscaped(s, text);
    return s;
}

}  // namespace sl::wheel
