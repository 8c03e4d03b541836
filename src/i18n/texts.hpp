#pragma once
// The language tables: for each language a map from a text key
// ("sessionNotesHistory") to its text. The tables come from
// data/i18n/<code>.json and are compiled into the program; the build checks
// that every table has every key of the English table and keeps each
// {placeholder} of the English text.
#include "i18n/languages.hpp"
#include "i18n/plural_rules.hpp"
#include "ui/texts.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sl::i18n {

using TextTable = std::map<std::string, std::string, std::less<>>;

// One language's table. Cheap to copy (the table is shared and immutable).
class Texts {
public:
    Texts(std::string code, std::shared_ptr<const TextTable> table);

    const std::string& code() const { return m_code; }

    // The text of `key`. A key this language lacks shows the English text; a
    // key English lacks as well shows the key itself, so a forgotten key is
    // visible on screen rather than an empty label.
    std::string_view lookupText(std::string_view key) const;

    // Every key with its text (English filled in where this language has none).
    const std::shared_ptr<const TextTable>& table() const { return m_table; }

    // Views take their texts as sl::ui::Texts.
    operator sl::ui::Texts() const { return sl::ui::Texts(m_code, m_table, &pluralCategory); }

private:
    std::string m_code;
    std::shared_ptr<const TextTable> m_table;
};

// The table of a language code; any code without a table gets English.
const Texts& textsFor(std::string_view code);

inline std::string_view lookupText(const Texts& texts, std::string_view key) { return texts.lookupText(key); }

// The languages the program carries a complete table for, in menu order: the
// language menu offers exactly these.
std::vector<Language> completeLanguages();

}  // namespace sl::i18n
