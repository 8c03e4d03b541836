// The database service on a full disk: a private cluster on a small tmpfs
// (mounting one needs root; elsewhere the test is skipped) is filled up. The
// save that no longer fits fails without a crash and is marked "disk full";
// once space is freed the next save lands.
#include "db/support/pg_fixture.hpp"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "db/store/private_cluster.hpp"

using namespace sl::store;
namespace fs = std::filesystem;

namespace {

// Text that does not compress (the server would store a repeated letter in
// a few bytes).
std::string incompressible(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string s(size, ' ');
    for (auto& c : s) c = kLetters[rng() % (sizeof kLetters - 1)];
    return s;
}

// Fills the file system of `dir` with one file, leaving nothing free.
void fill(const fs::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string block(1 << 20, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    block.resize(4096);
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
}

class SmallDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || ::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, "size=64m,mode=0711") != 0)
            GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
        mounted = true;
        auto c = PgCluster::start(sl::testing::testClusterOptions(dir.path));
        ASSERT_TRUE(c) << c.error();
        server.cluster = std::move(*c);
        server.connectionString = server.cluster->connectionString();
        db = std::make_unique<Database>(server.connectionString);
        db->setRecovery(recoveryFor(server));
        ASSERT_TRUE(db->open());
        db->waitForAlertsIdle();
    }
    void TearDown() override {
        db.reset();
        server.cluster.reset();
        if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
    }
    sl::testing::TempDir dir{"sl-disk-test"};
    bool mounted = false;
    DatabaseServer server;
    std::unique_ptr<Database> db;
};

std::expected<void, DbError> saveNote(Database& db, const std::string& note) {
    return db.transact([&](Tx& tx) -> std::expected<void, DbError> {
        if (auto r = tx.query("INSERT INTO clients (name, birth_date, birth_time, birth_place, notes) "
                              "VALUES ('Full', '1980-05-05', '10:00', 'Oslo', $1)",
                              {note});
            !r)
            return std::unexpected(r.error());
        return {};
    });
}

}  // namespace

TEST_F(SmallDisk, AFullDiskIsSaidAsSuchAndTheNextSaveAfterFreeingLands) {
    ASSERT_TRUE(db->query("ALTER TABLE clients ADD COLUMN IF NOT EXISTS notes TEXT"));
    ASSERT_TRUE(saveNote(*db, incompressible(1 << 20, 1)));
    const fs::path filler = dir.path / "filler";
    fill(filler);
    takeDatabaseTrouble();
    takeDatabaseLostMark();
    // Saves of 1 MB notes until one no longer fits (the server may keep a
    // little room of its own for a while).
    std::expected<void, DbError> saved;
    DbTrouble trouble = DbTrouble::None;
    int tries = 0;
    for (; tries < 40 && saved; ++tries) {
        saved = saveNote(*db, incompressible(1 << 20, 100 + tries));
        trouble = takeDatabaseTrouble();
    }
    ASSERT_FALSE(saved) << "40 MB more fitted on a full 64 MB disk";
    EXPECT_EQ(trouble, DbTrouble::DiskFull) << saved.error().message;
    takeDatabaseLostMark();

    fs::remove(filler);
    // The next save lands (after a server that stopped for the full disk
    // has been started again by the recovery).
    std::expected<void, DbError> after = std::unexpected(DbError{});
    for (int i = 0; i < 20 && !after; ++i) {
        after = saveNote(*db, incompressible(1 << 20, 999));
        if (!after) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(after) << after.error().message;
    auto n = db->query("SELECT count(*) AS n FROM clients WHERE name = 'Full'");
    ASSERT_TRUE(n);
    EXPECT_GE(n->front().integer("n"), 2);
}
