#include "db/support/pg_fixture.hpp"

#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace sl::testing {
namespace fs = std::filesystem;

namespace {

struct TestCluster {
    fs::path root;
    std::unique_ptr<sl::store::PgCluster> cluster;
    std::string error;

    TestCluster() {
        std::string tmpl = (fs::temp_directory_path() / "sl-test-pg-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            error = "cannot create a temporary folder for the test cluster";
            return;
        }
        root = tmpl;
        // As root the server runs as `postgres`, which must be able to pass
        // through this folder (search only, no listing).
        ::chmod(root.c_str(), 0711);
        sl::store::PgClusterOptions o;
        o.clusterDir = root / "starledger-db-v1";
        o.syncInitdb = false;
        o.serverSettings = {"fsync=off", "synchronous_commit=off", "full_page_writes=off"};
        auto started = sl::store::PgCluster::start(std::move(o));
        if (started) cluster = std::move(*started);
        else error = started.error();
    }

    ~TestCluster() {
        cluster.reset();  // stops the server before its files go
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }
};

TestCluster& shared() {
    static TestCluster instance;
    return instance;
}

}  // namespace

sl::store::PgCluster* testCluster() {
    auto& s = shared();
    if (!s.cluster) {
        ADD_FAILURE() << "test database cluster did not start: " << s.error;
        return nullptr;
    }
    return s.cluster.get();
}

std::string freshDatabaseUrl() {
    static std::atomic<int> counter{0};
    auto* cluster = testCluster();
    if (!cluster) return {};
    const std::string name = fmt::format("t{}_{}", ::getpid(), counter.fetch_add(1));
    PGconn* c = PQconnectdb(cluster->connectionString("postgres").c_str());
    std::string err;
    if (PQstatus(c) != CONNECTION_OK) {
        err = PQerrorMessage(c);
    } else {
        // FILE_COPY copies template1's few files directly; with fsync off it
        // is about twice as fast as logging every page (PostgreSQL 15's default).
        PGresult* r = PQexec(c, fmt::format("CREATE DATABASE {} STRATEGY = FILE_COPY", name).c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK) err = PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(c);
    if (!err.empty()) {
        ADD_FAILURE() << "cannot create test database: " << err;
        return {};
    }
    return cluster->connectionString(name);
}

std::unique_ptr<sl::store::Database> openFreshDatabase() {
    std::string url = freshDatabaseUrl();
    if (url.empty()) return nullptr;
    auto db = std::make_unique<sl::store::Database>(url);
    if (auto r = db->open(); !r) {
        ADD_FAILURE() << "cannot open test database: " << r.error();
        return nullptr;
    }
    db->waitForAlertsIdle();
    return db;
}

void DbTest::SetUp() {
    db = openFreshDatabase();
    ASSERT_NE(db, nullptr);
}

void DbTest::TearDown() { db.reset(); }

}  // namespace sl::testing
