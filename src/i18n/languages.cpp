#include "i18n/languages.hpp"

#include <array>

namespace sl::i18n {

namespace {

constexpr std::array<Language, 13> kLanguages{{
    {LanguageCode::en, "en", "English 🇺🇸", "en-US", "English"},
    {LanguageCode::tr, "tr", "Türkçe 🇹🇷", "tr-TR", "Turkish"},
    {LanguageCode::de, "de", "Deutsch 🇩🇪", "de-DE", "German"},
    {LanguageCode::es, "es", "Español 🇪🇸", "es-ES", "Spanish"},
    {LanguageCode::fr, "fr", "Français 🇫🇷", "fr-FR", "French"},
    {LanguageCode::pt, "pt", "Português 🇧🇷", "pt-BR", "Brazilian Portuguese"},
    {LanguageCode::ru, "ru", "Русский 🇷🇺", "ru-RU", "Russian"},
    {LanguageCode::th, "th", "ไทย 🇹🇭", "th-TH", "Thai"},
    {LanguageCode::zh, "zh", "中文 🇨🇳", "zh-CN", "Simplified Chinese"},
    {LanguageCode::hi, "hi", "हिन्दी 🇮🇳", "hi-IN", "Hindi"},
    {LanguageCode::ja, "ja", "日本語 🇯🇵", "ja-JP", "Japanese"},
    {LanguageCode::it, "it", "Italiano 🇮🇹", "it-IT", "Italian"},
    {LanguageCode::id, "id", "Bahasa Indonesia 🇮🇩", "id-ID", "Indonesian"},
}};

}  // namespace

std::span<const Language> allLanguages() { return kLanguages; }

std::optional<LanguageCode> parseLanguageCode(std::string_view code) {
    for (const auto& l : kLanguages)
        if (code == l.code) return l.id;
    return std::nullopt;
}

const Language& language(LanguageCode id) { return kLanguages[static_cast<std::size_t>(id)]; }

std::string_view localeOf(std::string_view code) {
    auto id = parseLanguageCode(code);
    return language(id.value_or(LanguageCode::en)).locale;
}

std::string_view aiLanguageName(std::string_view code) {
    auto id = parseLanguageCode(code);
    return language(id.value_or(LanguageCode::en)).aiName;
}

}  // namespace sl::i18n
