// Backup export and import on a practice of 2,000 clients and 20,000
// sessions (goals: ≤ 1 s each), and the peak memory of an import: of a
// 50 MB file (refused by its size before it is parsed) and of a valid file
// just under the 40 MiB limit (read, checked and restored).
//
// A private PostgreSQL cluster with the program's production settings
// (fsync on). Memory is the peak resident set (VmHWM) of a fresh process (this
// program re-executed in a child mode) that does only that import, with one
// that only starts as the baseline.
#include "backup/backup_crypto.hpp"
#include "backup/backup_store.hpp"
#include "../support/bench_support.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

using Clock = std::chrono::steady_clock;
using sl::bench::must;

namespace {

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The peak resident set of this process in MiB (VmHWM: the high-water mark
// of its own address space, so a child started with exec counts only what it
// did itself).
double ownPeakMiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Runs this program afresh with `args` and reads the peak it reports.
double childPeakMiB(const std::vector<std::string>& args) {
    std::string command = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const auto& a : args) command += " '" + a + "'";
    FILE* p = ::popen(command.c_str(), "r");
    char buf[64] = {};
    const bool read = p && std::fgets(buf, sizeof buf, p);
    const int status = p ? ::pclose(p) : -1;
    if (!read || status != 0) fmt::print(stderr, "memory child failed: {}\n", command);
    return std::atof(buf);
}

std::string readFile(const std::string& path) {
    // As the server holds an upload: the bytes once, in one string.
    std::string bytes(std::filesystem::file_size(path), '\0');
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

}  // namespace

// The child modes of the memory figures:
//   --idle                       start and stop (the baseline)
//   --import FILE [DATABASE URL] read and check FILE, then restore it when a
//                                database is given; exit 0 when it went as
//                                expected (a refused file without database)
bool childWork(int argc, char** argv) {
    if (std::string_view(argv[1]) == "--idle") return true;
    const std::string bytes = readFile(argv[2]);
    auto contents = sl::backup::parseBackup(bytes);
    if (argc < 4) return !contents;
    if (!contents) return false;
    sl::store::Database db(argv[3]);
    if (!db.open()) return false;
    return restoreBackup(db, *contents).has_value();
}

int childMode(int argc, char** argv) {
    const bool ok = childWork(argc, argv);
    fmt::print("{:.1f}\n", ownPeakMiB());
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] == '-') return childMode(argc, argv);
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    sl::bench::BenchDatabase bench("sl-backup-bench");
    sl::store::Database& db = bench.db();

    // 2,000 clients with coordinates; 20,000 sessions with notes of a few
    // sentences, every fourth with a stored AI summary; 500 packages; 2,000
    // alerts.
    must(db.query("INSERT INTO clients (name, birth_date, birth_time, birth_place, email, phone, referral_source, "
                  "status, latitude, longitude, timezone, country, tags) "
                  "SELECT 'Client ' || g, DATE '1950-01-01' + (g * 37) % 20000, TIME '12:00' + g * INTERVAL '1 min', "
                  "'Paris, Île-de-France, France', 'c' || g || '@example.org', '+33 1 00 00 ' || g, 'Instagram', "
                  "CASE WHEN g % 5 = 0 THEN 'passive' ELSE 'active' END, 48.85341, 2.3488, 'Europe/Paris', "
                  "'France', 'VIP, Career' FROM generate_series(1, 2000) g"),
         "clients");
    must(db.query("INSERT INTO sessions (client_id, session_date, topic, notes, next_session_focus, fee, currency, "
                  "summary, session_time, appt_status) "
                  "SELECT c.id, DATE '2015-01-01' + (g * 13) % 4000, 'Topic ' || g, "
                  "repeat('Notes of the session, a few sentences about the chart and the client. ', 4), "
                  "'Look at the next transit.', 100 + g % 80, CASE WHEN g % 3 = 0 THEN '€' ELSE '$' END, "
                  "CASE WHEN g % 4 = 0 THEN repeat('**Summary** of the notes. ', 6) END, "
                  "CASE WHEN g % 10 = 0 THEN '15:30' END, CASE WHEN g % 10 = 0 THEN 'scheduled' END "
                  "FROM generate_series(1, 20000) g "
                  "JOIN (SELECT id, row_number() OVER (ORDER BY name) - 1 AS n FROM clients) c ON c.n = g % 2000"),
         "sessions");
    must(db.query("INSERT INTO packages (client_id, name, total_sessions, price, currency, purchased_at) "
                  "SELECT id, 'Five sessions', 5, 600, '$', DATE '2024-01-01' FROM clients LIMIT 500"),
         "packages");
    must(db.query("INSERT INTO transit_alerts (client_id, transit_name, target_date, status) "
                  "SELECT id, 'Saturn Return', DATE '2027-01-01' + (random() * 700)::int, 'pending' FROM clients"),
         "alerts");
    must(db.query("ANALYZE"), "analyze");

    const std::int64_t now = 1'777'627'800'000;
    std::vector<double> exportMs, parseMs, restoreMs;
    std::string text;
    for (int i = 0; i < reps; ++i) {
        auto t0 = Clock::now();
        auto file = sl::backup::exportBackup(db, now);
        auto t1 = Clock::now();
        if (!file) {
            fmt::print(stderr, "export: {}\n", file.error().message);
            return 1;
        }
        text = std::move(file->json);
        exportMs.push_back(ms(t1 - t0));
    }
    for (int i = 0; i < reps; ++i) {
        auto t0 = Clock::now();
        auto contents = sl::backup::parseBackup(text);
        auto t1 = Clock::now();
        if (!contents) {
            fmt::print(stderr, "parse refused the export\n");
            return 1;
        }
        auto done = sl::backup::restoreBackup(db, *contents);
        auto t2 = Clock::now();
        if (!done) {
            fmt::print(stderr, "restore: {}\n", done.error().message);
            return 1;
        }
        parseMs.push_back(ms(t1 - t0));
        restoreMs.push_back(ms(t2 - t1));
    }
    std::vector<double> importMs;
    for (std::size_t i = 0; i < parseMs.size(); ++i) importMs.push_back(parseMs[i] + restoreMs[i]);

    fmt::print("practice: 2,000 clients, 20,000 sessions, 500 packages, 2,000 alerts; file {:.1f} MiB\n",
               static_cast<double>(text.size()) / 1048576.0);
    fmt::print("export (4 reads in one snapshot + JSON):  median {:7.1f} ms  max {:7.1f} ms  (goal <= 1000 ms)\n",
               sl::bench::percentile(exportMs, 0.5), sl::bench::percentile(exportMs, 1.0));
    fmt::print("import (check + wipe + restore, one tx):  median {:7.1f} ms  max {:7.1f} ms  (goal <= 1000 ms)\n",
               sl::bench::percentile(importMs, 0.5), sl::bench::percentile(importMs, 1.0));
    fmt::print("  of which reading and checking the file: median {:7.1f} ms\n", sl::bench::percentile(parseMs, 0.5));
    fmt::print("  of which the restore transaction:        median {:7.1f} ms\n", sl::bench::percentile(restoreMs, 0.5));

    // ---- an encrypted backup of the same file (key derivation included) ----
    std::vector<double> sealMs, openMs;
    for (int i = 0; i < reps; ++i) {
        auto t0 = Clock::now();
        auto sealed = sl::backup::encryptBackup(text, "bench passphrase");
        auto t1 = Clock::now();
        auto opened = sealed ? sl::backup::decryptBackup(*sealed, "bench passphrase")
                             : std::expected<std::string, sl::backup::DecryptFailure>(
                                   std::unexpected(sl::backup::DecryptFailure::Damaged));
        auto t2 = Clock::now();
        if (!opened || *opened != text) {
            fmt::print(stderr, "encrypted round trip failed\n");
            return 1;
        }
        sealMs.push_back(ms(t1 - t0));
        openMs.push_back(ms(t2 - t1));
    }
    fmt::print("encrypt the export (Argon2id + stream):   median {:7.1f} ms\n", sl::bench::percentile(sealMs, 0.5));
    fmt::print("decrypt it (Argon2id + stream):           median {:7.1f} ms\n", sl::bench::percentile(openMs, 0.5));

    // ---- peak memory -----------------------------------------------------
    const std::string dir = "/tmp/sl-backup-bench-files-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string fiftyPath = dir + "/fifty.json";
    {
        std::string fifty = R"({"clients": [], "sessions": [], "padding": ")";
        fifty.append(50'000'000 - fifty.size() - 2, 'a');
        fifty += "\"}";
        std::ofstream(fiftyPath, std::ios::binary) << fifty;
    }
    // A valid file just under the limit: the export with its sessions
    // repeated under new ids (the client ids stay, so every one is found).
    const std::string bigPath = dir + "/big.json";
    std::size_t bigSessions = 0;
    {
        auto contents = sl::backup::parseBackup(text);
        auto base = contents->sessions;
        while (true) {
            // ~ bytes per session in the export
            const double perSession = static_cast<double>(text.size()) / static_cast<double>(base.size() + 2000);
            if (static_cast<double>(contents->sessions.size() + base.size()) * perSession > 38.5 * 1048576.0) break;
            for (auto s : base) {
                s.id = fmt::format("{:08x}-0000-4000-8000-{:012x}", contents->sessions.size(), contents->sessions.size());
                contents->sessions.push_back(std::move(s));
            }
        }
        must(db.query("DELETE FROM clients"), "wipe");
        if (!sl::backup::restoreBackup(db, *contents)) return 1;
        auto file = sl::backup::exportBackup(db, now);
        if (!file) return 1;
        bigSessions = contents->sessions.size();
        std::ofstream(bigPath, std::ios::binary) << file->json;
    }
    const std::string url = db.connectionString();
    const double fileMiB = static_cast<double>(std::filesystem::file_size(bigPath)) / 1048576.0;
    text.clear();
    text.shrink_to_fit();
    const double baseline = childPeakMiB({"--idle"});
    const double fiftyPeak = childPeakMiB({"--import", fiftyPath});
    const double bigPeak = childPeakMiB({"--import", bigPath, url});
    fmt::print("peak memory (VmHWM of a fresh process; baseline of one that only starts {:.1f} MiB):\n", baseline);
    fmt::print("  50 MB file (50,000,000 bytes), refused by its size: {:6.1f} MiB (+{:.1f})\n", fiftyPeak,
               fiftyPeak - baseline);
    fmt::print("  valid {:.1f} MiB file ({} sessions), read + checked + restored: {:6.1f} MiB (+{:.1f})\n", fileMiB,
               bigSessions, bigPeak, bigPeak - baseline);
    std::filesystem::remove_all(dir);
    return 0;
}
