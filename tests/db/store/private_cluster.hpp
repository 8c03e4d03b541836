#pragma once
// For the tests that start clusters of their own (not the shared test
// cluster): a temporary data folder and the launcher options they use.
#include "store/pg_cluster.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace sl::testing {

struct TempDir {
    std::filesystem::path path;
    explicit TempDir(const char* prefix) {
        std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
        ::chmod(path.c_str(), 0711);  // as root the `postgres` account passes through
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// A throw-away cluster in the data folder: no fsync, no synced initdb.
inline store::PgClusterOptions testClusterOptions(const std::filesystem::path& dataDir) {
    store::PgClusterOptions o;
    o.clusterDir = store::clusterDirIn(dataDir);
    o.syncInitdb = false;
    o.serverSettings = {"fsync=off"};
    return o;
}

}  // namespace sl::testing
