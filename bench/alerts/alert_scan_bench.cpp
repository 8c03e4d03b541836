// Transit-alert scan (and optionally the store step) for N synthetic active
// clients, "now" fixed at 2026-12-15T00:00:00Z.
//
//   alert_scan_bench --clients 10000 [--hits-out FILE] [--store [--rows-out FILE]] [--threads 2]
//
// Client i is born at 1940-01-01T00:00Z + (lowbias32(i + 0x9E3779B9) mod
// 34714080) minutes, without a time zone (so the birth time reads as UTC).
// Prints one line:  alerts N=<n> hits=<h> scan_ms=<t> store_ms=<s>
//   scan_ms:  transit table + natal positions + scan of all clients;
//   store_ms: storing every hit into transit_alerts (one binary COPY and one
//             insert, one transaction) in a PostgreSQL started like the tests start one
//             (private cluster in a temporary folder, fsync off); 0 without
//             --store. Creating the clients beforehand is not timed.
// On standard error: the CPU time of the scan (all threads) and of the database
// server process during the store, then (with --store) the time of the list
// query that ends a refresh and of a whole second refresh over the stored
// clients. --rows-out writes every stored alert row (client name, label, date,
// status, dismissed, contacted_at, snooze_until; tab-separated, sorted) after
// the store, so two builds' stored rows can be compared with cmp.
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/ephemeris.hpp"
#include "store/database.hpp"
#include "store/pg_cluster.hpp"
#include "timing/alert_refresh.hpp"
#include "timing/alert_scanner.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 2026-12-15T00:00:00Z and 1940-01-01T00:00:00Z (date -u -d ... +%s).
constexpr double kNow = 1797292800000.0;
constexpr double kBirthBase = -946771200000.0;

std::uint32_t lowbias32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// CPU time of this process (all threads), ms.
double processCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// CPU time (user + system) of another process from /proc/<pid>/stat, ms
// (clock-tick resolution); -1 when it cannot be read.
double otherProcessCpuMs(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stod(f);
        if (i == 15) stime = std::stod(f);
    }
    return (utime + stime) * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

int usage() {
    std::fprintf(stderr,
                 "usage: alert_scan_bench --clients N [--hits-out FILE] [--store [--rows-out FILE]] [--threads T]\n");
    return 2;
}

// A throw-away cluster, as the database tests start theirs.
struct TempCluster {
    fs::path root;
    std::unique_ptr<sl::store::PgCluster> cluster;
    ~TempCluster() {
        cluster.reset();
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

std::string arrayOf(const std::vector<std::string>& items) {
    std::string out = "{";
    for (const auto& s : items) {
        if (out.size() > 1) out += ',';
        out += '"' + s + '"';  // names, dates and times here hold no quote or backslash
    }
    return out + "}";
}

// Inserts the synthetic clients; returns their ids in client order.
std::vector<std::string> insertClients(sl::store::Database& db, const std::vector<double>& births) {
    std::vector<std::string> names, dates, times;
    for (std::size_t i = 0; i < births.size(); ++i) {
        const auto ms = static_cast<long long>(births[i]);
        const long long day = (ms >= 0 ? ms : ms - 86399999) / 86400000;
        const long long minuteOfDay = (ms - day * 86400000) / 60000;
        names.push_back(fmt::format("client {}", i));
        dates.push_back(sl::timing::dateOfDay(day));
        times.push_back(fmt::format("{:02}:{:02}", minuteOfDay / 60, minuteOfDay % 60));
    }
    auto r = db.query(
        "INSERT INTO clients (name, birth_date, birth_time, birth_place, status)"
        " SELECT n, d, t, 'Synthetic', 'active' FROM unnest($1::text[], $2::date[], $3::time[]) AS u(n, d, t)"
        " RETURNING id, name",
        {arrayOf(names), arrayOf(dates), arrayOf(times)});
    if (!r) {
        std::fprintf(stderr, "cannot insert clients: %s\n", r.error().message.c_str());
        std::exit(1);
    }
    std::unordered_map<std::string, std::string> idOf;
    for (const auto& row : *r) idOf[row.text("name")] = row.text("id");
    std::vector<std::string> ids;
    for (const auto& n : names) ids.push_back(idOf.at(n));
    return ids;
}

}  // namespace

int main(int argc, char** argv) {
    long clients = -1;
    int threads = 2;
    bool store = false;
    std::string hitsOut, rowsOut;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--clients" && i + 1 < argc) clients = std::strtol(argv[++i], nullptr, 10);
        else if (a == "--hits-out" && i + 1 < argc) hitsOut = argv[++i];
        else if (a == "--rows-out" && i + 1 < argc) rowsOut = argv[++i];
        else if (a == "--threads" && i + 1 < argc) threads = std::atoi(argv[++i]);
        else if (a == "--store") store = true;
        else return usage();
    }
    if (clients < 0 || threads < 1 || (!rowsOut.empty() && !store)) return usage();

    if (auto ok = sl::engine::initEphemeris(); !ok) {
        std::fprintf(stderr, "ephemeris: %s\n", ok.error().c_str());
        return 1;
    }
    std::vector<double> births;
    births.reserve(std::size_t(clients));
    for (long i = 0; i < clients; ++i)
        births.push_back(kBirthBase + double(lowbias32(std::uint32_t(i) + 0x9E3779B9U) % 34714080U) * 60000.0);

    auto t0 = Clock::now();
    const double cpu0 = processCpuMs();
    const auto table = sl::timing::windowTable(kNow);
    const auto hits = sl::timing::scanClients(births, table, sl::timing::ScanOptions{threads});
    const double scanMs = msSince(t0);
    const double scanCpuMs = processCpuMs() - cpu0;

    std::size_t hitCount = 0;
    for (const auto& h : hits) hitCount += h.size();

    if (!hitsOut.empty()) {
        std::ofstream out(hitsOut, std::ios::binary);
        for (std::size_t i = 0; i < hits.size(); ++i)
            for (const auto& h : hits[i]) out << i << '\t' << h.transit_name << '\t' << h.target_date << '\n';
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", hitsOut.c_str());
            return 1;
        }
    }

    double storeMs = 0, storeServerCpuMs = 0;
    if (store) {
        TempCluster tc;
        std::string tmpl = (fs::temp_directory_path() / "sl-bench-pg-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            std::fprintf(stderr, "cannot create a temporary folder\n");
            return 1;
        }
        tc.root = tmpl;
        ::chmod(tc.root.c_str(), 0711);  // the server may run as `postgres`
        sl::store::PgClusterOptions o;
        o.clusterDir = tc.root / "starledger-db-v1";
        o.syncInitdb = false;
        o.serverSettings = {"fsync=off", "synchronous_commit=off", "full_page_writes=off"};
        auto started = sl::store::PgCluster::start(std::move(o));
        if (!started) {
            std::fprintf(stderr, "database: %s\n", started.error().c_str());
            return 1;
        }
        tc.cluster = std::move(*started);
        {
            sl::store::Database db(tc.cluster->connectionString());
            if (auto ok = db.open(); !ok) {
                std::fprintf(stderr, "database: %s\n", ok.error().c_str());
                return 1;
            }
            db.waitForAlertsIdle();
            const auto ids = insertClients(db, births);
            // storeHits runs on this thread's connection: its server process
            // does the work.
            auto backend = db.query("SELECT pg_backend_pid() AS pid");
            const long backendPid = backend ? long(backend->front().integer("pid")) : -1;
            const double backend0 = otherProcessCpuMs(backendPid);

            t0 = Clock::now();
            auto stored = sl::timing::storeHits(db, ids, hits);
            storeMs = msSince(t0);
            storeServerCpuMs = otherProcessCpuMs(backendPid) - backend0;
            if (!stored) {
                std::fprintf(stderr, "store: %s\n", stored.error().c_str());
                return 1;
            }
            if (*stored != hitCount) {
                std::fprintf(stderr, "store: %zu rows inserted for %zu hits\n", *stored, hitCount);
                return 1;
            }
            if (!rowsOut.empty()) {
                // Stored before the second refresh below, which would book or
                // purge nothing here anyway (no sessions, no such labels).
                auto rows = db.query(
                    "SELECT c.name, a.transit_name, a.target_date::text AS d, a.status, a.dismissed::text AS x,"
                    " a.contacted_at::text AS ca, a.snooze_until::text AS su"
                    " FROM transit_alerts a JOIN clients c ON c.id = a.client_id"
                    " ORDER BY c.name, a.transit_name, a.target_date");
                std::ofstream out(rowsOut, std::ios::binary);
                if (rows)
                    for (const auto& row : *rows) {
                        for (const char* col : {"name", "transit_name", "d", "status", "x", "ca"})
                            out << row.optText(col).value_or("\\N") << '\t';
                        out << row.optText("su").value_or("\\N") << '\n';
                    }
                if (!rows || !out) {
                    std::fprintf(stderr, "cannot write %s\n", rowsOut.c_str());
                    return 1;
                }
            }
            t0 = Clock::now();
            auto list = db.query(
                "SELECT a.*, c.name as client_name FROM transit_alerts a JOIN clients c ON a.client_id = c.id"
                " WHERE a.dismissed = FALSE AND (a.snooze_until IS NULL OR a.snooze_until <= CURRENT_DATE)"
                " ORDER BY a.target_date ASC");
            const double listMs = msSince(t0);
            // A whole refresh over the stored clients (the hits exist now, so
            // it inserts nothing): what the interface waits for after a change.
            t0 = Clock::now();
            auto again = sl::timing::refreshAlerts(db, kNow);
            const double refreshMs = msSince(t0);
            std::fprintf(stderr, "list query: rows=%zu list_ms=%.1f; second full refresh: rows=%zu refresh_ms=%.1f\n",
                         list ? list->size() : 0, listMs, again ? again->size() : 0, refreshMs);
        }
    }

    // CPU times show the work apart from what else the machine is running.
    std::fprintf(stderr, "cpu: scan_cpu_ms=%.1f (all threads) store_server_cpu_ms=%.0f\n", scanCpuMs,
                 storeServerCpuMs);
    std::printf("alerts N=%ld hits=%zu scan_ms=%.1f store_ms=%.1f\n", clients, hitCount, scanMs, storeMs);
    return 0;
}
