// Lookup rules and content types of the built-in files.
#include "server/asset_table.hpp"
#include "server/content_type.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace sl::server {
namespace {

TEST(AssetLookup, RulesOfResolution) {
    std::set<std::string> table = {"/app.css", "/about.html", "/guide/index.html", "/fonts/a.woff2"};
    auto exists = [&](std::string_view p) { return table.contains(std::string(p)); };
    struct Case {
        const char* request;
        const char* resolved;
    } cases[] = {
        {"/", "/index.html"},                      // "/" gets index.html
        {"", "/index.html"},
        {"/app.css", "/app.css"},                  // exact hit
        {"/about", "/about.html"},                 // + ".html"
        {"/guide", "/guide/index.html"},           // + "/index.html"
        {"/guide/", "/guide/index.html"},          // trailing "/" gets index.html
        {"/clients/42", "/index.html"},            // unknown → main page
        {"/fonts/missing.woff2", "/index.html"},
        {"/app.css/", "/index.html"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveAssetPath(c.request, exists), c.resolved) << c.request;
}

TEST(ContentType, ByExtensionThenLeadingBytes) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view path, lead, type;
    } cases[] = {
        {"/index.html", "", "text/html; charset=utf-8"},
        {"/app.js", "", "text/javascript; charset=utf-8"},
        {"/app.css", "", "text/css; charset=utf-8"},
        {"/icons/logo.svg", "", "image/svg+xml"},
        {"/data/eph.json", "", "application/json"},
        {"/export.csv", "", "text/csv; charset=utf-8"},
        {"/LOGO.PNG", "", "image/png"},
        {"/f.woff2", "", "font/woff2"},
        {"/f.woff", "", "font/woff"},
        {"/f.ttf", "", "font/ttf"},
        {"/db.wasm", "", "application/wasm"},
        {"/blob", "\x89PNG\r\n\x1a\n"sv, "image/png"},
        {"/engine", "\0asm\x01\0\0\0"sv, "application/wasm"},
        {"/font", "wOF2"sv, "font/woff2"},
        {"/font", "wOFF"sv, "font/woff"},
        {"/font", "\0\x01\0\0"sv, "font/ttf"},
        {"/data.bin", "random"sv, "application/octet-stream"},
        {"/.hidden", "", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(contentTypeFor(c.path, c.lead), c.type) << c.path;
}

TEST(AcceptEncoding, BrotliOnlyWhenAccepted) {
    EXPECT_TRUE(acceptsBrotli("gzip, deflate, br"));
    EXPECT_TRUE(acceptsBrotli("br;q=0.5"));
    EXPECT_TRUE(acceptsBrotli(" br "));
    EXPECT_FALSE(acceptsBrotli("gzip, deflate"));
    EXPECT_FALSE(acceptsBrotli("br;q=0"));
    EXPECT_FALSE(acceptsBrotli("br; q=0.0"));
    EXPECT_FALSE(acceptsBrotli("brotli"));
    EXPECT_FALSE(acceptsBrotli(""));
}

TEST(BuiltinTable, HoldsThePageFilesAndSharesBodies) {
    auto table = builtinAssets();
    for (auto p : {"/app.css", "/app.js", "/vendor/htmx.min.js", "/vendor/idiomorph-ext.min.js",
                   "/fonts/inter-latin-400-normal.woff2", "/fonts/playfair-display-latin-500-normal.woff2",
                   "/icon.png", "/logo.png", "/apple-icon.png"})
        EXPECT_NE(findAsset(table, p), nullptr) << p;
    // Sorted, so the binary search finds everything.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].path, table[i].path);

    const auto* icon = findAsset(table, "/icon.png");
    const auto* logo = findAsset(table, "/logo.png");
    ASSERT_TRUE(icon && logo);
    EXPECT_EQ(icon->offset, logo->offset);  // one stored body
    EXPECT_EQ(icon->contentType, "image/png");

    const auto* htmx = findAsset(table, "/vendor/htmx.min.js");
    ASSERT_NE(htmx, nullptr);
    const std::string& body = decompressedBody(*htmx);
    EXPECT_EQ(body.size(), htmx->rawSize);
    EXPECT_NE(body.find("htmx"), std::string::npos);
    EXPECT_LT(htmx->size, htmx->rawSize);  // stored compressed
    EXPECT_EQ(findAsset(table, "/fonts/inter-latin-700-normal.woff2")->contentType, "font/woff2");
}

}  // namespace
}  // namespace sl::server
