#pragma once
// The native commands when no desktop window hosts the page (browser mode):
// a save becomes a download the page fetches once from /download/<id>, and a
// link opens in a new browser window. Both reach the page as events of the
// response to the action that called them.
#include "ui/native_services.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace sl::server {

struct Download {
    std::string fileName;
    std::string contentType;
    std::string bytes;
};

class BrowserServices final : public ui::NativeServices {
public:
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>& bytes,
                                             const std::string& defaultName) override;
    std::expected<bool, std::string> saveText(const std::string& content, const std::string& defaultName) override;
    std::expected<void, std::string> openExternal(const std::string& url) override;

    // Hands out a stashed download once; unknown or already fetched ids give
    // nothing. Downloads not fetched within ten minutes are dropped.
    std::optional<Download> take(const std::string& id);

private:
    std::expected<bool, std::string> stash(Download d);
    std::mutex m_mutex;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, Download>> m_downloads;
};

// Whether a URL may be handed to the system / a new window: http, https,
// mailto and tel only (compared without regard to case).
bool externalSchemeAllowed(std::string_view url);

// "attachment; filename=\"…\"; filename*=UTF-8''…" with the name made safe
// for a header (no quotes, control characters or path separators).
std::string contentDisposition(std::string_view fileName);

}  // namespace sl::server
