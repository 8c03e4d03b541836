#pragma once
// Locale-aware text comparison with numeric ordering of digit runs
// ("Client 2" before "Client 10"), as the interface sorts texts.
#include <memory>
#include <string_view>

namespace sl::i18n {

class Collator {
public:
    // The collation of the language `code`'s locale (English for an unknown code).
    // Copies share one ICU collator (std::sort copies its comparator).
    explicit Collator(std::string_view code);

    // <0, 0, >0 like strcmp; texts are UTF-8. Safe to call from several
    // threads at once.
    int compare(std::string_view a, std::string_view b) const;
    bool operator()(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }

    // The binary sort key of a text: comparing two keys bytewise (memcmp, or
    // std::string's <) orders them as compare() would. Cheaper when one text
    // takes part in many comparisons (sorting thousands of rows).
    std::string sortKey(std::string_view text) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> m_impl;
};

}  // namespace sl::i18n
