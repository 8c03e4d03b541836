#pragma once
// Rendered HTML for the wire: the first page at a large practice is a few
// hundred kilobytes of markup that brotli shrinks about tenfold.
#include <optional>
#include <string>
#include <string_view>

namespace sl::server {

// The brotli stream of a rendered page or fragment, made fast rather than
// small (quality 4: a few milliseconds for 300 kB, within a few percent of the
// slow settings on markup); nullopt for a body too small to gain or when the
// encoder fails (the body then goes as it is).
std::optional<std::string> brotliForWire(std::string_view body);
// The gzip stream of the same (level 3), for a client that takes gzip but not
// brotli (browsers offer brotli only to secure origins, which loopback is for
// Chromium and WebKit but need not be for every client); nullopt as above.
std::optional<std::string> gzipForWire(std::string_view body);

}  // namespace sl::server
