#pragma once
// The program's own PostgreSQL server: a private cluster in the data
// directory, reachable only through a Unix socket in a private directory.
//
// Why the server is a direct child and not started with pg_ctl: pg_ctl
// detaches the server, so a crash of the program would leave it running. The
// child here carries a parent-death signal (SIGINT = PostgreSQL's fast
// shutdown), so it never outlives the program, and it is stopped cleanly when
// the PgCluster object goes away.
//
// Running as root (containers, CI): PostgreSQL refuses to run as root, so
// initdb and the server run under the `postgres` account; the cluster and
// socket directories are 0700 and owned by it.
#include "store/database.hpp"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sl::store {

struct PgClusterOptions {
    // The cluster directory itself, normally <data>/starledger-db-v1.
    std::filesystem::path clusterDir;
    // Database role created by initdb (a superuser; trust authentication is
    // safe only because there is no TCP listener and the socket directory is
    // private).
    std::string role = "starledger";
    // Database created inside the cluster on first use.
    std::string database = "starledger";
    // Folder holding initdb and postgres; empty = newest
    // /usr/lib/postgresql/<version>/bin.
    std::filesystem::path binDir;
    // Extra server settings passed as "-c name=value" (tests turn fsync off).
    std::vector<std::string> serverSettings;
    // A new cluster is flushed to disk before it is put in place; tests skip
    // that (throw-away clusters).
    bool syncInitdb = true;
    // How long to wait for the server to accept connections.
    std::chrono::milliseconds startTimeout{30'000};
};

class PgCluster {
public:
    // Creates the cluster on first use (initdb), recovers a stale lock file
    // left by a crash, starts the server and waits until it accepts
    // connections, then creates `database` when missing. The error text says
    // what failed, with the tail of the server's log where there is one.
    static std::expected<std::unique_ptr<PgCluster>, std::string> start(PgClusterOptions options);

    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // Fast shutdown (SIGINT), waits for the server to end and removes the
    // socket directory. Safe to call more than once.
    void stop();

    // Starts the server again after it ended on its own (killed, crashed),
    // on the same cluster and socket directory; returns at once while it
    // runs. Waits (up to `startTimeout`) for the old server's processes to let
    // go of the cluster.
    std::expected<void, std::string> restart();

    // libpq connection string for `database`, or for another database of the
    // cluster.
    std::string connectionString() const;
    std::string connectionString(const std::string& database) const;

    const std::filesystem::path& clusterDir() const { return m_options.clusterDir; }
    const std::filesystem::path& socketDir() const { return m_socketDir; }
    // True when this start ran initdb.
    bool created() const { return m_created; }
    // True while the server process is alive.
    bool running() const { return !m_exited.load(); }
    // True once the server process has ended, even before it was reaped (a
    // zombie): read from /proc, so a kill is seen at once.
    bool processEnded() const;
    pid_t pid() const { return m_pid; }

    // Where the start-up time went (milliseconds), for the start-up benchmark.
    struct StartTimings {
        double initdbMs = 0;    // cluster creation (0 when it existed)
        double serverMs = 0;    // server launch until it accepts connections
        double databaseMs = 0;  // check/creation of the program's database
    };
    const StartTimings& startTimings() const { return m_timings; }

private:
    explicit PgCluster(PgClusterOptions options) : m_options(std::move(options)) {}

    PgClusterOptions m_options;
    std::filesystem::path m_socketDir;
    std::filesystem::path m_binDir;
    bool m_created = false;
    StartTimings m_timings;
    pid_t m_pid = -1;
    std::atomic<bool> m_exited{false};
    int m_exitStatus = 0;
    // The thread that forked the server: the parent-death signal follows the
    // forking *thread*, so it must live as long as the server. It also reaps it.
    std::thread m_supervisor;
    std::mutex m_stopMutex;
    std::mutex m_restartMutex;
    bool m_stopped = false;

    friend struct PgClusterStarter;
};

// Default location of the cluster inside a data directory.
std::filesystem::path clusterDirIn(const std::filesystem::path& dataDir);

// The external server to use instead of the private cluster: the command-line
// value when given, else STARLEDGER_DATABASE_URL when set and not empty.
// A password inside the command-line value is visible to every local program
// (ps, /proc/<pid>/cmdline): that logs a warning, and when libpq has a
// password of its own to use (PGPASSWORD, PGPASSFILE, ~/.pgpass) the one on
// the command line is dropped in its favour.
std::optional<std::string> externalDatabaseUrl(const std::optional<std::string>& commandLineUrl);

// Where the password sits inside a connection URI
// ("postgresql://user:secret@host/db", "…?password=secret") or key/value
// string ("host=h password=secret"): offset and length of the value, or none.
std::optional<std::pair<std::size_t, std::size_t>> passwordSpan(std::string_view url);
// The connection string without its password (and the separator before it).
std::string withoutPassword(std::string_view url);
// True when libpq will find a password without one in the connection string.
bool libpqHasPasswordSource();

// Where the practice database lives for this run: either our own cluster
// (kept running while this object lives) or an external server.
struct DatabaseServer {
    std::unique_ptr<PgCluster> cluster;  // null with an external server
    std::string connectionString;
};

// What the database service runs when its connections broke: restarts our
// own cluster when its server ended; nothing to start for an external server
// (the service reconnects either way).
DbRecovery recoveryFor(DatabaseServer& server);

// True when the file system holding `dir` has less than 16 MB free (about one
// WAL segment of the server's): a write there is likely to fail.
bool diskIsFull(const std::filesystem::path& dir);

// externalUrl given → use it as is; otherwise start the private cluster in
// <dataDir>/starledger-db-v1.
std::expected<DatabaseServer, std::string> startDatabaseServer(
    const std::filesystem::path& dataDir, const std::optional<std::string>& externalUrl);

}  // namespace sl::store
