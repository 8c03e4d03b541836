// Wall-clock start-up of the program's own database, measured the way the
// program starts it: PgCluster::start (initdb on first use, server, wait for
// connections, database creation) followed by Database::open (connections and
// the schema script). Production settings: initdb syncs to disk, fsync on.
#include "store/database.hpp"
#include "store/pg_cluster.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The steady clock is not moved by changes to the system time during a run.
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Phase times that startOnce() collects and main() prints at the end. A creating start adds one
// value to each vector but g_serverWarm; a start on an existing cluster adds only to that one.
std::vector<double> g_initdb, g_serverFirst, g_serverWarm, g_createDb;

// Returns {cluster start ms, open ms} or exits on failure.
std::pair<double, double> startOnce(const fs::path& dataDir, bool expectCreate) {
    auto t0 = Clock::now();
    sl::store::PgClusterOptions o;
    o.clusterDir = sl::store::clusterDirIn(dataDir);
    auto cluster = sl::store::PgCluster::start(o);
    if (!cluster) {
        fmt::print(stderr, "start failed: {}\n", cluster.error());
        std::exit(1);
    }
    // Stops the run if a cluster was created where one should exist, or the reverse, so first and
    // warm starts cannot mix in the figures.
    if ((*cluster)->created() != expectCreate) {
        fmt::print(stderr, "unexpected cluster state\n");
        std::exit(1);
    }
    double startMs = msSince(t0);
    const auto& t = (*cluster)->startTimings();
    if (expectCreate) {
        g_initdb.push_back(t.initdbMs);
        g_serverFirst.push_back(t.serverMs);
        g_createDb.push_back(t.databaseMs);
    } else {
        g_serverWarm.push_back(t.serverMs);
    }
    // Declared after `cluster`, so it is destroyed first on return, while the cluster object still
    // exists.
    sl::store::Database db((*cluster)->connectionString());
    if (auto r = db.open(); !r) {
        fmt::print(stderr, "open failed: {}\n", r.error());
        std::exit(1);
    }
    // Counted from t0 like startMs, so it includes the cluster start: 900 ms to start and 100 ms
    // to open give 1000 here, not 100.
    double totalMs = msSince(t0);
    // Waits after the last reading, so the alert work is finished before `db` goes but the wait is
    // not counted.
    db.waitForAlertsIdle();
    return {startMs, totalMs};
}

// Takes a copy, so sorting leaves the caller's order alone. `v` must not be empty. Five values
// give the third smallest as median; four give the upper of the two middle ones.
void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    fmt::print("{:<44} median {:7.0f} ms   min {:7.0f}   max {:7.0f}   (n={})\n", what,
               v[v.size() / 2], v.front(), v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
    // At least one repetition, also for 0 or text that atoi reads as 0, so each vector report()
    // receives has a value.
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<double> firstStart, firstTotal, warmStart, warmTotal;
    for (int i = 0; i < reps; ++i) {
        // mkdtemp replaces the X's in place, so `tmpl` then holds the real folder name. A new
        // folder for each repetition is what makes the next start a first start.
        std::string tmpl = (fs::temp_directory_path() / "sl-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) return 1;
        ::chmod(tmpl.c_str(), 0711);  // as root the `postgres` account passes through
        const fs::path dir = tmpl;
        auto [s1, t1] = startOnce(dir, true);
        firstStart.push_back(s1);
        firstTotal.push_back(t1);
        // Must follow the creating start in the same folder, since it measures the cluster that
        // one left behind.
        auto [s2, t2] = startOnce(dir, false);
        warmStart.push_back(s2);
        warmTotal.push_back(t2);
        std::error_code ec;
        // The error_code form does not throw on a file system error, so a failed cleanup does not
        // end the run.
        fs::remove_all(dir, ec);
    }
    fmt::print("embedded PostgreSQL start-up ({} runs, {})\n", reps,
               ::geteuid() == 0 ? "as root, server as postgres" : "as a normal user");
    report("first start: initdb + server ready", firstStart);
    report("first start: ... + database open + schema", firstTotal);
    report("existing cluster: server ready", warmStart);
    report("existing cluster: ... + database open", warmTotal);
    fmt::print("phases:\n");
    report("  initdb (synced to disk)", g_initdb);
    report("  first server launch until ready", g_serverFirst);
    report("  CREATE DATABASE starledger", g_createDb);
    report("  server launch until ready (existing)", g_serverWarm);
    return 0;
}
