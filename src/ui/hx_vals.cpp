#include "ui/hx_vals.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <vector>

namespace sl::ui {

namespace {

// Text that JSON carries as is: printable ASCII without quote or backslash.
bool plainJson(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

void appendString(std::string& out, std::string_view s) {
    if (plainJson(s)) {
        out += '"';
        out += s;
        out += '"';
    } else {
        // UTF-8, control characters and quotes: JSON's own escaping (an
        // invalid sequence becomes U+FFFD rather than ending the page).
        out += nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace

std::string hxVals(std::initializer_list<HxVal> fields) {
    // A handful of fields: sort a small copy (keys in std::map order, as a
    // JSON object library writes them).
    std::vector<HxVal> sorted(fields);
    std::stable_sort(sorted.begin(), sorted.end(), [](const HxVal& a, const HxVal& b) { return a.first < b.first; });
    std::string out;
    out.reserve(16 * sorted.size() + 2);
    out += '{';
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // A repeated key: the first one counts, as in a JSON object built from a list.
        if (i > 0 && sorted[i].first == sorted[i - 1].first) continue;
        if (out.size() > 1) out += ',';
        appendString(out, sorted[i].first);
        out += ':';
        appendString(out, sorted[i].second);
    }
    out += '}';
    return out;
}

}  // namespace sl::ui
