#pragma once
// The thirteen interface languages in menu order, with the locale that formats
// their dates and compares their texts, and the language name handed to the
// generative-text service.
#include <optional>
#include <span>
#include <string_view>

namespace sl::i18n {

enum class LanguageCode { en, tr, de, es, fr, pt, ru, th, zh, hi, ja, it, id };

struct Language {
    LanguageCode id;
    const char* code;    // "en"
    const char* label;   // menu label, "English 🇺🇸"
    const char* locale;  // BCP 47 locale of dates and collation, "en-US"
    const char* aiName;  // language name for the generative-text service, "English"
};

// All thirteen, menu order.
std::span<const Language> allLanguages();

// nullopt when `code` is not one of the thirteen (exact, lower case).
std::optional<LanguageCode> parseLanguageCode(std::string_view code);

const Language& language(LanguageCode id);

// The locale of a code; any other code gets English's "en-US".
std::string_view localeOf(std::string_view code);

// The service language name of a code; any other code gets "English".
std::string_view aiLanguageName(std::string_view code);

}  // namespace sl::i18n
