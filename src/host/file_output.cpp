#include "host/file_output.hpp"

#include <glib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace sl::host {

std::expected<void, std::string> writeFileExactly(const std::filesystem::path& path, const void* data,
                                                  std::size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string err = std::strerror(errno);
            ::close(fd);
            return std::unexpected(err);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // close() is where a full disk on some file systems (NFS) reports itself.
    if (::close(fd) != 0) return std::unexpected(std::string(std::strerror(errno)));
    return {};
}

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool isExternalScheme(std::string_view url) {
    // Parsed, not prefix-matched: "  https:" or "javascript:…//https:" must
    // not pass, and a URL GLib cannot parse is refused.
    std::string s(url);
    GUri* uri = g_uri_parse(s.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return false;
    std::string scheme = lower(g_uri_get_scheme(uri));
    g_uri_unref(uri);
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

bool sameOrigin(std::string_view url, std::string_view origin) {
    std::string a(url), b(origin);
    GUri* ua = g_uri_parse(a.c_str(), G_URI_FLAGS_NONE, nullptr);
    GUri* ub = g_uri_parse(b.c_str(), G_URI_FLAGS_NONE, nullptr);
    bool same = false;
    if (ua && ub) {
        const char* ha = g_uri_get_host(ua);
        const char* hb = g_uri_get_host(ub);
        same = lower(g_uri_get_scheme(ua)) == lower(g_uri_get_scheme(ub)) && ha && hb &&
               lower(ha) == lower(hb) && g_uri_get_port(ua) == g_uri_get_port(ub);
    }
    if (ua) g_uri_unref(ua);
    if (ub) g_uri_unref(ub);
    return same;
}

FileFilter filterForName(std::string_view defaultName, bool pdf) {
    if (pdf) return {"PDF", "pdf"};
    auto dot = defaultName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == defaultName.size()) return {};
    std::string ext = lower(defaultName.substr(dot + 1));
    std::string label = ext;
    for (auto& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {label, ext};
}

}  // namespace sl::host
