#include "server/browser_services.hpp"

#include "server/security.hpp"
#include "ui/page_events.hpp"

#include <cctype>

namespace sl::server {

bool externalSchemeAllowed(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme;
    for (char c : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

std::string contentDisposition(std::string_view fileName) {
    std::string ascii, encoded;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : fileName) {
        bool unsafe = c < 0x20 || c == 0x7f || c == '"' || c == '\\' || c == '/' || c == ';';
        if (unsafe) continue;
        ascii += c < 0x80 ? static_cast<char>(c) : '_';
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    if (ascii.empty()) ascii = encoded = "download";
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" + encoded;
}

std::expected<bool, std::string> BrowserServices::stash(Download d) {
    std::string id = randomToken().substr(0, 32);
    {
        std::lock_guard lock(m_mutex);
        auto now = std::chrono::steady_clock::now();
        std::erase_if(m_downloads, [&](auto& e) { return now - e.second.first > std::chrono::minutes(10); });
        m_downloads[id] = {now, std::move(d)};
    }
    auto* events = ui::currentPageEvents();
    if (!events) return std::unexpected(std::string("no page to hand the download to"));
    events->download("/download/" + id);
    return true;
}

std::expected<bool, std::string> BrowserServices::savePdf(const std::vector<std::uint8_t>& bytes,
                                                          const std::string& defaultName) {
    return stash({defaultName, "application/pdf", std::string(bytes.begin(), bytes.end())});
}

std::expected<bool, std::string> BrowserServices::saveText(const std::string& content, const std::string& defaultName) {
    // The text's UTF-8 bytes as given (a leading U+FEFF stays EF BB BF).
    std::string type = defaultName.ends_with(".csv")    ? "text/csv; charset=utf-8"
                       : defaultName.ends_with(".json") ? "application/json"
                                                        : "text/plain; charset=utf-8";
    return stash({defaultName, type, content});
}

std::expected<void, std::string> BrowserServices::openExternal(const std::string& url) {
    if (!externalSchemeAllowed(url)) return std::unexpected(std::string("refused to open a URL of this scheme"));
    auto* events = ui::currentPageEvents();
    if (!events) return std::unexpected(std::string("no page to open the link in"));
    events->openWindow(url);
    return {};
}

std::optional<Download> BrowserServices::take(const std::string& id) {
    std::lock_guard lock(m_mutex);
    auto it = m_downloads.find(id);
    if (it == m_downloads.end()) return std::nullopt;
    Download d = std::move(it->second.second);
    m_downloads.erase(it);
    return d;
}

}  // namespace sl::server
