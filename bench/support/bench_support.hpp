#pragma once
// Small pieces the server-time benchmarks share: a private database, native
// services that do nothing, a fail-fast check of a query, a nearest-rank
// percentile, the compiled-in languages and the form encoding htmx sends.
#include "store/database.hpp"
#include "store/pg_cluster.hpp"
#include "i18n/texts.hpp"
#include "workspace/shell_actions.hpp"
#include "ui/native_services.hpp"

#include <fmt/format.h>

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sl::bench {

// The language tables the program compiles in, as the shell takes them.
inline workspace::LanguageSupport languageSupport() {
    workspace::LanguageSupport support;
    for (const auto& lang : i18n::completeLanguages()) support.languages.push_back({lang.code, lang.label});
    support.load = [](const std::string& code) { return i18n::textsFor(code); };
    return support;
}

// Form encoding of one field value (what htmx sends).
inline std::string formEncoded(std::string_view v) {
    std::string out;
    for (unsigned char c : v) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out.push_back(static_cast<char>(c));
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

struct NoServices : ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

// A private PostgreSQL cluster with the program's own (production) settings
// in a new folder under /tmp, its database opened and the first alert refresh
// done. Stopped and removed when it goes; a failure to start ends the program.
class BenchDatabase {
public:
    explicit BenchDatabase(const std::string& prefix) {
        std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
        if (!::mkdtemp(tmpl.data())) fail("cannot create " + tmpl);
        m_dir = tmpl;
        store::PgClusterOptions o;
        o.clusterDir = store::clusterDirIn(m_dir);
        auto cluster = store::PgCluster::start(o);
        if (!cluster) fail("cluster start failed: " + cluster.error());
        m_cluster = std::move(*cluster);
        m_db = std::make_unique<store::Database>(m_cluster->connectionString());
        if (auto r = m_db->open(); !r) fail("open failed: " + r.error());
        m_db->waitForAlertsIdle();
    }
    ~BenchDatabase() {
        m_db.reset();
        if (m_cluster) m_cluster->stop();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    BenchDatabase(const BenchDatabase&) = delete;
    BenchDatabase& operator=(const BenchDatabase&) = delete;

    store::Database& db() { return *m_db; }

private:
    [[noreturn]] static void fail(const std::string& what) {
        fmt::print(stderr, "{}\n", what);
        std::exit(1);
    }
    std::filesystem::path m_dir;
    std::unique_ptr<store::PgCluster> m_cluster;
    std::unique_ptr<store::Database> m_db;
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
