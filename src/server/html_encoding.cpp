#include "server/html_encoding.hpp"

#include <brotli/encode.h>
#include <zlib.h>

#include <cstdint>

namespace sl::server {

namespace {
// Below about a kilobyte the headers outweigh what is saved.
constexpr std::size_t kSmallestWorthIt = 1024;
constexpr int kQuality = 4;
constexpr int kWindowBits = 22;  // the format's default (4 MiB)
}  // namespace

std::optional<std::string> brotliForWire(std::string_view body) {
    if (body.size() < kSmallestWorthIt) return std::nullopt;
    std::string out(BrotliEncoderMaxCompressedSize(body.size()), '\0');
    if (out.empty()) return std::nullopt;
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(kQuality, kWindowBits, BROTLI_MODE_TEXT, body.size(),
                               reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        return std::nullopt;
    if (size >= body.size()) return std::nullopt;
    out.resize(size);
    return out;
}

std::optional<std::string> gzipForWire(std::string_view body) {
    if (body.size() < kSmallestWorthIt) return std::nullopt;
    z_stream z{};
    // 15 window bits + 16: a gzip header and trailer around the deflate data.
    if (deflateInit2(&z, 3, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out(deflateBound(&z, static_cast<uLong>(body.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    z.avail_in = static_cast<uInt>(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const std::size_t size = z.total_out;
    deflateEnd(&z);
    if (rc != Z_STREAM_END || size >= body.size()) return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace sl::server
