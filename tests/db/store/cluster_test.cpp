// The embedded PostgreSQL launcher on clusters of its own: created once and
// reused, recovered after a crash, never outliving the program.
#include "db/support/pg_fixture.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool waitGone(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (alive(pid) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !alive(pid);
}

// One data folder for the life-cycle tests, so the suite pays for one
// initdb (each test still works alone: a missing cluster is created).
class PgClusterLife : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_dir = new TempDir("sl-cluster-test"); }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    static TempDir* s_dir;
};
TempDir* PgClusterLife::s_dir = nullptr;

}  // namespace

// The data folder sits in a private (0700) home, as root's does; as root the
// launcher lets the `postgres` account pass through, and nobody else.
TEST_F(PgClusterLife, CreatedOnceThenReusedWithDataKept) {
    TempDir& dir = *s_dir;
    ::chmod(dir.path.c_str(), 0700);
    const fs::path data = dir.path / "home" / "data";
    fs::create_directories(data);
    ::chmod((dir.path / "home").c_str(), 0700);
    ::chmod(data.c_str(), 0700);
    {
        auto c = PgCluster::start(sl::testing::testClusterOptions(data));
        ASSERT_TRUE(c) << c.error();
        EXPECT_TRUE((*c)->created());
        EXPECT_TRUE(fs::exists(data / "starledger-db-v1" / "PG_VERSION"));
        EXPECT_EQ(fs::status(data / "starledger-db-v1").permissions() & fs::perms::all,
                  fs::perms::owner_all);
        for (const fs::path& p : {dir.path, dir.path / "home", data}) {
            struct stat st {};
            ASSERT_EQ(::stat(p.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07, 0u) << p;  // still closed to other users
        }
        EXPECT_LE((*c)->socketDir().string().size() + 16, 107u);
        Database db((*c)->connectionString());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.query("INSERT INTO clients (name, birth_date, birth_time, birth_place) "
                             "VALUES ('Persisted', '1970-01-01', '00:00', 'Rome')"));
        const fs::path sock = (*c)->socketDir();
        (*c)->stop();
        EXPECT_FALSE(fs::exists(sock));  // the private socket folder goes with the server
    }

    // A crash leaves a postmaster.pid whose pid may now belong to anything
    // (pids repeat after a container restart): here, a live `sleep`.
    pid_t unrelated = ::fork();
    if (unrelated == 0) {
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(127);
    }
    {
        std::ofstream lock(data / "starledger-db-v1" / "postmaster.pid");
        lock << unrelated << "\n" << (data / "starledger-db-v1").string() << "\n";
    }
    auto c = PgCluster::start(sl::testing::testClusterOptions(data));
    ::kill(unrelated, SIGKILL);
    ::waitpid(unrelated, nullptr, 0);
    ASSERT_TRUE(c) << c.error();
    EXPECT_FALSE((*c)->created());
    Database db((*c)->connectionString());
    ASSERT_TRUE(db.open());
    auto r = db.query("SELECT name FROM clients");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 1u);
    EXPECT_EQ(r->front().text("name"), "Persisted");
}

// The server is a child with a parent-death signal: when the program dies
// without stopping it (crash, kill -9), the server shuts down by itself.
TEST_F(PgClusterLife, ServerDoesNotOutliveItsProgram) {
    const fs::path data = s_dir->path / "home" / "data";
    fs::create_directories(data);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t program = ::fork();
    if (program == 0) {
        ::close(fds[0]);
        auto c = PgCluster::start(sl::testing::testClusterOptions(data));
        pid_t server = c ? (*c)->pid() : -1;
        [[maybe_unused]] auto n = ::write(fds[1], &server, sizeof server);
        ::pause();  // killed below
        ::_exit(0);
    }
    ::close(fds[1]);
    pid_t server = -1;
    ASSERT_EQ(::read(fds[0], &server, sizeof server), static_cast<ssize_t>(sizeof server));
    ::close(fds[0]);
    ASSERT_GT(server, 0);
    EXPECT_TRUE(alive(server));
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    EXPECT_TRUE(waitGone(server, std::chrono::seconds(20)));
    // The next start finds the cluster intact.
    auto again = PgCluster::start(sl::testing::testClusterOptions(data));
    ASSERT_TRUE(again) << again.error();
    EXPECT_FALSE((*again)->created());
}

TEST(PgClusterTest, ExternalUrlFromCommandLineOrEnvironment) {
    ::unsetenv("STARLEDGER_DATABASE_URL");
    EXPECT_EQ(externalDatabaseUrl(std::nullopt), std::nullopt);
    EXPECT_EQ(externalDatabaseUrl(std::string("postgresql://cli/db")), "postgresql://cli/db");
    ::setenv("STARLEDGER_DATABASE_URL", "postgresql://env/db", 1);
    EXPECT_EQ(externalDatabaseUrl(std::nullopt), "postgresql://env/db");
    EXPECT_EQ(externalDatabaseUrl(std::string("postgresql://cli/db")), "postgresql://cli/db");
    ::unsetenv("STARLEDGER_DATABASE_URL");

    // An external server is used as given: here the test cluster itself.
    auto* cluster = sl::testing::testCluster();
    ASSERT_NE(cluster, nullptr);
    TempDir dir{"sl-cluster-test"};
    auto server = startDatabaseServer(dir.path, cluster->connectionString("postgres"));
    ASSERT_TRUE(server) << server.error();
    EXPECT_EQ(server->cluster, nullptr);
    EXPECT_FALSE(fs::exists(dir.path / "starledger-db-v1"));
    EXPECT_EQ(server->connectionString, cluster->connectionString("postgres"));
}
