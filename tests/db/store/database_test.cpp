// The query service against a real PostgreSQL: value mapping both ways, the
// failure paths and their log lines, opening once, transactions.
#include "db/support/pg_fixture.hpp"

#include <cstdlib>
#include <functional>
#include <vector>
#include <ctime>
#include <thread>

using namespace sl::store;
using sl::testing::DbTest;

namespace {

// Inserts one client and returns its id.
std::string addClient(Database& db, const std::string& name, const std::string& status = "active") {
    auto r = db.query(
        "INSERT INTO clients (name, birth_date, birth_time, birth_place, status) "
        "VALUES ($1, $2, $3, $4, $5) RETURNING id",
        {name, CalendarDate{1988, 3, 21}, "14:30", "Izmir, Turkey", status});
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? r->at(0).text("id") : std::string();
}

class ScopedTz {
public:
    explicit ScopedTz(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTz() {
        if (m_old) ::setenv("TZ", m_old->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

}  // namespace

class QueryTest : public DbTest {};

TEST_F(QueryTest, ColumnTypesMapToTheirValues) {
    auto r = db->query(
        "SELECT 'a'::text AS t, 'b'::varchar(10) AS v, gen_random_uuid() AS u, "
        "'14:30'::time AS tm, '09:05:07.25'::time AS tm_frac, 42::integer AS i, "
        "9007199254740993::bigint AS big, 2.5::double precision AS d, 3.25::numeric AS n, "
        "true AS yes, false AS no, NULL::text AS nothing, '1988-03-21'::date AS dt, "
        "'2024-02-29 23:59:58.5'::timestamp AS ts, (SELECT COUNT(*) FROM clients) AS cnt");
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_EQ(r->size(), 1u);
    const Row& row = r->front();
    EXPECT_EQ(row.text("t"), "a");
    EXPECT_EQ(row.text("v"), "b");
    EXPECT_EQ(row.text("u").size(), 36u);
    EXPECT_EQ(row.text("tm"), "14:30:00");
    EXPECT_EQ(row.text("tm_frac"), "09:05:07");
    EXPECT_EQ(row.integer("i"), 42);
    EXPECT_EQ(row.integer("big"), 9007199254740993);
    EXPECT_DOUBLE_EQ(row.number("d"), 2.5);
    EXPECT_DOUBLE_EQ(row.number("n"), 3.25);
    EXPECT_TRUE(row.boolean("yes"));
    EXPECT_EQ(row.optBool("no"), false);
    EXPECT_TRUE(row.isNull("nothing"));
    EXPECT_EQ(row.optText("nothing"), std::nullopt);
    EXPECT_EQ(row.text("nothing"), "");
    EXPECT_EQ(row.date("dt"), (CalendarDate{1988, 3, 21}));
    EXPECT_EQ(row.dateTime("ts"), (LocalDateTime{{2024, 2, 29}, 23, 59, 58, 500000}));
    EXPECT_TRUE(row.get("cnt").isInteger());
    EXPECT_EQ(row.integer("cnt"), 0);
    EXPECT_THROW(row.get("missing"), std::out_of_range);
    EXPECT_THROW((void)row.number("t"), std::logic_error);
}

TEST_F(QueryTest, ParametersOfEveryKindRoundTrip) {
    auto r = db->query(
        "SELECT $1::text AS t, $2::integer AS i, $3::double precision AS d, $4::boolean AS b, "
        "$5::text AS n, $6::date AS dt, $7::timestamp AS ts, $8::text AS quote",
        {"Ayşe", 120, 0.1, true, nullptr, CalendarDate{2000, 2, 29},
         LocalDateTime{{2024, 1, 2}, 3, 4, 5, 6}, "O'Brien; DROP TABLE clients; --"});
    ASSERT_TRUE(r) << r.error().message;
    const Row& row = r->front();
    EXPECT_EQ(row.text("t"), "Ayşe");
    EXPECT_EQ(row.integer("i"), 120);
    EXPECT_DOUBLE_EQ(row.number("d"), 0.1);
    EXPECT_TRUE(row.boolean("b"));
    EXPECT_TRUE(row.isNull("n"));
    EXPECT_EQ(row.date("dt"), (CalendarDate{2000, 2, 29}));
    EXPECT_EQ(row.dateTime("ts"), (LocalDateTime{{2024, 1, 2}, 3, 4, 5, 6}));
    EXPECT_EQ(row.text("quote"), "O'Brien; DROP TABLE clients; --");
}

TEST_F(QueryTest, StatementWithoutRowsGivesEmptyList) {
    auto r = db->query("UPDATE clients SET name = name WHERE false");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(r->empty());
}

// A stored calendar date must never move with the computer's zone: a birth
// date of 1988-03-21 stays 1988-03-21 west and east of UTC.
TEST_F(QueryTest, DateIsNotShiftedByTheLocalZone) {
    for (const char* zone : {"America/Los_Angeles", "Asia/Tokyo", "Pacific/Kiritimati"}) {
        SCOPED_TRACE(zone);
        ScopedTz tz(zone);
        Database local(db->connectionString());  // connects with TZ in force
        ASSERT_TRUE(local.open());
        auto id = addClient(local, std::string("TZ ") + zone);
        auto r = local.query("SELECT birth_date FROM clients WHERE id = $1", {id});
        ASSERT_TRUE(r) << r.error().message;
        const CalendarDate d = r->front().date("birth_date");
        EXPECT_EQ(d, (CalendarDate{1988, 3, 21}));
        EXPECT_EQ(d.iso(), "1988-03-21");
        // 1988-03-21T00:00:00Z = 574905600 s (6654 days after 1970-01-01).
        EXPECT_EQ(d.utcMillis(), 574905600000);
        auto byDate = local.query("SELECT COUNT(*) AS n FROM clients WHERE birth_date = $1",
                                  {CalendarDate{1988, 3, 21}});
        ASSERT_TRUE(byDate);
        EXPECT_GE(byDate->front().integer("n"), 1);
    }
}

// Rows written by CURRENT_TIMESTAMP hold the local wall-clock time.
TEST_F(QueryTest, CurrentTimestampIsLocalWallClock) {
    ScopedTz tz("Asia/Tokyo");  // UTC+9 all year, no daylight saving
    Database local(db->connectionString());
    ASSERT_TRUE(local.open());
    auto r = local.query("SELECT CURRENT_TIMESTAMP::timestamp AS local, "
                         "(CURRENT_TIMESTAMP AT TIME ZONE 'UTC') AS utc");
    ASSERT_TRUE(r);
    auto local9 = r->front().dateTime("local");
    auto utc = r->front().dateTime("utc");
    EXPECT_EQ((local9.hour - utc.hour + 24) % 24, 9);
}

TEST_F(QueryTest, FailedStatementIsLoggedAndReturned) {
    ::testing::internal::CaptureStderr();
    auto r = db->query("SELECT * FROM no_such_table WHERE id = $1", {1});
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("no_such_table"), std::string::npos);
    EXPECT_EQ(r.error().sqlstate, "42P01");
    EXPECT_EQ(log.rfind("SQL query error: ", 0), 0u) << log;
    EXPECT_NE(log.find("SELECT * FROM no_such_table"), std::string::npos) << log;
    // The service stays usable.
    EXPECT_TRUE(db->query("SELECT 1"));
}

TEST(DatabaseOpening, QueryBeforeOpeningFails) {
    Database db(sl::testing::freshDatabaseUrl());
    EXPECT_TRUE(db.loading());
    auto r = db.query("SELECT 1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Database not initialized");
    auto t = db.transact([](Tx&) -> std::expected<void, DbError> { return {}; });
    ASSERT_FALSE(t);
    EXPECT_EQ(t.error().message, "Database not initialized");
}

TEST(DatabaseOpening, ConcurrentOpenersShareOneOpening) {
    Database db(sl::testing::freshDatabaseUrl());
    int calls = 0;
    std::mutex m;
    db.setAlertRefresher([&](Database&) -> std::expected<Rows, std::string> {
        std::lock_guard lock(m);
        ++calls;
        return Rows{};
    });
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            if (db.open()) ++ok;
        });
    for (auto& t : threads) t.join();
    db.waitForAlertsIdle();
    EXPECT_EQ(ok.load(), 6);
    EXPECT_EQ(db.state(), DbState::Ready);
    EXPECT_EQ(calls, 1);  // one opening → one first refresh
    EXPECT_EQ(db.alertsVersion(), 1u);
}

TEST(DatabaseOpening, FailedOpeningIsLoggedAndKept) {
    auto* cluster = sl::testing::testCluster();
    ASSERT_NE(cluster, nullptr);
    Database db(cluster->connectionString("no_such_database"));
    ::testing::internal::CaptureStderr();
    auto r = db.open();
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r);
    EXPECT_EQ(db.state(), DbState::Failed);
    EXPECT_FALSE(db.loading());
    ASSERT_TRUE(db.error());
    EXPECT_NE(db.error()->find("no_such_database"), std::string::npos);
    EXPECT_EQ(log.rfind("Database initialization failed: ", 0), 0u) << log;
    // Not retried: the same outcome, no second log line.
    ::testing::internal::CaptureStderr();
    auto again = db.open();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), *db.error());
    EXPECT_EQ(db.query("SELECT 1").error().message, "Database not initialized");
}

class TransactionTest : public DbTest {};

TEST_F(TransactionTest, CommitsAllOrNothing) {
    const std::string id = addClient(*db, "Tx Client");
    auto ok = db->transact([&](Tx& tx) -> std::expected<void, DbError> {
        for (int i = 0; i < 3; ++i)
            if (auto r = tx.query("INSERT INTO sessions (client_id, session_date) VALUES ($1, $2)",
                                  {id, CalendarDate{2024, 1, 1 + i}});
                !r)
                return std::unexpected(r.error());
        return {};
    });
    ASSERT_TRUE(ok) << ok.error().message;

    ::testing::internal::CaptureStderr();
    auto failed = db->transact([&](Tx& tx) -> std::expected<void, DbError> {
        (void)tx.query("DELETE FROM sessions WHERE client_id = $1", {id});
        (void)tx.query("INSERT INTO clients (name) VALUES ($1)", {"no birth data"});  // NOT NULL
        auto after = tx.query("SELECT 1");
        EXPECT_FALSE(after);  // the transaction is void after a failure
        return {};            // even when the body ignores the error
    });
    std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().sqlstate, "23502");
    EXPECT_NE(log.find("SQL query error:"), std::string::npos);
    auto n = db->query("SELECT COUNT(*) AS n FROM sessions WHERE client_id = $1", {id});
    EXPECT_EQ(n->front().integer("n"), 3);  // the delete was rolled back

    auto bodyError = db->transact([&](Tx& tx) -> std::expected<void, DbError> {
        (void)tx.query("DELETE FROM sessions WHERE client_id = $1", {id});
        return std::unexpected(DbError{"changed my mind", {}});
    });
    ASSERT_FALSE(bodyError);
    EXPECT_EQ(bodyError.error().message, "changed my mind");
    n = db->query("SELECT COUNT(*) AS n FROM sessions WHERE client_id = $1", {id});
    EXPECT_EQ(n->front().integer("n"), 3);
}

TEST_F(TransactionTest, QueryInsideBodyIsRefusedInsteadOfDeadlocking) {
    EXPECT_THROW((void)db->transact([&](Tx&) -> std::expected<void, DbError> {
        (void)db->query("SELECT 1");
        return {};
    }),
                 std::logic_error);
    EXPECT_TRUE(db->query("SELECT 1"));  // lock released, connection usable
}

TEST_F(QueryTest, SeveralThreadsQueryAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                auto r = db->query("SELECT $1::integer * 2 AS v", {t * 100 + i});
                if (!r || r->front().integer("v") != (t * 100 + i) * 2) ++failures;
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

// Our sessions carry the limits that keep a stalled server from holding the
// interface, and a statement stopped by the limit is marked as timed out (the
// action's answer then says so); other failures leave no such mark.
TEST_F(QueryTest, SessionsAreLimitedAndAStoppedStatementIsMarkedTimedOut) {
    auto limit = db->query("SELECT current_setting('statement_timeout') AS s, "
                           "current_setting('idle_in_transaction_session_timeout') AS i");
    ASSERT_TRUE(limit) << limit.error().message;
    EXPECT_EQ(limit->front().text("s"), "15s");
    EXPECT_EQ(limit->front().text("i"), "1min");

    takeDatabaseTrouble();
    struct Case {
        const char* what;
        std::function<bool()> run;
        DbTrouble mark;
    };
    const std::vector<Case> cases = {
        {"a plain failure", [&] { return bool(db->query("SELECT * FROM no_such_table")); }, DbTrouble::None},
        {"a statement past the limit", [&] {
             auto tx = db->transact([](Tx& t) -> std::expected<void, DbError> {
                 if (auto r = t.query("SET LOCAL statement_timeout = '50ms'"); !r) return std::unexpected(r.error());
                 if (auto r = t.query("SELECT pg_sleep(2)"); !r) return std::unexpected(r.error());
                 return {};
             });
             return bool(tx);
         }, DbTrouble::TimedOut},
        {"the next statement", [&] { return bool(db->query("SELECT 1")); }, DbTrouble::None},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(c.run() && c.mark != DbTrouble::None) << c.what;
        EXPECT_EQ(takeDatabaseTrouble(), c.mark) << c.what;
    }
}
