#include "app/texts_source.hpp"

#include "i18n/texts.hpp"

namespace sl::app {

sl::workspace::LanguageSupport languageSupport() {
    sl::workspace::LanguageSupport support;
    for (const auto& lang : sl::i18n::completeLanguages()) support.languages.push_back({lang.code, lang.label});
    support.load = [](const std::string& code) { return sl::i18n::textsFor(code); };
    return support;
}

}  // namespace sl::app
