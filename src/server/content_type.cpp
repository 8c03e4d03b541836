#include "server/content_type.hpp"

#include <array>
#include <utility>

namespace sl::server {

namespace {

std::string_view extensionOf(std::string_view path) {
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool equalsLower(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kByExtension{{
    {"html", "text/html; charset=utf-8"},
    {"htm", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"json", "application/json"},
    {"csv", "text/csv; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"png", "image/png"},
    {"ico", "image/x-icon"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
}};

}  // namespace

std::string_view contentTypeFor(std::string_view path, std::string_view lead) {
    auto ext = extensionOf(path);
    if (!ext.empty()) {
        for (const auto& [e, type] : kByExtension)
            if (equalsLower(ext, e)) return type;
    }
    using namespace std::string_view_literals;
    if (lead.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (lead.starts_with("\0asm"sv)) return "application/wasm";
    if (lead.starts_with("wOF2"sv)) return "font/woff2";
    if (lead.starts_with("wOFF"sv)) return "font/woff";
    if (lead.starts_with("\0\x01\0\0"sv) || lead.starts_with("true"sv)) return "font/ttf";
    if (lead.starts_with("OTTO"sv)) return "font/otf";
    return "application/octet-stream";
}

}  // namespace sl::server
