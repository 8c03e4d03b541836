#pragma once
// The database service (DbProvider): opens the practice database exactly once,
// creates or migrates the schema, runs queries, and owns the published list of
// transit alerts together with the worker that refreshes it.
//
//   sl::store::Database db(server.connectionString);
//   if (auto r = db.open(); !r) { /* the interface shows r.error() */ }
//   auto rows = db.query("SELECT name, birth_date FROM clients WHERE status = $1", {"active"});
//   if (!rows) return std::unexpected(rows.error());        // already logged
//   for (const auto& row : *rows) use(row.text("name"), row.date("birth_date"));
//
// When the database server goes away (killed, crashed, an external server
// restarted), the next statement notices the closed connection, reconnects —
// after the recovery hook has started our own server again — and runs once
// more. When that fails too, the service counts as lost: statements fail at
// once with `kDatabaseLost` (another reconnection is tried at most every few
// seconds), the screen shows a banner and actions refuse visibly.
//
// Every member may be called from any thread. Statements of one thread run in
// the order issued; the main connection runs one statement at a time, and the
// alert-refresh worker has a connection of its own, so a long refresh never
// holds up the interface.
#include "store/binary_copy.hpp"
#include "store/value.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace sl::store {

// A failed statement: PostgreSQL's message, and its SQLSTATE code when the
// server reported one ("23505" unique violation, "23514" check violation …).
struct DbError {
    std::string message;
    std::string sqlstate;
};

using QueryResult = std::expected<Rows, DbError>;

// The SQLSTATE of a statement refused because the server cannot be reached
// (PostgreSQL's connection_failure class).
inline constexpr const char* kDatabaseLost = "08006";

// True when a statement on this thread was refused because the database
// server could not be reached, since the last call; clears the mark. The
// server asks this after each action, to answer "not saved" instead of
// showing the old screen as if the change had worked.
bool takeDatabaseLostMark();

// Why a statement of this thread failed, where the person must be told more
// than "it failed": the disk holding the database is full (SQLSTATE 53100, or
// the server went away and the recovery's probe finds the disk full), or the
// statement ran past kStatementTimeoutSeconds and the server stopped it. The
// worst since the last call; clears the mark.
enum class DbTrouble { None, TimedOut, DiskFull };
DbTrouble takeDatabaseTrouble();

// Our sessions' limits: a statement the server has not finished after this
// long is cancelled (SQLSTATE 57014), and a transaction left open without a
// statement is ended, so a stalled server or a forgotten transaction never
// holds the interface for longer.
inline constexpr int kStatementTimeoutSeconds = 15;
inline constexpr int kIdleInTransactionTimeoutSeconds = 60;

// Brings the server back after its connections broke: `restart` starts our
// own cluster again when its process ended; for an external server there is
// nothing to start (reconnecting is tried either way). `gone`, when set, says
// at no cost that our own server process has ended: a connection's backend
// can still answer for a moment after its server was killed and would then
// drop a transaction at its COMMIT, so a statement checks this first.
struct DbRecovery {
    std::function<std::expected<void, std::string>()> restart;
    std::function<bool()> gone;
    // True when the disk holding the server's data has (next to) no room
    // left: asked when a connection breaks, since a server that cannot
    // write its log stops rather than answer "disk full".
    std::function<bool()> diskFull;
};

enum class DbState { Loading, Ready, Failed };

class Database;

// Creates or migrates the practice schema on `connectionString` (the
// `migrate` command; needs a role that may create tables and triggers).
std::expected<void, std::string> migrateDatabase(const std::string& connectionString);

// The statements of one transaction (see Database::transact).
class Tx {
public:
    // Like Database::query, inside the transaction. After a failed statement
    // the transaction is void: later calls fail at once and it is rolled back.
    QueryResult query(std::string_view sql, const Params& params = {});
    // The rows of a SELECT without parameters, the same as query() gives,
    // read in PostgreSQL's binary copy format: no field is printed by the
    // server or parsed here, and rows are decoded as they arrive. A statement
    // with a column type binary_copy.hpp does not read is run by query().
    QueryResult readAll(std::string_view select);
    // The same, for a SELECT whose last two columns are a UUID key and
    // xmin ("SELECT *, id, xmin FROM t"): those two go to `versions` (sorted
    // by key) instead of the rows.
    QueryResult readAll(std::string_view select, std::vector<RowVersion>& versions);
    // Appends the rows `stream` holds (BinaryCopyWriter::finish) to `target`,
    // "table (column, ...)", with COPY FROM STDIN in binary format.
    std::expected<void, DbError> copyIn(std::string_view target, std::string_view stream);
    // Every row's key and version of `table` (a table of ours with a UUID
    // primary key "id"), sorted by key: what changed since an earlier read
    // shows as a new, missing or different version.
    std::expected<std::vector<RowVersion>, DbError> rowVersions(std::string_view table);

private:
    friend class Database;
    QueryResult readRows(std::string_view select, std::vector<RowVersion>* versions);
    // Runs `select` as COPY … TO STDOUT (FORMAT binary) into `into`.
    std::optional<DbError> copyOut(std::string_view select, BinaryCopyStream& into);
    // Records a failure of this transaction's statements and logs it.
    DbError failed(std::string_view sql, DbError err);
    explicit Tx(void* work) : m_work(work) {}
    void* m_work;  // pqxx::work, kept out of this header
    std::optional<DbError> m_failed;
};

// Builds the current alert list (the scan of the alert scanner). Runs on the
// refresh worker; its queries go through the worker's own connection.
using AlertRefresher = std::function<std::expected<Rows, std::string>(Database&)>;

class Database {
public:
    // Does not connect; open() does.
    explicit Database(std::string connectionString);
    // Lets a running alert refresh finish, then closes the connections.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the database and runs the schema script, exactly once: callers
    // arriving while it runs wait for the same opening and get its outcome;
    // later calls return the stored outcome at once (a failed opening is not
    // retried). On failure logs "Database initialization failed:" with the
    // error. On success starts the first alert refresh.
    std::expected<void, std::string> open();

    DbState state() const;
    // True until opening has succeeded or failed.
    bool loading() const { return state() == DbState::Loading; }
    // The failure text of a failed opening ("Failed to initialize database"
    // when the error had none).
    std::optional<std::string> error() const;

    // Runs one statement (autocommit) with "$1", "$2" … parameters. Before
    // opening finished: DbError "Database not initialized". A statement the
    // database rejects is logged as "SQL query error:" with the SQL and the
    // error, and the error is returned. Statements without rows give an empty
    // list.
    QueryResult query(std::string_view sql, const Params& params = {});

    // Runs `body` inside one transaction: committed when the body returns
    // success and every statement succeeded, rolled back otherwise (also when
    // the body throws, which is rethrown). Returns the body's error or the
    // first failed statement's error. Inside the body use only tx.query:
    // calling query() or transact() on the same thread's connection would
    // wait for itself, so it throws std::logic_error instead. When the
    // connection breaks before COMMIT (the server was killed), the rolled-back
    // body runs once more on a new connection: let it assign what it returns,
    // not add to it.
    //   db.transact([&](Tx& tx) -> std::expected<void, DbError> {
    //       if (auto r = tx.query("UPDATE sessions SET package_id = NULL WHERE package_id = $1", {id}); !r)
    //           return std::unexpected(r.error());
    //       if (auto r = tx.query("DELETE FROM packages WHERE id = $1", {id}); !r)
    //           return std::unexpected(r.error());
    //       return {};
    //   });
    std::expected<void, DbError> transact(const std::function<std::expected<void, DbError>(Tx&)>& body);

    // ---- transit alerts --------------------------------------------------

    // Installs the scan that refreshAlerts runs. Set it before open() so the
    // first refresh uses it. Without one, a refresh leaves the list as it is.
    void setAlertRefresher(AlertRefresher refresher);
    // Installs the reader of the list as the tables hold it (no scan). Set it
    // before open(): the opening publishes that list before the first refresh
    // starts, so whatever is drawn right after the start shows the stored
    // alerts instead of an empty list until the scan ends. A failing read is
    // logged ("Failed to refresh transit alerts:") and leaves the list empty.
    void setStoredAlertsReader(AlertRefresher reader);
    // Called on the worker thread after each new list is published (keep it
    // short; it must not wait for the worker).
    void setAlertsListener(std::function<void()> listener);

    // Requests a refresh and returns at once (the refresher itself must not
    // call it). One refresh runs at a time; a
    // request while one runs schedules exactly one more run after it (however
    // many requests arrive), so the last change is always reflected. Does
    // nothing before the database is ready. A failed refresh logs "Failed to
    // refresh transit alerts:" with the error and keeps the previous list.
    void refreshAlerts();
    // Requests the published list only (no scan), read by the stored-alerts
    // reader: another program on the same database refreshed the alerts.
    void reloadAlertList();
    // Scans this service has run (each refresh that was not covered by
    // another program's): what "one refresh per change" is measured by.
    std::uint64_t alertScans() const;
    // Blocks until no refresh runs and none is scheduled.
    void waitForAlertsIdle();

    // A copy of the current published list (alert rows with client_name).
    Rows transitAlerts() const;
    // Increases by one each time a new list is published.
    std::uint64_t alertsVersion() const;

    const std::string& connectionString() const { return m_connectionString; }

    // True when `pid` is the server process of one of this service's own
    // connections (a notification it sent is this program's own write).
    bool ownBackend(int pid) const;

    // Installs what to run when the server has gone (see DbRecovery).
    void setRecovery(DbRecovery recovery);
    // True while the server cannot be reached and the last recovery failed.
    bool lost() const { return m_lost.load(); }

private:
    struct Connection;
    Connection& connectionForThisThread();
    // Makes sure `c` (locked by the caller) has a live connection: notices a
    // closed one before it is used, reconnects (after the recovery hook) and
    // marks the service lost when that fails. `force`: the connection just
    // failed in use.
    std::expected<void, DbError> ensureLive(Connection& c, bool force);
    std::expected<void, std::string> openOnce();
    void workerLoop();
    void publishStoredAlerts();
    // A scan under the practice-wide advisory lock; the list alone when a
    // refresh another program started after this request already ran.
    std::expected<Rows, std::string> sharedRefresh(const AlertRefresher& refresher, const AlertRefresher& lister);

    std::string m_connectionString;

    // Opening.
    mutable std::mutex m_stateMutex;
    std::condition_variable m_stateCv;
    DbState m_state = DbState::Loading;
    bool m_opening = false;
    std::optional<std::string> m_error;

    // Server loss.
    std::mutex m_recoveryMutex;
    DbRecovery m_recovery;
    std::function<bool()> m_serverGone;  // copy of m_recovery.gone, read without the lock
    std::atomic<bool> m_lost{false};
    std::atomic<std::int64_t> m_lastRecoveryMs{0};

    std::unique_ptr<Connection> m_main;
    std::unique_ptr<Connection> m_workerConn;

    // Alert refresh worker.
    mutable std::mutex m_alertsMutex;
    std::condition_variable m_alertsCv;
    AlertRefresher m_refresher;
    AlertRefresher m_storedReader;
    std::function<void()> m_listener;
    Rows m_alerts;
    std::uint64_t m_alertsVersion = 0;
    std::atomic<std::uint64_t> m_scans{0};
    bool m_refreshPending = false;
    bool m_scanPending = false;  // the pending run scans (else it reads the list)
    bool m_refreshRunning = false;
    bool m_stopWorker = false;
    std::thread m_worker;
};

}  // namespace sl::store
