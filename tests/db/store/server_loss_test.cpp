// The database service when its server goes away: our own server killed
// outright is noticed, started again and the statement runs; a server that
// cannot come back makes statements fail at once and says so; text with NUL
// bytes is stored without them; an interrupted first start leaves nothing
// behind.
#include "db/support/pg_fixture.hpp"
#include "store/diag_log.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "db/store/private_cluster.hpp"

using namespace sl::store;
namespace fs = std::filesystem;

namespace {

using sl::testing::TempDir;

const char* kInsertClient =
    "INSERT INTO clients (name, birth_date, birth_time, birth_place) VALUES ($1, '1980-05-05', '10:00', 'Oslo')";

std::size_t clientsNamed(Database& db, const std::string& name) {
    auto r = db.query("SELECT id FROM clients WHERE name = $1", {name});
    EXPECT_TRUE(r) << r.error().message;
    return r ? r->size() : 0;
}

void killAndWait(PgCluster& cluster) {
    ::kill(cluster.pid(), SIGKILL);
    for (int i = 0; i < 500 && cluster.running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// One cluster of its own for the kill tests (the shared test cluster must
// stay up for the other tests).
class ServerLoss : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = PgCluster::start(sl::testing::testClusterOptions(dir.path));
        ASSERT_TRUE(c) << c.error();
        cluster = std::move(*c);
        server.cluster = std::move(cluster);
        server.connectionString = server.cluster->connectionString();
        db = std::make_unique<Database>(server.connectionString);
        db->setRecovery(recoveryFor(server));
        ASSERT_TRUE(db->open());
        db->waitForAlertsIdle();
    }
    void TearDown() override {
        db.reset();
        server.cluster.reset();
    }
    TempDir dir{"sl-loss-test"};
    std::unique_ptr<PgCluster> cluster;
    DatabaseServer server;
    std::unique_ptr<Database> db;
};

}  // namespace

TEST_F(ServerLoss, AKilledServerIsStartedAgainAndTheSaveLands) {
    ASSERT_TRUE(db->query(kInsertClient, {"Before"}));
    const pid_t first = server.cluster->pid();
    killAndWait(*server.cluster);
    ASSERT_FALSE(server.cluster->running());

    // The statement after the kill: noticed, restarted, run.
    auto r = db->query(kInsertClient, {"After"});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_FALSE(takeDatabaseLostMark());
    EXPECT_FALSE(db->lost());
    EXPECT_TRUE(server.cluster->running());
    EXPECT_NE(server.cluster->pid(), first);
    EXPECT_EQ(clientsNamed(*db, "Before"), 1u);
    EXPECT_EQ(clientsNamed(*db, "After"), 1u);

    // A transaction after a second kill runs whole, once.
    killAndWait(*server.cluster);
    auto t = db->transact([&](Tx& tx) -> std::expected<void, DbError> {
        if (auto q = tx.query(kInsertClient, {"InTransaction"}); !q) return std::unexpected(q.error());
        return {};
    });
    ASSERT_TRUE(t) << t.error().message;
    EXPECT_EQ(clientsNamed(*db, "InTransaction"), 1u);

    // The alert worker's own connection comes back too.
    killAndWait(*server.cluster);
    db->refreshAlerts();
    db->waitForAlertsIdle();
    EXPECT_FALSE(db->lost());
    EXPECT_EQ(clientsNamed(*db, "After"), 1u);
}

TEST_F(ServerLoss, AServerThatCannotComeBackRefusesAtOnceAndSaysSo) {
    server.cluster->stop();  // stopped for good: the recovery cannot start it
    std::string logged;
    {
        TempDir logDir{"sl-loss-test"};
        setLogDirectory(logDir.path);
        auto r = db->query(kInsertClient, {"Lost"});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().sqlstate, kDatabaseLost);
        EXPECT_TRUE(takeDatabaseLostMark());
        EXPECT_FALSE(takeDatabaseLostMark());  // taking clears it
        EXPECT_TRUE(db->lost());
        // A transaction is refused the same way, and marks it too.
        auto again = db->transact([](Tx&) -> std::expected<void, DbError> { return {}; });
        EXPECT_FALSE(again);
        EXPECT_EQ(again.error().sqlstate, kDatabaseLost);
        EXPECT_TRUE(takeDatabaseLostMark());
        setLogDirectory("/nonexistent-sl-log-dir");
        std::ifstream in(logDir.path / "starledger.log");
        logged.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(logged.find("Database server lost:"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Database server restart failed:"), std::string::npos) << logged;
}

TEST(ServerLossExternal, AnExternalServerIsReconnectedWhenItIsBack) {
    // The test cluster stands in for an external server; its connection of
    // ours is ended from the server side, as a server restart would.
    auto* cluster = sl::testing::testCluster();
    ASSERT_NE(cluster, nullptr);
    const std::string url = sl::testing::freshDatabaseUrl();
    ASSERT_FALSE(url.empty());
    Database db(url);
    DatabaseServer external{nullptr, url};
    db.setRecovery(recoveryFor(external));
    ASSERT_TRUE(db.open());
    db.waitForAlertsIdle();
    auto pids = db.query("SELECT pg_backend_pid() AS pid");
    ASSERT_TRUE(pids);
    Database admin(cluster->connectionString("postgres"));
    ASSERT_TRUE(admin.open());
    ASSERT_TRUE(admin.query("SELECT pg_terminate_backend($1)", {pids->front().integer("pid")}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto r = db.query(kInsertClient, {"External"});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(clientsNamed(db, "External"), 1u);
}

// The server ends our backend after the body's statements and before its
// COMMIT (a full disk, an administrator's pg_terminate_backend): the COMMIT
// breaks, the save is reported as not done (the lost mark makes the answer
// "not saved"), and the connection replaced behind the transaction is never
// touched by it again (this crashed, or corrupted memory under ASan).
TEST(ServerLossExternal, ACommitCutOffIsNotReportedAsSavedAndTheServiceGoesOn) {
    auto* cluster = sl::testing::testCluster();
    ASSERT_NE(cluster, nullptr);
    const std::string url = sl::testing::freshDatabaseUrl();
    ASSERT_FALSE(url.empty());
    Database db(url);
    DatabaseServer external{nullptr, url};
    db.setRecovery(recoveryFor(external));
    ASSERT_TRUE(db.open());
    db.waitForAlertsIdle();
    Database admin(cluster->connectionString("postgres"));
    ASSERT_TRUE(admin.open());
    takeDatabaseLostMark();
    int runs = 0;
    auto outcome = db.transact([&](Tx& tx) -> std::expected<void, DbError> {
        ++runs;
        if (auto r = tx.query(kInsertClient, {"Cut off"}); !r) return std::unexpected(r.error());
        auto pid = tx.query("SELECT pg_backend_pid() AS pid");
        if (!pid) return std::unexpected(pid.error());
        const auto backend = pid->front().integer("pid");
        EXPECT_TRUE(admin.query("SELECT pg_terminate_backend($1)", {backend}));
        for (int i = 0; i < 200; ++i) {
            auto alive = admin.query("SELECT 1 FROM pg_stat_activity WHERE pid = $1", {backend});
            if (alive && alive->empty()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    });
    EXPECT_FALSE(outcome);
    EXPECT_EQ(runs, 1) << "a COMMIT whose outcome is unknown is never run again";
    EXPECT_TRUE(takeDatabaseLostMark());
    // The next statements run on a new connection; the cut-off row was rolled back.
    EXPECT_EQ(clientsNamed(db, "Cut off"), 0u);
    ASSERT_TRUE(db.query(kInsertClient, {"After"}));
    EXPECT_EQ(clientsNamed(db, "After"), 1u);
    auto again = db.transact([&](Tx& tx) -> std::expected<void, DbError> {
        if (auto r = tx.query(kInsertClient, {"After, in a transaction"}); !r) return std::unexpected(r.error());
        return {};
    });
    EXPECT_TRUE(again) << again.error().message;
}

TEST(NulBytes, TextIsStoredWithoutThemAndTheRestKept) {
    auto db = sl::testing::openFreshDatabase();
    ASSERT_NE(db, nullptr);
    const std::string typed("ab\0cd", 5);
    ASSERT_TRUE(db->query(kInsertClient, {typed}));
    auto r = db->query("SELECT name FROM clients");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(r->front().text("name"), "abcd");
}

TEST(InterruptedFirstStart, LeftoverInitFoldersAreRemoved) {
    TempDir dir{"sl-loss-test"};
    // What a first start killed during initdb leaves: a half-made sibling.
    const fs::path leftover = dir.path / "starledger-db-v1.init-Ab12Cd";
    fs::create_directories(leftover / "base");
    std::ofstream(leftover / "PG_VERSION") << "15\n";
    const fs::path unrelated = dir.path / "starledger-db-v1.backup";
    fs::create_directories(unrelated);
    auto c = PgCluster::start(sl::testing::testClusterOptions(dir.path));
    ASSERT_TRUE(c) << c.error();
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(unrelated));
    EXPECT_TRUE(fs::exists(dir.path / "starledger-db-v1" / "PG_VERSION"));
    for (const auto& e : fs::directory_iterator(dir.path))
        EXPECT_FALSE(e.path().filename().string().starts_with("starledger-db-v1.init-")) << e.path();
}
