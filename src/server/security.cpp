/*
 * Holds the stateless checks of a loopback web server: making a token, comparing it, matching Host
 * and Origin, and picking one cookie out of its header. The calls share no data, so they may run
 * on several threads at once. Host and Origin are compared as whole strings, so a missing port or
 * trailing text is enough to fail.
 */
#include "server/security.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace sl::server {

std::string randomToken() {
    std::array<unsigned char, 32> bytes{};
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from what it has. Other failures throw, so no partly filled token is returned.
    while (got < bytes.size()) {
        ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("getrandom failed");
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // The length of our token is public (64); only the content is secret.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // There is no early exit: one differing bit anywhere stays set in diff until the end.
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
    return diff == 0;
}

bool hostAllowed(std::string_view host, int port) {
    std::string p = ":" + std::to_string(port);
    return host == "127.0.0.1" + p || host == "localhost" + p;
}

bool sameOriginRequest(std::string_view origin, std::string_view secFetchSite, int port) {
    // An Origin that is present decides alone: "null" is refused even when Sec-Fetch-Site says
    // "same-origin".
    if (!origin.empty()) {
        std::string p = ":" + std::to_string(port);
        return origin == "http://127.0.0.1" + p || origin == "http://localhost" + p;
    }
    return secFetchSite == "same-origin";
}

std::optional<std::string> cookieValue(std::string_view header, std::string_view name) {
    std::size_t pos = 0;
    while (pos < header.size()) {
        auto semi = header.find(';', pos);
        auto item = header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
        // Moved on before the `continue` below, or an item without '=' would be read forever.
        pos = semi == std::string_view::npos ? header.size() : semi + 1;
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        auto eq = item.find('=');
        if (eq == std::string_view::npos) continue;
        auto key = item.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
        // The first match wins, and the value runs from the first '=', so "a=b=c" gives "b=c" for
        // a.
        if (key == name) {
            auto value = item.substr(eq + 1);
            while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
            return std::string(value);
        }
    }
    return std::nullopt;
}

}  // namespace sl::server
