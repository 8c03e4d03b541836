#include "host/file_output.hpp"

#include <glib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

namespace sl::host {

namespace {

std::expected<void, std::string> writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t left = size;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string(std::strerror(errno)));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, std::string> writeInPlace(const std::filesystem::path& path, const void* data, std::size_t size) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    auto written = writeAll(fd, data, size);
    if (!written) {
        ::close(fd);
        return written;
    }
    if (::close(fd) != 0) return std::unexpected(std::string(std::strerror(errno)));
    return {};
}

}  // namespace

std::expected<void, std::string> writeFileExactly(const std::filesystem::path& path, const void* data,
                                                  std::size_t size) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Through a symbolic link to the file it names, as an in-place write would.
    fs::path target = fs::is_symlink(path, ec) ? fs::weakly_canonical(path, ec) : path;
    if (ec) target = path;
    // A file the user may not write keeps its refusal (a rename would
    // otherwise replace a read-only file in a writable folder).
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0)
        return std::unexpected(std::string(std::strerror(errno)));

    // Something that is not a plain file (a device, a pipe) is written in
    // place: replacing it by rename would put a file where it was.
    const auto kind = fs::status(target, ec).type();
    if (!ec && kind != fs::file_type::regular && kind != fs::file_type::not_found &&
        kind != fs::file_type::directory)
        return writeInPlace(target, data, size);

    // The bytes go to a hidden file beside the target and replace it by
    // rename only when all of them are on disk: a full disk, a lost drive or
    // a refused folder never leaves a truncated document under the chosen
    // name, nor an old one half overwritten.
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string partName = "." + target.filename().string() + ".part-";
    static const char kHex[] = "0123456789abcdef";
    std::random_device random;
    int fd = -1;
    fs::path part;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        std::string name = partName;
        const unsigned r = random();
        for (int i = 0; i < 8; ++i) name += kHex[(r >> (i * 4)) & 0xF];
        part = dir / name;
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
    }
    if (fd < 0) return std::unexpected(std::string(std::strerror(EEXIST)));

    auto fail = [&](std::string error) {
        if (fd >= 0) ::close(fd);
        ::unlink(part.c_str());
        return std::unexpected(std::move(error));
    };
    if (auto written = writeAll(fd, data, size); !written) return fail(written.error());
    if (::fsync(fd) != 0) return fail(std::strerror(errno));
    // close() is where a full disk on some file systems (NFS) reports itself.
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(std::strerror(errno));
    if (::rename(part.c_str(), target.c_str()) != 0) return fail(std::strerror(errno));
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
