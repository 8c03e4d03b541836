#include "store/text_fold.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace sl::store {

namespace {

// Length of the white-space sequence at the start of `s` (0 when none).
std::size_t spaceAt(std::string_view s) {
    if (s.empty()) return 0;
    switch (s.front()) {
        case ' ': case '\t': case '\n': case '\r': case '\v': case '\f': return 1;
        default: break;
    }
    if (s.size() >= 2 && s[0] == '\xC2' && s[1] == '\xA0') return 2;
    return 0;
}

std::size_t spaceBefore(std::string_view s) {
    if (s.empty()) return 0;
    switch (s.back()) {
        case ' ': case '\t': case '\n': case '\r': case '\v': case '\f': return 1;
        default: break;
    }
    if (s.size() >= 2 && s[s.size() - 2] == '\xC2' && s.back() == '\xA0') return 2;
    return 0;
}

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string_view trimView(std::string_view text) {
    while (std::size_t n = spaceAt(text)) text.remove_prefix(n);
    while (std::size_t n = spaceBefore(text)) text.remove_suffix(n);
    return text;
}

std::size_t codePointCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string lowerCase(std::string_view text) {
    if (isAscii(text)) {
        // The common case, and byte-identical to the Unicode mapping.
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace sl::store
