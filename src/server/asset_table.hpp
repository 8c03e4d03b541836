#pragma once
// The built-in files: a table compiled into the program at build time
// (tools/assets), each body Brotli-compressed once. Several paths may point
// at the same stored body.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace sl::server {

struct AssetEntry {
    std::string_view path;         // absolute URL path, "/app.css"
    std::uint32_t offset;          // into the compressed blob
    std::uint32_t size;            // compressed bytes
    std::uint32_t rawSize;         // decompressed bytes
    std::string_view contentType;  // decided at build time by contentTypeFor
    std::string_view etag;         // quoted hash of the decompressed body
};

// The generated table, sorted by path, and the blob the offsets point into.
std::span<const AssetEntry> builtinAssets();
const unsigned char* builtinAssetBlob();

// The path under which the main page is known. It is not stored in the table:
// the page is rendered by the server for every request that resolves to it.
inline constexpr std::string_view kIndexPath = "/index.html";

// Lookup rules for a request path: a path ending in "/" gets "index.html";
// a path not in the table is tried with ".html", then "/index.html" appended,
// and finally falls back to "/index.html" — so every unknown path shows the
// main page and the server never answers that a built-in file is missing.
std::string resolveAssetPath(std::string_view requestPath,
                             const std::function<bool(std::string_view)>& exists);

// Binary search in a table sorted by path.
const AssetEntry* findAsset(std::span<const AssetEntry> table, std::string_view path);

// The decompressed body of an entry of the built-in table. Decompressed once,
// then kept for the life of the process. Throws when the stored body is
// corrupt (a build fault, not a runtime condition).
const std::string& decompressedBody(const AssetEntry& entry);

// The stored Brotli bytes of an entry of the built-in table.
std::string_view compressedBody(const AssetEntry& entry);

// Whether an Accept-Encoding header value admits "br" (a q=0 refuses it).
bool acceptsBrotli(std::string_view acceptEncoding);
// Whether it admits the content coding `name` ("br", "gzip"; a q=0 refuses it).
bool acceptsEncoding(std::string_view acceptEncoding, std::string_view name);

}  // namespace sl::server
