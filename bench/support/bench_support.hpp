#pragma once
// Small pieces the server-time benchmarks share: native services that do
// nothing, a fail-fast check of a query and a nearest-rank percentile.
#include "store/database.hpp"
#include "ui/native_services.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sl::bench {

struct NoServices : ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

inline void must(const store::QueryResult& r, const char* what) {
    if (!r) {
        fmt::print(stderr, "{}: {}\n", what, r.error().message);
        std::exit(1);
    }
}

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

}  // namespace sl::bench
