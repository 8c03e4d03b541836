#include "app/texts_source.hpp"

#if defined(SL_HAVE_I18N)
#include "i18n/texts.hpp"
#endif

namespace sl::app {

sl::workspace::LanguageSupport languageSupport() {
    sl::workspace::LanguageSupport support;
#if defined(SL_HAVE_I18N)
    for (const auto& lang : sl::i18n::completeLanguages()) support.languages.push_back({lang.code, lang.label});
    support.load = [](const std::string& code) { return sl::i18n::textsFor(code); };
#else
    support.languages.push_back({"en", "English 🇺🇸"});
    support.load = [](const std::string& code) { return sl::ui::Texts(code, std::make_shared<sl::ui::TextTable>()); };
#endif
    return support;
}

}  // namespace sl::app
