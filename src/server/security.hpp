#pragma once
// The checks of the local server, as pure functions (tested on their own).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sl::server {

// 256 random bits from the kernel (getrandom), as 64 hex digits.
std::string randomToken();

// Compares in time independent of where the texts differ, so response timing
// cannot be used to guess the token byte by byte.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Host must name our loopback origin exactly: "127.0.0.1:<port>" or
// "localhost:<port>". A page on another site whose name an attacker re-points
// at 127.0.0.1 (DNS rebinding) sends its own name here and is refused.
bool hostAllowed(std::string_view host, int port);

// A state-changing request must come from our own page. Origin is checked
// when present; browsers that omit it still send Sec-Fetch-Site, which must
// then say "same-origin". With neither, the request did not come from a
// browser page of ours and is refused (cross-site request forgery).
bool sameOriginRequest(std::string_view origin, std::string_view secFetchSite, int port);

// The value of cookie `name` in a Cookie header, if present.
std::optional<std::string> cookieValue(std::string_view cookieHeader, std::string_view name);

}  // namespace sl::server
