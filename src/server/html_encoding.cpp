#include "server/html_encoding.hpp"

#include <brotli/encode.h>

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

}  // namespace sl::server
