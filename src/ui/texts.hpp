#pragma once
// The interface texts of the current language, as views receive them.
//
// A Texts value is cheap to copy (it shares the table). A key missing from
// the table shows as the key itself, so a forgotten key is visible on screen
// instead of an empty label (the build-time check of the tables keeps that
// from shipping).
#include "ui/plural_message.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sl::ui {

using TextTable = std::map<std::string, std::string, std::less<>>;

class Texts {
public:
    Texts() : m_table(std::make_shared<TextTable>()) {}
    // `plural` gives the language's plural categories for counted texts
    // (the i18n library hands ICU's); without it English's rule applies.
    Texts(std::string code, std::shared_ptr<const TextTable> table, PluralCategoryFn plural = nullptr)
        : m_code(std::move(code)), m_table(std::move(table)), m_plural(plural) {}

    // The language code ("en", "tr" …).
    const std::string& code() const { return m_code; }

    std::string_view get(std::string_view key) const {
        auto it = m_table->find(key);
        return it == m_table->end() ? key : std::string_view(it->second);
    }

    // The text of `key` with its {placeholders} filled: each replaced at its
    // first occurrence only, in the order given; unknown ones stay as they are.
    // A counted text ("{n, plural, one {# day} other {# days}}") chooses its
    // branch by the value read as a number, in this language's plural rules
    // (ui/plural_message.hpp).
    std::string fill(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values) const;

    // As fill, with the numbers that choose the plural branches given apart
    // from what the text shows: {{"n", "\x01"}} as a marker the view replaces
    // by a bold figure, counted by {{"n", 3}}.
    std::string fillCounted(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values,
                            const MessageCounts& counts) const;

    // The plural category of a count in this language ("one", "few" …).
    std::string_view pluralCategory(double count) const {
        return (m_plural ? m_plural : englishPluralCategory)(m_code, count);
    }

    // True when the interface language is Turkish: the handful of texts that
    // exist only in English and Turkish choose by this.
    bool turkish() const { return m_code == "tr"; }

private:
    std::string m_code = "en";
    std::shared_ptr<const TextTable> m_table;
    PluralCategoryFn m_plural = nullptr;
};

}  // namespace sl::ui
