#include "i18n/texts.hpp"

#include "i18n/generated_tables.hpp"

#include <array>
#include <mutex>

namespace sl::i18n {

Texts::Texts(std::string code, std::shared_ptr<const TextTable> table)
    : m_code(std::move(code)), m_table(std::move(table)) {}

std::string_view Texts::lookupText(std::string_view key) const {
    auto it = m_table->find(key);
    return it == m_table->end() ? key : std::string_view(it->second);
}

namespace {

const generated::Table* generatedTable(std::string_view code) {
    for (std::size_t i = 0; i < generated::kTableCount; ++i)
        if (code == generated::kTables[i].code) return &generated::kTables[i];
    return nullptr;
}

TextTable toMap(const generated::Table& t) {
    TextTable map;
    for (std::size_t i = 0; i < t.count; ++i) map.emplace(t.entries[i].key, t.entries[i].text);
    return map;
}

// Built once on first use: one Texts per language, English under every code
// that has no table of its own.
const std::array<Texts, 13>& allTexts() {
    static const std::array<Texts, 13> texts = [] {
        const generated::Table* en = generatedTable("en");
        auto english = std::make_shared<const TextTable>(en ? toMap(*en) : TextTable{});
        std::array<std::shared_ptr<const TextTable>, 13> tables;
        auto langs = allLanguages();
        for (std::size_t i = 0; i < langs.size(); ++i) {
            const generated::Table* own = generatedTable(langs[i].code);
            if (!own || langs[i].id == LanguageCode::en) {
                tables[i] = english;
                continue;
            }
            TextTable merged = *english;
            for (std::size_t k = 0; k < own->count; ++k) merged[own->entries[k].key] = own->entries[k].text;
            tables[i] = std::make_shared<const TextTable>(std::move(merged));
        }
        auto make = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<Texts, 13>{Texts(langs[I].code, tables[I])...};
        };
        return make(std::make_index_sequence<13>{});
    }();
    return texts;
}

}  // namespace

const Texts& textsFor(std::string_view code) {
    auto id = parseLanguageCode(code);
    const auto& all = allTexts();
    if (!id || !generatedTable(code)) return all[static_cast<std::size_t>(LanguageCode::en)];
    return all[static_cast<std::size_t>(*id)];
}

std::vector<Language> completeLanguages() {
    // The build refuses a table that lacks a key, so every table compiled in
    // is complete.
    std::vector<Language> out;
    for (const auto& l : allLanguages())
        if (generatedTable(l.code)) out.push_back(l);
    return out;
}

}  // namespace sl::i18n
