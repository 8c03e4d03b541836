#pragma once
// The e-mail sets of the languages other than English, compiled in from
// data/outreach/<code>.json (checked at build time by
// tools/outreach_sets/embed_sets.py) and read once on first use.
#include <string_view>
#include <vector>

namespace sl::outreach {

struct EmbeddedSet {
    std::string_view code;  // "tr", "de", …
    std::string_view json;  // {"templates": [...14], "offers": [...8]}
};

const std::vector<EmbeddedSet>& embeddedTemplateSets();

}  // namespace sl::outreach
