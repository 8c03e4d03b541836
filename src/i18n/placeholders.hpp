#pragma once
// Filling {placeholders} in interface texts.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace sl::i18n {

using Placeholder = std::pair<std::string_view, std::string>;

// Replaces "{name}" by its value for each pair in the order given, one after
// the other, only at the first occurrence of each; a placeholder that is not
// given stays in the text as it is. Names are given without braces:
//   fillPlaceholders("{n} of {total} left", {{"n", "2"}, {"total", "5"}})
//   == "2 of 5 left"
// Because the pairs are applied in turn, a value inserted earlier is part of
// the text that later pairs search (this is how every caller's texts have
// always been filled).
std::string fillPlaceholders(std::string text, std::span<const Placeholder> values);
std::string fillPlaceholders(std::string text, std::initializer_list<Placeholder> values);

}  // namespace sl::i18n
