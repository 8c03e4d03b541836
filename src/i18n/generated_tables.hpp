#pragma once
// The language tables as compiled in by tools/i18n_check from data/i18n.
#include <cstddef>

namespace sl::i18n::generated {

struct Entry {
    const char* key;
    const char* text;
};

struct Table {
    const char* code;
    const Entry* entries;
    std::size_t count;
};

extern const Table kTables[];
extern const std::size_t kTableCount;

}  // namespace sl::i18n::generated
