#pragma once
// The hx-vals attribute value: a JSON object of text fields that htmx sends
// with the request ({"id":"…","run":"natal"}). Keys come out in sorted order
// and values JSON-escaped, so the markup is the same whoever builds it.
//
//   h.open("button", {{"hx-post", "/act/client/open"}, {"hx-vals", ui::hxVals({{"id", id}})}});
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace sl::ui {

using HxVal = std::pair<std::string_view, std::string_view>;

std::string hxVals(std::initializer_list<HxVal> fields);
inline std::string hxVals(std::string_view key, std::string_view value) { return hxVals({{key, value}}); }

}  // namespace sl::ui
