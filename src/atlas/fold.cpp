#include "atlas/atlas.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace sl::atlas {
namespace {

void appendUtf8(std::string& out, UChar32 c) {
    char buf[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, c, error);
    if (!error) out.append(buf, static_cast<std::size_t>(n));
}

// Letters that keep their identity under decomposition but that a user
// typing on another keyboard spells with plain Latin letters.
const char* spelledOut(UChar32 c) {
    switch (c) {
        case 0x00DF: return "ss";  // ß
        case 0x00E6: return "ae";  // æ
        case 0x0153: return "oe";  // œ
        case 0x00F8: return "o";   // ø
        case 0x0142: return "l";   // ł
        case 0x0111: return "d";   // đ
        case 0x00F0: return "d";   // ð
        case 0x00FE: return "th";  // þ
        case 0x0131: return "i";   // dotless ı
        case 0x0127: return "h";   // ħ
        default: return nullptr;
    }
}

}  // namespace

std::string foldForSearch(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    auto emit = [&](std::string_view piece) {
        if (pendingSpace && !out.empty()) out.push_back(' ');
        pendingSpace = false;
        out.append(piece);
    };

    bool ascii = true;
    for (unsigned char c : text)
        if (c >= 0x80) { ascii = false; break; }
    if (ascii) {
        for (char c : text) {
            if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) emit(std::string_view(&c, 1));
            else if (c >= 'A' && c <= 'Z') {
                const char l = static_cast<char>(c - 'A' + 'a');
                emit(std::string_view(&l, 1));
            } else pendingSpace = true;
        }
        return out;
    }

    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfkd->normalize(source, status) : source;
    if (U_FAILURE(status)) decomposed = source;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        const int8_t type = u_charType(c);
        if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK) continue;
        if (!u_isalnum(c)) {
            pendingSpace = true;
            continue;
        }
        const UChar32 lower = u_tolower(c);
        if (const char* spelled = spelledOut(lower)) {
            emit(spelled);
            continue;
        }
        std::string piece;
        appendUtf8(piece, lower);
        emit(piece);
    }
    return out;
}

std::string countryName(std::string_view countryCode, std::string_view language) {
    const std::string code(countryCode);
    icu::Locale region("", code.c_str());
    icu::Locale display(std::string(language).c_str());
    icu::UnicodeString name;
    region.getDisplayCountry(display, name);
    std::string out;
    name.toUTF8String(out);
    // ICU hands the code back for a region it has no name for.
    return out.empty() ? code : out;
}

}  // namespace sl::atlas
