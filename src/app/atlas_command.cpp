#include "app/atlas_command.hpp"

#include "atlas/atlas.hpp"

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace sl::app {
namespace {

constexpr const char* kAtlasUsage =
    "usage: starledger atlas QUERY [--limit N]\n"
    "  QUERY       the start of a place name, optionally \", region or country\"\n"
    "  --limit N   at most N places (1 to 1000, default 10)\n";

}  // namespace

int runAtlasCommand(int argc, char** argv) {
    std::string query;
    bool haveQuery = false;
    std::size_t limit = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kAtlasUsage, stdout);
            return 0;
        }
        if (a == "--limit") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "starledger atlas: --limit needs a number\n%s", kAtlasUsage);
                return 2;
            }
            const std::string_view v = argv[++i];
            std::size_t n = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || end != v.data() + v.size() || n < 1 || n > 1000) {
                std::fprintf(stderr, "starledger atlas: --limit must be 1 to 1000\n%s", kAtlasUsage);
                return 2;
            }
            limit = n;
        } else if (a.starts_with("--")) {
            std::fprintf(stderr, "starledger atlas: unknown option %s\n%s", argv[i], kAtlasUsage);
            return 2;
        } else {
            // Several words without quotes are one query ("starledger atlas New York").
            if (haveQuery) query += ' ';
            query += a;
            haveQuery = true;
        }
    }
    if (!haveQuery) {
        std::fputs(kAtlasUsage, stderr);
        return 2;
    }
    nlohmann::json out = nlohmann::json::array();
    for (const atlas::Place& place : atlas::Atlas::builtIn().search(query, limit)) {
        const atlas::Place* p = &place;
        out.push_back({{"name", p->name},
                       {"region", p->region},
                       {"country", atlas::countryName(p->countryCode)},
                       {"countryCode", p->countryCode},
                       {"latitude", p->latitude},
                       {"longitude", p->longitude},
                       {"zone", p->zone},
                       {"population", p->population}});
    }
    std::cout << out.dump(2) << '\n';
    return 0;
}

}  // namespace sl::app
