#include "billing/text.hpp"

namespace sl::billing {

std::size_t whiteSpaceAt(std::string_view t, std::size_t i) {
    if (i >= t.size()) return 0;
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    auto byte = [&](std::size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0; };
    if (c == 0xC2 && byte(1) == 0xA0) return 2;                    // U+00A0
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && byte(1) == 0x80) {
        unsigned char d = byte(2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000–200A, 2028, 2029, 202F
    }
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    if (c == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return 3;  // U+FEFF
    return 0;
}

namespace {

// Length of a white-space character that ends exactly at t[end-1].
std::size_t spaceBefore(std::string_view t, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (whiteSpaceAt(t, end - len) == len) return len;
    return 0;
}

}  // namespace

std::string_view trimText(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e) {
        std::size_t n = whiteSpaceAt(text, b);
        if (!n) break;
        b += n;
    }
    while (e > b) {
        std::size_t n = spaceBefore(text.substr(0, e), e);
        if (!n) break;
        e -= n;
    }
    return text.substr(b, e - b);
}

}  // namespace sl::billing
