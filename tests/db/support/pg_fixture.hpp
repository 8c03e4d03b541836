#pragma once
// Database test support. One private PostgreSQL cluster per test process,
// started on first use by the program's own launcher (sl::store::PgCluster) in
// a temporary folder and removed at exit; each test gets a fresh, empty
// database of its own, so tests never see each other's rows.
//
//   #include "db/support/pg_fixture.hpp"
//
//   class ClientsTest : public sl::testing::DbTest {};   // db = opened Database
//   TEST_F(ClientsTest, AddsAClient) {
//       auto r = db->query("INSERT INTO clients (...) VALUES ($1, ...) RETURNING id", {...});
//       ASSERT_TRUE(r) << r.error().message;
//   }
//
// Need the raw database before the schema exists (migration tests)? Use
// freshDatabaseUrl() and open a sl::store::Database on it yourself.
// Works as root (the server then runs as `postgres`) and as a normal user.
// The cluster runs with fsync off: it is thrown away at exit.
#include "store/database.hpp"
#include "store/pg_cluster.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sl::testing {

// The process's test cluster (started on first call; a start failure fails
// the calling test with the launcher's message and returns nullptr).
sl::store::PgCluster* testCluster();

// Creates a new empty database with a unique name; returns its connection
// string, or "" after reporting a failure to GoogleTest.
std::string freshDatabaseUrl();

// A Database on a fresh database, already opened (schema in place, first alert
// refresh done). nullptr after reporting a failure.
std::unique_ptr<sl::store::Database> openFreshDatabase();

// Fixture: each test gets `db`, an opened Database on its own fresh database.
class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<sl::store::Database> db;
};

}  // namespace sl::testing
