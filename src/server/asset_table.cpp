#include "server/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

namespace sl::server {

std::string resolveAssetPath(std::string_view requestPath,
                             const std::function<bool(std::string_view)>& exists) {
    std::string path(requestPath.empty() ? "/" : requestPath);
    if (path.front() != '/') path.insert(path.begin(), '/');
    if (path.back() == '/') path += "index.html";
    if (exists(path)) return path;
    for (std::string_view suffix : {".html", "/index.html"}) {
        std::string candidate = path + std::string(suffix);
        if (exists(candidate)) return candidate;
    }
    return std::string(kIndexPath);
}

const AssetEntry* findAsset(std::span<const AssetEntry> table, std::string_view path) {
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const AssetEntry& e, std::string_view p) { return e.path < p; });
    if (it == table.end() || it->path != path) return nullptr;
    return &*it;
}

std::string_view compressedBody(const AssetEntry& entry) {
    return {reinterpret_cast<const char*>(builtinAssetBlob()) + entry.offset, entry.size};
}

const std::string& decompressedBody(const AssetEntry& entry) {
    // Keyed by offset: paths sharing a stored body share the decompressed copy.
    static std::mutex mutex;
    static std::map<std::uint32_t, std::string> cache;
    std::lock_guard lock(mutex);
    auto found = cache.find(entry.offset);
    if (found != cache.end()) return found->second;
    std::string out(entry.rawSize, '\0');
    std::size_t outSize = out.size();
    auto in = compressedBody(entry);
    auto rc = BrotliDecoderDecompress(in.size(), reinterpret_cast<const std::uint8_t*>(in.data()), &outSize,
                                      reinterpret_cast<std::uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || outSize != entry.rawSize)
        throw std::runtime_error("built-in file " + std::string(entry.path) + " is corrupt");
    return cache.emplace(entry.offset, std::move(out)).first->second;
}

bool acceptsBrotli(std::string_view header) { return acceptsEncoding(header, "br"); }

bool acceptsEncoding(std::string_view header, std::string_view name) {
    std::size_t pos = 0;
    while (pos <= header.size()) {
        auto comma = header.find(',', pos);
        auto item = header.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        pos = comma == std::string_view::npos ? header.size() + 1 : comma + 1;
        auto trim = [](std::string_view s) {
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
            return s;
        };
        auto semi = item.find(';');
        auto coding = trim(item.substr(0, semi));
        if (coding != name) continue;
        if (semi == std::string_view::npos) return true;
        auto params = item.substr(semi + 1);
        auto q = params.find("q=");
        if (q == std::string_view::npos) return true;
        auto value = trim(params.substr(q + 2));
        // q=0, q=0.0, q=0.000 refuse; anything else accepts.
        bool zero = !value.empty() && value.front() == '0' &&
                    value.find_first_not_of("0.", 0) == std::string_view::npos;
        return !zero;
    }
    return false;
}

}  // namespace sl::server
