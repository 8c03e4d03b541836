#include "i18n/number_format.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

namespace sl::i18n {

namespace {

using Formatter = icu::number::LocalizedNumberFormatter;

// One formatter per (locale, decimals). LocalizedNumberFormatter is immutable
// and ICU documents its format calls as safe from several threads at once.
const Formatter& formatterFor(std::string_view locale, int maxFractionDigits) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, std::unique_ptr<Formatter>, std::less<>> cache;
    std::lock_guard lock(mutex);
    auto key = std::make_pair(std::string(locale), maxFractionDigits);
    auto it = cache.find(key);
    if (it == cache.end()) {
        auto f = std::make_unique<Formatter>(
            icu::number::NumberFormatter::with()
                .grouping(UNUM_GROUPING_AUTO)
                .precision(icu::number::Precision::maxFraction(maxFractionDigits))
                .roundingMode(UNUM_ROUND_HALFEVEN)
                .locale(icu::Locale(key.first.c_str())));
        it = cache.emplace(std::move(key), std::move(f)).first;
    }
    return *it->second;
}

std::string toUtf8(const icu::number::FormattedNumber& formatted, UErrorCode& status) {
    icu::UnicodeString text = formatted.toString(status);
    std::string out;
    if (U_SUCCESS(status)) text.toUTF8String(out);
    return out;
}

bool isSet(const char* v) { return v != nullptr && *v != '\0'; }

}  // namespace

std::string icuLocaleOfPosixName(std::string_view name) {
    // Drop the code set (".UTF-8") and the modifier ("@euro").
    auto cut = name.find_first_of(".@");
    std::string_view base = name.substr(0, cut);
    if (base.empty() || base == "C" || base == "POSIX") return "en_US";
    return std::string(base);
}

std::string numberLocaleFromVariables(const char* lcAll, const char* lcNumeric, const char* lang) {
    for (const char* v : {lcAll, lcNumeric, lang})
        if (isSet(v)) return icuLocaleOfPosixName(v);
    return "en_US";
}

std::string systemNumberLocale() {
    return numberLocaleFromVariables(std::getenv("LC_ALL"), std::getenv("LC_NUMERIC"), std::getenv("LANG"));
}

std::string formatInteger(std::int64_t value) { return formatInteger(value, systemNumberLocale()); }

std::string formatInteger(std::int64_t value, std::string_view locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto out = toUtf8(formatterFor(locale, 0).formatInt(value, status), status);
    return U_SUCCESS(status) ? out : std::to_string(value);
}

std::string formatDecimal(double value, int maxFractionDigits) {
    return formatDecimal(value, maxFractionDigits, systemNumberLocale());
}

std::string formatDecimal(double value, int maxFractionDigits, std::string_view locale) {
    if (!std::isfinite(value)) return "0";
    if (value == 0) value = 0;  // never "-0"
    if (maxFractionDigits < 0) maxFractionDigits = 0;
    if (maxFractionDigits > 6) maxFractionDigits = 6;
    UErrorCode status = U_ZERO_ERROR;
    auto out = toUtf8(formatterFor(locale, maxFractionDigits).formatDouble(value, status), status);
    return U_SUCCESS(status) ? out : std::to_string(value);
}

}  // namespace sl::i18n
