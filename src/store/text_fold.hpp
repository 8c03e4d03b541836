#pragma once
// Text helpers for record fields typed by the astrologer: trimming and the
// locale-independent Unicode lower-case used for case-insensitive matching
// (tags, list search, country names). "İSTANBUL", "Şule" and "ÉCOLE" fold the
// way a browser's toLowerCase folds them, not byte by byte.
#include <string>
#include <string_view>

namespace sl::store {

// Without leading and trailing white space (space, tab, CR, LF, VT, FF and
// the no-break space U+00A0).
std::string_view trimView(std::string_view text);
inline std::string trimmed(std::string_view text) { return std::string(trimView(text)); }

// Characters (code points) of UTF-8 text; continuation bytes not counted.
std::size_t codePointCount(std::string_view text);

// Full Unicode lower-case mapping (root locale), UTF-8 in and out. Invalid
// UTF-8 sequences are replaced by U+FFFD.
std::string lowerCase(std::string_view text);

}  // namespace sl::store
