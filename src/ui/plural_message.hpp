#pragma once
// Counted texts of the language tables, written in ICU MessageFormat's
// plural syntax:
//
//   "{n, plural, one {# day ago} other {# days ago}}"
//   "Осталось {n, plural, one {# сессия} few {# сессии} many {# сессий} other {# сессии}}"
//
// A branch is chosen by an exact "=N" selector first, then by the count's
// CLDR plural category in the text's language ("one", "few", "many", "other",
// …; the category comes from ICU's PluralRules through the i18n library), and
// "other" when the language's category has no branch. "#" in a branch stands
// for the count as the caller wrote it, so a caller that formats or marks the
// number (bold figures) keeps doing so. {name} outside and inside branches is
// filled as in every other text. Apostrophes follow ICU's default
// (DOUBLE_OPTIONAL) mode: "''" is one apostrophe, and an apostrophe quotes only
// when it stands right before a syntax character ("{", "}", "#" in a branch);
// everywhere else it is literal, as in "you've" or "l'heure".
//
// This file is plain C++ (no ICU) so that the build-time table check can use
// the very same reading; the check also formats every counted text with ICU's
// own MessageFormat and refuses the table when the two disagree.
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sl::ui {

// The CLDR plural category ("one", "other" …) of a count in a language
// ("en", "ru" …). The returned view must outlive the call (static texts).
using PluralCategoryFn = std::string_view (*)(std::string_view languageCode, double count);

// English's rule (1 → "one", everything else → "other"): what a text table
// without a language's rules uses.
std::string_view englishPluralCategory(std::string_view languageCode, double count);

// True when the text holds a plural argument ("{n, plural, …}").
bool hasPluralArgument(std::string_view text);

using MessageValues = std::vector<std::pair<std::string, std::string>>;
using MessageCounts = std::vector<std::pair<std::string, double>>;

// The text with its arguments filled. `values` give what {name} and "#" show;
// `counts` give the numbers the plural branches are chosen by, and an
// argument without a count is counted by its value read as a number (a value
// that is no number counts as "other"). Unknown {name}s stay as written. A
// text that does not parse is returned unchanged (the table check keeps such
// a text from being built in).
std::string formatMessage(std::string_view text, const MessageValues& values, const MessageCounts& counts,
                          std::string_view languageCode, PluralCategoryFn category);

// What the table check needs to know about a text.
struct PluralArgument {
    std::string name;
    std::vector<std::string> keywords;  // "one", "other" … in text order
    std::vector<std::string> exact;     // "=0" … in text order
};
struct MessageShape {
    std::vector<std::string> simple;  // names of {name} arguments (inside branches too)
    std::vector<PluralArgument> plurals;
};
std::expected<MessageShape, std::string> parseMessageShape(std::string_view text);

}  // namespace sl::ui
