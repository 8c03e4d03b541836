#include "store/database.hpp"

#include "store/binary_copy.hpp"
#include "store/diag_log.hpp"
#include "store/schema.hpp"

#include <fmt/format.h>
#include <libpq-fe.h>
#include <pqxx/pqxx>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace sl::store {
namespace {

constexpr const char* kNotInitialized = "Database not initialized";
constexpr const char* kLostText = "the database server cannot be reached";
// While lost, a statement tries to reconnect at most this often; the others
// fail at once, so a dead server does not make every click wait.
constexpr std::int64_t kLostRetryMs = 3000;

// Set when a statement of this thread was refused for a lost server.
thread_local bool t_lostMark = false;
thread_local DbTrouble t_trouble = DbTrouble::None;

void noteTrouble(const DbError& err) {
    DbTrouble t = DbTrouble::None;
    if (err.sqlstate == "53100" || err.message.find("No space left on device") != std::string::npos)
        t = DbTrouble::DiskFull;
    else if (err.sqlstate == "57014" && err.message.find("statement timeout") != std::string::npos)
        t = DbTrouble::TimedOut;
    if (static_cast<int>(t) > static_cast<int>(t_trouble)) t_trouble = t;
}

std::int64_t steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

DbError lostError() { return DbError{kLostText, kDatabaseLost}; }

// The worker thread of the Database whose refresh is running on it; its
// statements go through that Database's worker connection.
thread_local const Database* t_workerOf = nullptr;
// The connection whose transaction body is running on this thread: a plain
// query() or a nested transact() on it would wait for its own lock forever.
thread_local const void* t_inTransactionOn = nullptr;
constexpr const char* kInsideTransaction =
    "query() or transact() called inside a transaction body; use Tx::query";

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ' || s.back() == '\r')) s.pop_back();
    std::size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\n')) ++start;
    return s.substr(start);
}

// libpqxx puts "ERROR:  " in front of the server's message.
DbError toDbError(const std::exception& e) {
    DbError err;
    err.message = trimmed(e.what());
    if (err.message.starts_with("ERROR:")) err.message = trimmed(err.message.substr(6));
    if (auto sqlError = dynamic_cast<const pqxx::sql_error*>(&e)) err.sqlstate = sqlError->sqlstate();
    return err;
}

std::string oneLine(std::string_view sql) {
    std::string out;
    bool space = false;
    for (char c : sql) {
        if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

void logQueryError(std::string_view sql, const DbError& err) {
    noteTrouble(err);
    logError("SQL query error:", fmt::format("{} — {}", oneLine(sql), err.message));
}

// The IANA name of the computer's zone, so that CURRENT_TIMESTAMP written into
// TIMESTAMP columns is the local wall-clock time (as the rows promise) even
// when the server was set up with another zone.
std::optional<std::string> localZoneName() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name(tz);
        if (name.front() == ':') name.remove_prefix(1);
        if (auto pos = name.find("zoneinfo/"); pos != std::string_view::npos)
            name.remove_prefix(pos + 9);
        if (!name.empty()) return std::string(name);
    }
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/etc/localtime", ec);
    if (!ec) {
        std::string t = target.string();
        if (auto pos = t.find("zoneinfo/"); pos != std::string::npos) return t.substr(pos + 9);
    }
    std::ifstream in("/etc/timezone");
    std::string name;
    if (std::getline(in, name) && !name.empty()) return name;
    return std::nullopt;
}

template <class Transaction>
Rows runStatement(Transaction& tx, std::string_view sql, const Params& params) {
    std::vector<std::optional<std::string>> texts;
    texts.reserve(params.size());
    for (const auto& p : params) texts.push_back(p.toParamText());
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const auto& t : texts) pointers.push_back(t ? t->c_str() : nullptr);

    pqxx::result r = tx.exec_params(std::string(sql), pqxx::prepare::make_dynamic_params(pointers));

    const auto columnCount = static_cast<std::size_t>(r.columns());
    auto columns = std::make_shared<std::vector<std::string>>();
    std::vector<unsigned> types;
    for (pqxx::row::size_type c = 0; c < r.columns(); ++c) {
        columns->emplace_back(r.column_name(c));
        types.push_back(r.column_type(c));
    }
    Rows rows;
    rows.reserve(r.size());
    for (const auto& row : r) {
        std::vector<Value> values;
        values.reserve(columnCount);
        // One field handle per row, stepped across the columns: row[c] would
        // make a new one, with a copy of the result's shared handle (two
        // atomic operations), for every field.
        auto field = row.begin();
        for (std::size_t c = 0; c < columnCount; ++c, ++field) {
            if (field->is_null()) values.emplace_back();
            else values.push_back(decodeField(types[c], std::string_view(field->c_str(), field->size())));
        }
        rows.emplace_back(columns, std::move(values));
    }
    return rows;
}

}  // namespace

struct Database::Connection {
    std::mutex mutex;
    std::unique_ptr<pqxx::connection> conn;
    // The server process behind conn (0 while there is none): notifications
    // it sent are this program's own.
    std::atomic<int> pid{0};
};

namespace {

std::unique_ptr<pqxx::connection> connect(const std::string& connectionString) {
    auto c = std::make_unique<pqxx::connection>(connectionString);
    // libpqxx would silently reconnect a broken connection on next use,
    // without the session settings below; the service reconnects itself.
    c->inhibit_reactivation(true);
    pqxx::nontransaction setup(*c);
    // CREATE … IF NOT EXISTS reports "already exists, skipping" as a notice on
    // every start; only warnings and errors are worth printing.
    setup.exec("SET client_min_messages = warning");
    // Dates are read back from ISO text, whatever the server's default style.
    setup.exec("SET DateStyle = 'ISO, YMD'");
    setup.exec(fmt::format("SET statement_timeout = '{}s'", kStatementTimeoutSeconds));
    setup.exec(fmt::format("SET idle_in_transaction_session_timeout = '{}s'", kIdleInTransactionTimeoutSeconds));
    if (auto zone = localZoneName()) {
        try {
            setup.exec("SET TimeZone = " + c->quote(*zone));
        } catch (const pqxx::sql_error&) {
            // A name the server does not know: keep its own zone.
        }
    }
    return c;
}

// A connection whose server went away while it sat idle: the kernel already
// reports the closed socket (or the server's farewell message is waiting), so
// this costs one poll() and no round trip. An idle connection of ours has
// nothing to read (no LISTEN), so anything readable means the end.
bool looksClosed(pqxx::connection& c) {
    if (!c.is_open()) return true;
    const int fd = c.sock();
    if (fd < 0) return true;
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool broken(const std::unique_ptr<pqxx::connection>& c) { return !c || !c->is_open(); }

// A failed COMMIT is never retried: the server may have committed before the
// connection broke.
std::expected<void, DbError> commitWork(pqxx::work& work) {
    try {
        work.commit();
    } catch (const std::exception& e) {
        DbError err = toDbError(e);
        noteTrouble(err);
        logError("SQL query error:", fmt::format("COMMIT — {}", err.message));
        return std::unexpected(err);
    }
    return {};
}

}  // namespace

bool takeDatabaseLostMark() {
    const bool mark = t_lostMark;
    t_lostMark = false;
    return mark;
}

DbTrouble takeDatabaseTrouble() {
    const DbTrouble t = t_trouble;
    t_trouble = DbTrouble::None;
    return t;
}

// ---- Tx --------------------------------------------------------------------

namespace {

// libpqxx 6 keeps the libpq handle to itself and hands it only to its
// large-object classes; the binary COPY paths below need it for
// PQgetCopyData/PQputCopyData, which libpqxx 6 offers in text format only.
struct RawConnection : pqxx::largeobject {
    static PGconn* of(const pqxx::dbtransaction& t) { return raw_connection(t); }
};

// A libpq result that clears itself.
using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;
PgResult own(PGresult* r) { return PgResult(r, &PQclear); }

DbError resultError(PGconn* conn, const PGresult* r) {
    DbError err;
    err.message = trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn));
    if (err.message.starts_with("ERROR:")) err.message = trimmed(err.message.substr(6));
    if (r)
        if (const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE)) err.sqlstate = state;
    if (PQstatus(conn) != CONNECTION_OK && err.sqlstate.empty()) err.sqlstate = kDatabaseLost;
    return err;
}

// Reads the results left after a COPY until the connection is idle again;
// the first failure among them, if any.
std::optional<DbError> drainResults(PGconn* conn) {
    std::optional<DbError> failure;
    while (PGresult* raw = PQgetResult(conn)) {
        auto r = own(raw);
        const auto status = PQresultStatus(raw);
        if (status == PGRES_COPY_OUT) {
            // A copy cut short on our side: read it to its end.
            char* buf = nullptr;
            while (PQgetCopyData(conn, &buf, 0) > 0) PQfreemem(buf);
            continue;
        }
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && !failure) failure = resultError(conn, raw);
    }
    return failure;
}

}  // namespace

DbError Tx::failed(std::string_view sql, DbError err) {
    logQueryError(sql, err);
    m_failed = err;
    return err;
}

QueryResult Tx::query(std::string_view sql, const Params& params) {
    if (m_failed)
        return std::unexpected(DbError{"current transaction is aborted: " + m_failed->message,
                                       m_failed->sqlstate});
    try {
        return runStatement(*static_cast<pqxx::work*>(m_work), sql, params);
    } catch (const std::exception& e) {
        return std::unexpected(failed(sql, toDbError(e)));
    }
}

QueryResult Tx::readAll(std::string_view select) { return readRows(select, nullptr); }

QueryResult Tx::readAll(std::string_view select, std::vector<RowVersion>& versions) {
    return readRows(select, &versions);
}

QueryResult Tx::readRows(std::string_view select, std::vector<RowVersion>* versions) {
    if (m_failed)
        return std::unexpected(DbError{"current transaction is aborted: " + m_failed->message,
                                       m_failed->sqlstate});
    PGconn* conn = RawConnection::of(*static_cast<pqxx::work*>(m_work));
    const std::string sql(select);

    // The columns' names and types, from the statement's description.
    auto prepared = own(PQprepare(conn, "", sql.c_str(), 0, nullptr));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        return std::unexpected(failed(select, resultError(conn, prepared.get())));
    auto described = own(PQdescribePrepared(conn, ""));
    if (PQresultStatus(described.get()) != PGRES_COMMAND_OK)
        return std::unexpected(failed(select, resultError(conn, described.get())));
    auto columns = std::make_shared<std::vector<std::string>>();
    std::vector<unsigned> types;
    int width = PQnfields(described.get());
    if (versions) {
        constexpr unsigned kUuid = 2950, kXid = 28;
        if (width < 2 || PQftype(described.get(), width - 2) != kUuid || PQftype(described.get(), width - 1) != kXid)
            return std::unexpected(failed(select, DbError{"readAll: the statement does not end in a key and xmin", {}}));
        width -= 2;
    }
    bool binary = true;
    for (int c = 0; c < width; ++c) {
        columns->emplace_back(PQfname(described.get(), c));
        types.push_back(PQftype(described.get(), c));
        binary = binary && binaryReadable(types.back());
    }
    if (!binary) {
        if (versions)
            return std::unexpected(failed(select, DbError{"readAll: a column type the copy reader does not read", {}}));
        return query(select);
    }

    BinaryCopyReader reader(std::move(columns), std::move(types), versions != nullptr);
    if (auto failure = copyOut(select, reader)) return std::unexpected(*failure);
    if (versions) {
        *versions = reader.takeVersions();
        sortByKey(*versions);
    }
    return reader.take();
}

std::expected<std::vector<RowVersion>, DbError> Tx::rowVersions(std::string_view table) {
    if (m_failed)
        return std::unexpected(DbError{"current transaction is aborted: " + m_failed->message,
                                       m_failed->sqlstate});
    RowVersionReader reader;
    if (auto failure = copyOut("SELECT id, xmin FROM " + std::string(table), reader))
        return std::unexpected(*failure);
    auto versions = reader.take();
    sortByKey(versions);
    return versions;
}

std::optional<DbError> Tx::copyOut(std::string_view select, BinaryCopyStream& into) {
    PGconn* conn = RawConnection::of(*static_cast<pqxx::work*>(m_work));
    const std::string copy = "COPY (" + std::string(select) + ") TO STDOUT (FORMAT binary)";
    auto started = own(PQexec(conn, copy.c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_OUT) {
        started.reset();
        DbError err = resultError(conn, nullptr);
        if (auto left = drainResults(conn)) err = *left;
        return failed(select, err);
    }
    started.reset();
    bool readable = true;
    char* buf = nullptr;
    int n = 0;
    while ((n = PQgetCopyData(conn, &buf, 0)) > 0) {
        if (readable) readable = into.feed(std::string_view(buf, std::size_t(n)));
        PQfreemem(buf);
    }
    std::optional<DbError> failure;
    if (n == -2) failure = resultError(conn, nullptr);
    if (auto left = drainResults(conn); left && !failure) failure = left;
    if (!failure && (!readable || !into.finished()))
        failure = DbError{"unreadable binary COPY answer: " +
                              (into.error().empty() ? std::string("it ended early") : into.error()),
                          {}};
    if (failure) return failed(select, *failure);
    return std::nullopt;
}

std::expected<void, DbError> Tx::copyIn(std::string_view target, std::string_view stream) {
    const std::string copy = "COPY " + std::string(target) + " FROM STDIN (FORMAT binary)";
    if (m_failed)
        return std::unexpected(DbError{"current transaction is aborted: " + m_failed->message,
                                       m_failed->sqlstate});
    PGconn* conn = RawConnection::of(*static_cast<pqxx::work*>(m_work));
    auto started = own(PQexec(conn, copy.c_str()));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN) {
        started.reset();
        DbError err = resultError(conn, nullptr);
        if (auto left = drainResults(conn)) err = *left;
        return std::unexpected(failed(copy, err));
    }
    started.reset();
    // The stream in pieces libpq sends as they fill its buffer.
    constexpr std::size_t kPiece = 256 * 1024;
    bool sent = true;
    for (std::size_t at = 0; sent && at < stream.size(); at += kPiece) {
        const auto piece = stream.substr(at, kPiece);
        sent = PQputCopyData(conn, piece.data(), static_cast<int>(piece.size())) == 1;
    }
    std::optional<DbError> failure;
    if (!sent || PQputCopyEnd(conn, nullptr) != 1) failure = resultError(conn, nullptr);
    if (auto left = drainResults(conn); left && !failure) failure = left;
    if (failure) return std::unexpected(failed(copy, *failure));
    return {};
}

// ---- Database ----------------------------------------------------------------

Database::Database(std::string connectionString)
    : m_connectionString(std::move(connectionString)),
      m_main(std::make_unique<Connection>()),
      m_workerConn(std::make_unique<Connection>()) {}

Database::~Database() {
    {
        std::lock_guard lock(m_alertsMutex);
        m_stopWorker = true;
        m_refreshPending = false;
    }
    m_alertsCv.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

DbState Database::state() const {
    std::lock_guard lock(m_stateMutex);
    return m_state;
}

std::optional<std::string> Database::error() const {
    std::lock_guard lock(m_stateMutex);
    return m_error;
}

std::expected<void, std::string> Database::open() {
    {
        std::unique_lock lock(m_stateMutex);
        if (m_opening || m_state != DbState::Loading) {
            m_stateCv.wait(lock, [&] { return m_state != DbState::Loading; });
            if (m_state == DbState::Ready) return {};
            return std::unexpected(*m_error);
        }
        m_opening = true;
    }
    auto result = openOnce();
    {
        std::lock_guard lock(m_stateMutex);
        if (result) {
            m_state = DbState::Ready;
        } else {
            m_state = DbState::Failed;
            m_error = result.error().empty() ? "Failed to initialize database" : result.error();
            result = std::unexpected(*m_error);
        }
    }
    m_stateCv.notify_all();
    if (!result) {
        logError("Database initialization failed:", result.error());
        return result;
    }
    publishStoredAlerts();
    {
        std::lock_guard lock(m_alertsMutex);
        m_worker = std::thread([this] { workerLoop(); });
    }
    refreshAlerts();
    return result;
}

namespace {

// The version the database's starledger_schema row holds (schemaVersion of
// the program that migrated it last); 0 when there is
// none (a new database, or one made before the row existed).
int storedSchemaVersion(pqxx::connection& c) {
    pqxx::nontransaction probe(c);
    auto exists = probe.exec("SELECT to_regclass('starledger_schema') IS NOT NULL");
    if (exists.empty() || !exists[0][0].as<bool>()) return 0;
    auto r = probe.exec("SELECT COALESCE(max(version), 0) FROM starledger_schema");
    return r.empty() ? 0 : r[0][0].as<int>();
}

// Arbitrary constants of ours for pg_advisory_*lock: one key per purpose,
// shared by every program on the same database.
constexpr std::int64_t kMigrationLockKey = 0x5374'6172'4d69'6701;  // "StarMig"
constexpr std::int64_t kAlertRefreshLockKey = 0x5374'6172'416c'7201;  // "StarAlr"

}  // namespace

static std::expected<void, std::string> migrateSchema(pqxx::connection& c) {
    try {
        // One batch: a statement that fails leaves the schema as it was.
        // Programs starting together on a new database take turns.
        pqxx::work tx(c);
        // A migration of a large practice may take longer than one
        // interface statement is allowed to.
        tx.exec("SET LOCAL statement_timeout = 0");
        tx.exec(fmt::format("SELECT pg_advisory_xact_lock({})", kMigrationLockKey));
        for (const std::string& statement : migrationStatements()) tx.exec(statement);
        tx.commit();
        return {};
    } catch (const pqxx::sql_error& e) {
        // libpqxx 6 does not always carry the SQLSTATE; its exception class
        // and the server's wording say the same.
        const std::string text = toDbError(e).message;
        if (e.sqlstate() == "42501" || dynamic_cast<const pqxx::insufficient_privilege*>(&e) ||
            text.starts_with("permission denied") || text.starts_with("must be owner"))
            return std::unexpected(fmt::format(
                "the database role may not change the schema ({}); run `starledger --database-url … migrate` "
                "once as a role that may (the database's owner)",
                toDbError(e).message));
        return std::unexpected(toDbError(e).message);
    } catch (const std::exception& e) {
        return std::unexpected(toDbError(e).message);
    }
}

std::expected<void, std::string> migrateDatabase(const std::string& connectionString) {
    try {
        auto c = connect(connectionString);
        return migrateSchema(*c);
    } catch (const std::exception& e) {
        return std::unexpected(toDbError(e).message);
    }
}

std::expected<void, std::string> Database::openOnce() {
    try {
        auto main = connect(m_connectionString);
        // A database already at this program's schema is used as it is: the
        // role needs no right beyond reading and writing rows.
        if (storedSchemaVersion(*main) != schemaVersion())
            if (auto migrated = migrateSchema(*main); !migrated) return migrated;
        auto worker = connect(m_connectionString);
        std::lock_guard a(m_main->mutex);
        std::lock_guard b(m_workerConn->mutex);
        m_main->conn = std::move(main);
        m_workerConn->conn = std::move(worker);
        m_main->pid = m_main->conn->backendpid();
        m_workerConn->pid = m_workerConn->conn->backendpid();
        return {};
    } catch (const std::exception& e) {
        return std::unexpected(toDbError(e).message);
    }
}

bool Database::ownBackend(int pid) const {
    return pid != 0 && (pid == m_main->pid.load() || pid == m_workerConn->pid.load());
}

Database::Connection& Database::connectionForThisThread() {
    return t_workerOf == this ? *m_workerConn : *m_main;
}

QueryResult Database::query(std::string_view sql, const Params& params) {
    if (state() != DbState::Ready) return std::unexpected(DbError{kNotInitialized, {}});
    Connection& c = connectionForThisThread();
    if (t_inTransactionOn == &c) throw std::logic_error(kInsideTransaction);
    std::lock_guard lock(c.mutex);
    if (auto live = ensureLive(c, false); !live) return std::unexpected(live.error());
    for (int attempt = 0;; ++attempt) {
        try {
            pqxx::nontransaction tx(*c.conn);
            return runStatement(tx, sql, params);
        } catch (const std::exception& e) {
            DbError err = toDbError(e);
            if (!broken(c.conn)) {
                logQueryError(sql, err);
                return std::unexpected(err);
            }
            // The server went away during the statement. A killed server's
            // backend finishes the statement it runs and the connection breaks
            // only after; a crashed backend's statement is rolled back. Either
            // way running it once more on a new connection is what the user
            // asked for.
            logError("Database connection lost:", err.message);
            if (attempt > 0) {
                m_lost = true;
                t_lostMark = true;
                return std::unexpected(lostError());
            }
            if (auto live = ensureLive(c, true); !live) return std::unexpected(live.error());
        }
    }
}

void Database::setRecovery(DbRecovery recovery) {
    std::lock_guard lock(m_recoveryMutex);
    m_serverGone = recovery.gone;
    m_recovery = std::move(recovery);
}

std::expected<void, DbError> Database::ensureLive(Connection& c, bool force) {
    if (!force && c.conn && !m_lost && !looksClosed(*c.conn) && !(m_serverGone && m_serverGone())) return {};
    if (!force && m_lost && steadyMs() - m_lastRecoveryMs.load() < kLostRetryMs) {
        t_lostMark = true;
        return std::unexpected(lostError());
    }
    std::lock_guard lock(m_recoveryMutex);
    m_lastRecoveryMs = steadyMs();
    // A server that cannot write its log ends its connections: say why.
    if (m_recovery.diskFull && m_recovery.diskFull()) t_trouble = DbTrouble::DiskFull;
    auto reconnect = [&]() -> std::optional<std::string> {
        try {
            c.conn = connect(m_connectionString);
            c.pid = c.conn->backendpid();
            return std::nullopt;
        } catch (const std::exception& e) {
            c.conn.reset();
            c.pid = 0;
            return toDbError(e).message;
        }
    };
    auto failure = reconnect();
    if (failure && m_recovery.restart) {
        // The server itself is gone: start it again (our own cluster).
        if (auto started = m_recovery.restart(); !started) {
            logError("Database server restart failed:", started.error());
        } else {
            logError("Database server restarted:", "after its connection was lost");
            failure = reconnect();
        }
    }
    if (!failure) {
        if (m_lost.exchange(false)) logError("Database connection restored:", "statements run again");
        return {};
    }
    if (!m_lost.exchange(true)) logError("Database server lost:", *failure);
    t_lostMark = true;
    return std::unexpected(lostError());
}

std::expected<void, DbError> Database::transact(
    const std::function<std::expected<void, DbError>(Tx&)>& body) {
    if (state() != DbState::Ready) return std::unexpected(DbError{kNotInitialized, {}});
    Connection& c = connectionForThisThread();
    if (t_inTransactionOn == &c) throw std::logic_error(kInsideTransaction);
    std::lock_guard lock(c.mutex);
    if (auto live = ensureLive(c, false); !live) return std::unexpected(live.error());
    for (int attempt = 0;; ++attempt) {
        std::optional<pqxx::work> work;
        try {
            work.emplace(*c.conn);
        } catch (const std::exception& e) {
            DbError err = toDbError(e);
            if (broken(c.conn) && attempt == 0) {
                logError("Database connection lost:", err.message);
                if (auto live = ensureLive(c, true); !live) return std::unexpected(live.error());
                continue;
            }
            logError("SQL query error:", fmt::format("BEGIN — {}", err.message));
            return std::unexpected(err);
        }
        Tx tx(&*work);
        struct Mark {
            explicit Mark(const void* c) { t_inTransactionOn = c; }
            ~Mark() { t_inTransactionOn = nullptr; }
        };
        std::expected<void, DbError> outcome;
        {
            Mark mark(&c);
            outcome = body(tx);  // pqxx::work rolls back if this throws
        }
        if (outcome && tx.m_failed) outcome = std::unexpected(*tx.m_failed);
        if (outcome) {
            auto committed = commitWork(*work);
            // The transaction object refers to the connection: it ends before
            // ensureLive may replace that connection.
            work.reset();
            // The connection broke at COMMIT: whether it was stored cannot be
            // known here, so the action is not reported as done; the server
            // is brought back now for what follows.
            if (!committed && broken(c.conn)) {
                (void)ensureLive(c, true);
                t_lostMark = true;
            }
            return committed;
        }
        try {
            work->abort();
        } catch (const std::exception&) {
        }
        work.reset();
        // The connection broke before COMMIT was sent: the server rolled the
        // transaction back, so the body runs once more on a new connection.
        if (broken(c.conn) && attempt == 0) {
            logError("Database connection lost:", outcome.error().message);
            if (auto live = ensureLive(c, true); !live) return std::unexpected(live.error());
            continue;
        }
        if (broken(c.conn)) t_lostMark = true;
        return outcome;
    }
}


// ---- transit alerts ------------------------------------------------------------

void Database::setAlertRefresher(AlertRefresher refresher) {
    std::lock_guard lock(m_alertsMutex);
    m_refresher = std::move(refresher);
}

void Database::setStoredAlertsReader(AlertRefresher reader) {
    std::lock_guard lock(m_alertsMutex);
    m_storedReader = std::move(reader);
}

void Database::publishStoredAlerts() {
    AlertRefresher reader;
    {
        std::lock_guard lock(m_alertsMutex);
        reader = m_storedReader;
    }
    if (!reader) return;
    std::expected<Rows, std::string> rows = std::unexpected(std::string());
    try {
        rows = reader(*this);
    } catch (const std::exception& e) {
        rows = std::unexpected(std::string(e.what()));
    }
    if (!rows) {
        logError("Failed to refresh transit alerts:", rows.error());
        return;
    }
    // Published before the worker starts and before the workspace hears that
    // the database is open, so no listener is told: the first reload reads it.
    std::lock_guard lock(m_alertsMutex);
    m_alerts = std::move(*rows);
    ++m_alertsVersion;
}

void Database::setAlertsListener(std::function<void()> listener) {
    std::lock_guard lock(m_alertsMutex);
    m_listener = std::move(listener);
}

void Database::refreshAlerts() {
    if (state() != DbState::Ready) return;
    {
        std::lock_guard lock(m_alertsMutex);
        if (m_stopWorker) return;
        m_refreshPending = true;  // however many requests arrive, one more run
        m_scanPending = true;
    }
    m_alertsCv.notify_all();
}

void Database::reloadAlertList() {
    if (state() != DbState::Ready) return;
    {
        std::lock_guard lock(m_alertsMutex);
        if (m_stopWorker) return;
        m_refreshPending = true;
    }
    m_alertsCv.notify_all();
}

std::uint64_t Database::alertScans() const { return m_scans.load(); }

std::expected<Rows, std::string> Database::sharedRefresh(const AlertRefresher& refresher,
                                                         const AlertRefresher& lister) {
    if (!refresher) return lister(*this);
    // The server's clock now, after the request: a refresh another program
    // starts later reads every change made before it.
    auto asked = query("SELECT clock_timestamp()::text AS t");
    if (!asked || asked->empty()) return refresher(*this);  // the scan reports the failure itself
    const std::string askedAt = asked->front().text("t");
    // One refresh at a time among all programs on this database. The lock
    // is tried, not waited for in the server, so that a closing program
    // never hangs on another's long scan.
    const std::string tryLock = fmt::format("SELECT pg_try_advisory_lock({}) AS got", kAlertRefreshLockKey);
    for (;;) {
        auto got = query(tryLock);
        if (!got) return std::unexpected(got.error().message);
        if (!got->empty() && got->front().boolean("got")) break;
        std::unique_lock lock(m_alertsMutex);
        if (m_alertsCv.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_stopWorker; }))
            return std::unexpected(std::string("the program is closing"));
    }
    struct Unlock {
        Database& db;
        ~Unlock() { (void)db.query("SELECT pg_advisory_unlock_all()"); }
    } unlock{*this};
    auto covered = query(
        "SELECT started_at IS NOT NULL AND started_at > $1::timestamptz AS yes FROM alert_refresh_runs WHERE id = 1",
        {askedAt});
    if (covered && !covered->empty() && covered->front().boolean("yes") && lister) return lister(*this);
    if (auto r = query("UPDATE alert_refresh_runs SET started_at = clock_timestamp() WHERE id = 1"); !r)
        return std::unexpected(r.error().message);
    ++m_scans;
    auto list = refresher(*this);
    // Every program reads the new list (a superuser's refresh may have set
    // the row triggers aside).
    if (list) (void)query(fmt::format("SELECT pg_notify('{}', 'transit_alerts')", kChangeChannel));
    return list;
}

void Database::waitForAlertsIdle() {
    std::unique_lock lock(m_alertsMutex);
    m_alertsCv.wait(lock, [&] { return (!m_refreshPending && !m_refreshRunning) || m_stopWorker; });
}

Rows Database::transitAlerts() const {
    std::lock_guard lock(m_alertsMutex);
    return m_alerts;
}

std::uint64_t Database::alertsVersion() const {
    std::lock_guard lock(m_alertsMutex);
    return m_alertsVersion;
}

void Database::workerLoop() {
    t_workerOf = this;
    std::unique_lock lock(m_alertsMutex);
    for (;;) {
        m_alertsCv.wait(lock, [&] { return m_refreshPending || m_stopWorker; });
        if (m_stopWorker) break;
        m_refreshPending = false;
        m_refreshRunning = true;
        AlertRefresher refresher = m_refresher;
        lock.unlock();

        std::optional<std::expected<Rows, std::string>> outcome;
        const bool scan = std::exchange(m_scanPending, false);
        AlertRefresher lister = m_storedReader;
        if (refresher || lister) {
            try {
                outcome = scan ? sharedRefresh(refresher, lister) : lister ? lister(*this) : refresher(*this);
            } catch (const std::exception& e) {
                outcome = std::unexpected(std::string(e.what()));
            }
        }
        std::function<void()> listener;
        lock.lock();
        if (outcome && *outcome) {
            m_alerts = std::move(**outcome);
            ++m_alertsVersion;
            listener = m_listener;
        }
        if (outcome && !*outcome) {
            lock.unlock();
            logError("Failed to refresh transit alerts:", outcome->error());
            lock.lock();
        }
        if (listener) {
            lock.unlock();
            listener();
            lock.lock();
        }
        m_refreshRunning = false;
        m_alertsCv.notify_all();
    }
    t_workerOf = nullptr;
}

}  // namespace sl::store
