#include "i18n/plural_rules.hpp"

#include "i18n/languages.hpp"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <string>

namespace sl::i18n {

namespace {

// One rule set per language, built once; PluralRules::select is const and
// safe to call from several threads.
const std::array<std::unique_ptr<icu::PluralRules>, 13>& allRules() {
    static const auto rules = [] {
        std::array<std::unique_ptr<icu::PluralRules>, 13> out;
        for (const auto& l : allLanguages()) {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::PluralRules> r(
                icu::PluralRules::forLocale(icu::Locale::forLanguageTag(l.locale, status), status));
            if (U_SUCCESS(status)) out[static_cast<std::size_t>(l.id)] = std::move(r);
        }
        return out;
    }();
    return rules;
}

std::string_view categoryName(const icu::UnicodeString& keyword) {
    static constexpr std::string_view kNames[] = {"zero", "one", "two", "few", "many", "other"};
    std::string utf8;
    keyword.toUTF8String(utf8);
    for (std::string_view n : kNames)
        if (utf8 == n) return n;
    return "other";
}

}  // namespace

std::string_view pluralCategory(std::string_view code, double count) {
    const auto id = parseLanguageCode(code).value_or(LanguageCode::en);
    const auto& rules = allRules()[static_cast<std::size_t>(id)];
    if (!rules) return count == 1 ? "one" : "other";
    return categoryName(rules->select(count));
}

}  // namespace sl::i18n
