#pragma once
// The CLDR plural categories of the thirteen languages, from ICU's
// PluralRules: English one/other, Russian one/few/many/other, Japanese other
// only … Counted texts of the tables choose their branch by these
// (ui/plural_message.hpp).
#include <string_view>

namespace sl::i18n {

// "zero", "one", "two", "few", "many" or "other" for a count in the language
// of `code` (its locale of languages.hpp: Brazilian Portuguese for "pt");
// any other code gets English's rules.
std::string_view pluralCategory(std::string_view code, double count);

}  // namespace sl::i18n
