#include "reports/file_names.hpp"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace sl::reports {
namespace {

// Russian passports (ICAO Doc 9303, part 3, table for Cyrillic): the form in
// which a Russian client knows the Latin spelling of her name -- "я" is "ia",
// "х" "kh", "ц" "ts". ICU's own Cyrillic-Latin would give "Anastasiâ", which
// Latin-ASCII then cuts to "Anastasia". Letters this table does not name go
// on to Any-Latin.
constexpr const char16_t* kCyrillicIcao =
    u"А > A; а > a; Б > B; б > b; В > V; в > v; Г > G; г > g; Д > D; д > d; Е > E; е > e; Ё > E; ё > e; "
    u"Ж > Zh; ж > zh; З > Z; з > z; И > I; и > i; Й > I; й > i; К > K; к > k; Л > L; л > l; М > M; м > m; "
    u"Н > N; н > n; О > O; о > o; П > P; п > p; Р > R; р > r; С > S; с > s; Т > T; т > t; У > U; у > u; "
    u"Ф > F; ф > f; Х > Kh; х > kh; Ц > Ts; ц > ts; Ч > Ch; ч > ch; Ш > Sh; ш > sh; Щ > Shch; щ > shch; "
    u"Ъ > Ie; ъ > ie; Ы > Y; ы > y; Ь > ; ь > ; Э > E; э > e; Ю > Iu; ю > iu; Я > Ia; я > ia;";

struct Transliteration {
    std::unique_ptr<icu::Transliterator> cyrillic;
    std::unique_ptr<icu::Transliterator> latin;  // Any-Latin; Latin-ASCII
};

// Built once (Any-Latin loads many rule sets); an ICU transliterator is not
// safe for use from two threads at once, so its use is serialised.
std::mutex g_translitMutex;

Transliteration& transliteration() {
    static Transliteration t = [] {
        Transliteration out;
        UErrorCode status = U_ZERO_ERROR;
        UParseError parse;
        out.cyrillic.reset(icu::Transliterator::createFromRules(
            "sl-Cyrillic-ICAO", icu::UnicodeString(kCyrillicIcao), UTRANS_FORWARD, parse, status));
        if (U_FAILURE(status)) out.cyrillic.reset();
        status = U_ZERO_ERROR;
        out.latin.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status)) out.latin.reset();
        return out;
    }();
    return t;
}

}  // namespace

std::string asciiTransliteration(std::string_view text) {
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) return std::string(text);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    {
        std::lock_guard lock(g_translitMutex);
        auto& t = transliteration();
        if (t.cyrillic) t.cyrillic->transliterate(u);
        if (t.latin) t.latin->transliterate(u);
    }
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string fileNameStem(std::string_view original) {
    const std::string text = asciiTransliteration(original);
    std::string out;
    bool inRun = false;
    for (char c : text) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (keep) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += '_';
            inRun = true;
        }
    }
    const auto first = out.find_first_not_of('_');
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of('_');
    return out.substr(first, last - first + 1);
}

std::string reportFileName(std::string_view title) {
    const std::string stem = fileNameStem(title);
    return stem.empty() ? "Starledger_Chart.pdf" : "Starledger_" + stem + ".pdf";
}

std::string receiptFileName(std::string_view number, std::string_view clientName) {
    std::string joined(number);
    joined += '_';
    joined += clientName;
    const std::string stem = fileNameStem(joined);
    return stem.empty() ? "Receipt_Starledger.pdf" : "Receipt_" + stem + ".pdf";
}

}  // namespace sl::reports
