// Several programs on one PostgreSQL server, as a group practice runs them: a
// cluster of the test's own with password (SCRAM) authentication for every
// role but the superuser that sets it up, the schema migrated by the
// database's owner and the programs running as a role with row rights only.
// Each "instance" is what main wires: a Database, a Workspace and the change
// listener between them.
#include "store/change_listener.hpp"
#include "store/database.hpp"
#include "store/pg_cluster.hpp"
#include "i18n/texts.hpp"
#include "ui/html.hpp"
#include "workspace/screen.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace sl::store;
using namespace sl::workspace;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr const char* kOwnerPassword = "owner-Secret-7";
constexpr const char* kAssistantPassword = "assistant-Secret-9";

// Runs statements as the cluster's superuser (trusted on the private socket).
void superuser(const std::string& url, std::initializer_list<std::string> statements) {
    PGconn* c = PQconnectdb(url.c_str());
    ASSERT_EQ(PQstatus(c), CONNECTION_OK) << PQerrorMessage(c);
    for (const auto& sql : statements) {
        PGresult* r = PQexec(c, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << sql << ": " << PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(c);
}

struct PasswordCluster {
    fs::path root;
    std::unique_ptr<PgCluster> cluster;
    std::string error;

    PasswordCluster() {
        std::string tmpl = (fs::temp_directory_path() / "sl-shared-pg-XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) {
            error = "cannot create a temporary folder";
            return;
        }
        root = tmpl;
        ::chmod(root.c_str(), 0711);  // the server (as `postgres` under root) passes through
        // Only the setting-up superuser is trusted; everyone else proves a password.
        const fs::path hba = root / "pg_hba.conf";
        std::ofstream(hba) << "local all starledger trust\nlocal all all scram-sha-256\n";
        ::chmod(hba.c_str(), 0644);
        PgClusterOptions o;
        o.clusterDir = root / "starledger-db-v1";
        o.syncInitdb = false;
        o.serverSettings = {"fsync=off", "synchronous_commit=off", "full_page_writes=off",
                            "hba_file=" + hba.string(), "password_encryption=scram-sha-256"};
        auto started = PgCluster::start(std::move(o));
        if (started) cluster = std::move(*started);
        else error = started.error();
        if (!cluster) return;
        superuser(cluster->connectionString("postgres"),
                  {fmt::format("CREATE ROLE practice_owner LOGIN PASSWORD '{}'", kOwnerPassword),
                   fmt::format("CREATE ROLE assistant LOGIN PASSWORD '{}'", kAssistantPassword)});
    }
    ~PasswordCluster() {
        cluster.reset();
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }

    // A connection string for `role` on `database` with `password`.
    std::string url(const std::string& database, const std::string& role, const std::string& password) const {
        std::string base = cluster->connectionString(database);
        const auto at = base.find("user=");
        const auto end = base.find(' ', at);
        return base.substr(0, at) + "user=" + role + " password=" + password + base.substr(end);
    }
};

PasswordCluster& shared() {
    static PasswordCluster c;
    return c;
}

// A new database owned by practice_owner; its name.
std::string freshPractice() {
    static std::atomic<int> n{0};
    const std::string name = fmt::format("practice_{}_{}", ::getpid(), n++);
    superuser(shared().cluster->connectionString("postgres"),
              {fmt::format("CREATE DATABASE {} OWNER practice_owner", name)});
    return name;
}

std::string ownerUrl(const std::string& db) { return shared().url(db, "practice_owner", kOwnerPassword); }
std::string assistantUrl(const std::string& db) { return shared().url(db, "assistant", kAssistantPassword); }

// Migrated by the owner; the assistant may read and write rows, nothing more.
std::string migratedPractice() {
    const std::string name = freshPractice();
    auto migrated = migrateDatabase(ownerUrl(name));
    EXPECT_TRUE(migrated) << (migrated ? "" : migrated.error());
    PGconn* c = PQconnectdb(ownerUrl(name).c_str());
    PGresult* r = PQexec(c, "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO assistant");
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    return name;
}

// One program: the service, its interface state and the listener.
struct Instance {
    std::unique_ptr<Database> db;
    Workspace ws;
    std::unique_ptr<ChangeListener> listener;

    // `scanMs`: how long the stand-in alert scan takes.
    explicit Instance(const std::string& url, int scanMs = 0) {
        db = std::make_unique<Database>(url);
        db->setAlertRefresher([scanMs](Database& d) -> std::expected<Rows, std::string> {
            if (scanMs) std::this_thread::sleep_for(std::chrono::milliseconds(scanMs));
            auto r = d.query("SELECT id FROM clients");
            if (!r) return std::unexpected(r.error().message);
            return std::move(*r);
        });
        db->setStoredAlertsReader([](Database& d) -> std::expected<Rows, std::string> {
            auto r = d.query("SELECT id FROM clients");
            if (!r) return std::unexpected(r.error().message);
            return std::move(*r);
        });
        auto opened = db->open();
        EXPECT_TRUE(opened) << (opened ? "" : opened.error());
        Database* service = db.get();
        ws.setDatabase([service] { return service; });
        ws.setAlertRefresher([service] { service->refreshAlerts(); });
        ws.databaseOpened(opened.has_value(), "");
        listener = std::make_unique<ChangeListener>(
            url, [service](int pid) { return service->ownBackend(pid); },
            [this, service](const DataChange& change) {
                ws.applyRemoteChange(change);
                if (change.alerts || change.everything) service->reloadAlertList();
            });
        listener->start();
        for (int i = 0; i < 500 && !listener->listening(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(listener->listening());
        db->waitForAlertsIdle();
    }
    ~Instance() {
        listener.reset();
        db.reset();
    }

    std::set<std::string> clientIds() {
        return ws.read([](const WorkspaceState& s) {
            std::set<std::string> out;
            for (const auto& c : s.slice<WorkspaceData>().clients) out.insert(c.text("id"));
            return out;
        });
    }
    std::string clientPhone(const std::string& id) {
        return ws.read([&](const WorkspaceState& s) {
            const Row* c = findClient(s, id);
            return c ? c->text("phone") : std::string("<none>");
        });
    }
    std::size_t sessionCount() {
        return ws.read([](const WorkspaceState& s) { return s.slice<WorkspaceData>().sessions.size(); });
    }
    // A save as the interface makes it: the write, then the change cycle.
    std::string addClient(const std::string& name) {
        auto r = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place, phone) "
                           "VALUES ($1, '1984-03-02', '09:30', 'Lyon, France', '+33 1') RETURNING id",
                           {name});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        ws.edit([&](WorkspaceState& s) { ws.changeCycle(s, {.alerts = true}, ReloadScope::noSessions()); });
        return r ? r->at(0).text("id") : std::string();
    }
};

// Waits (at most `limit`) until `done()`; true when it became true. The
// limit only keeps a broken build from hanging: how fast changes travel is
// measured by bench/store/shared_server_bench.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
    const auto end = SteadyClock::now() + limit;
    while (!done()) {
        if (SteadyClock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class SharedServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(shared().cluster) << shared().error; }
};

}  // namespace

TEST_F(SharedServer, OrdinaryRightsRunTheProgramOnceTheOwnerMigrated) {
    const std::string name = freshPractice();
    {
        // Not migrated yet: the assistant may not create the schema, and is told how.
        Database db(assistantUrl(name));
        auto r = db.open();
        ASSERT_FALSE(r);
        EXPECT_NE(r.error().find("migrate"), std::string::npos) << r.error();
    }
    ASSERT_TRUE(migrateDatabase(ownerUrl(name)));
    ASSERT_TRUE(migrateDatabase(ownerUrl(name))) << "a second migration changes nothing and succeeds";
    superuser(shared().cluster->connectionString(name),
              {"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO assistant"});
    Instance a(assistantUrl(name));
    ASSERT_EQ(a.db->state(), DbState::Ready);
    const std::string id = a.addClient("Rights Ok");
    EXPECT_FALSE(id.empty());
    // The rights really are only these: no new table.
    auto create = a.db->query("CREATE TABLE sneaky (x int)");
    ASSERT_FALSE(create);
    EXPECT_NE(create.error().message.find("permission denied"), std::string::npos) << create.error().message;
    // Who did what: the server's name for the role, not one the program claims.
    auto who = a.db->query("SELECT created_by, updated_by FROM clients WHERE id = $1", {id});
    ASSERT_TRUE(who && !who->empty());
    EXPECT_EQ(who->front().text("created_by"), "assistant");
    EXPECT_TRUE(who->front().isNull("updated_by"));
    Database owner(ownerUrl(name));
    ASSERT_TRUE(owner.open());
    ASSERT_TRUE(owner.query("UPDATE clients SET phone = '+33 2' WHERE id = $1", {id}));
    who = a.db->query("SELECT created_by, updated_by, updated_at IS NOT NULL AS stamped FROM clients WHERE id = $1", {id});
    EXPECT_EQ(who->front().text("created_by"), "assistant");
    EXPECT_EQ(who->front().text("updated_by"), "practice_owner");
    EXPECT_TRUE(who->front().boolean("stamped"));
}

TEST_F(SharedServer, AWrongPasswordFailsWithoutShowingIt) {
    const std::string name = migratedPractice();
    for (const std::string& url : {shared().url(name, "assistant", "not-the-Password-1"),
                                   shared().url(name + "_missing", "assistant", kAssistantPassword)}) {
        Database db(url);
        auto r = db.open();
        ASSERT_FALSE(r) << url;
        EXPECT_EQ(r.error().find("not-the-Password-1"), std::string::npos) << r.error();
        EXPECT_EQ(r.error().find(kAssistantPassword), std::string::npos) << r.error();
    }
}

// Table: what one program writes and what another must then show.
TEST_F(SharedServer, WhatOneProgramWritesShowsInTheOther) {
    const std::string name = migratedPractice();
    Instance a(assistantUrl(name)), b(assistantUrl(name));
    const std::string ada = a.addClient("Ada");
    ASSERT_TRUE(eventually([&] { return b.clientIds().count(ada) == 1; })) << "a new client";

    ASSERT_TRUE(a.db->query("UPDATE clients SET phone = '+33 9' WHERE id = $1", {ada}));
    ASSERT_TRUE(eventually([&] { return b.clientPhone(ada) == "+33 9"; })) << "a changed phone";

    ASSERT_TRUE(a.db->query("INSERT INTO sessions (client_id, session_date, topic) VALUES ($1, '2026-05-01', 'Career')",
                            {ada}));
    ASSERT_TRUE(eventually([&] { return b.sessionCount() == 1; })) << "a new session";

    // A bulk write names no rows: the other program reads the tables again.
    ASSERT_TRUE(a.db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place) "
                            "SELECT 'Bulk ' || g, '1990-01-01', '12:00', 'Oslo' FROM generate_series(1, 120) g"));
    ASSERT_TRUE(eventually([&] { return b.clientIds().size() == 121; })) << "120 clients in one statement";

    ASSERT_TRUE(a.db->query("DELETE FROM clients WHERE id = $1", {ada}));
    ASSERT_TRUE(eventually([&] { return b.clientIds().count(ada) == 0 && b.sessionCount() == 0; }))
        << "a deleted client and its sessions";
}

TEST_F(SharedServer, OneChangeMakesOneAlertScanAndTheListReachesEveryProgram) {
    const std::string name = migratedPractice();
    std::vector<std::unique_ptr<Instance>> all;
    for (int i = 0; i < 4; ++i) all.push_back(std::make_unique<Instance>(assistantUrl(name), 50));
    auto idle = [&] {
        for (auto& i : all) i->db->waitForAlertsIdle();
    };
    idle();
    auto scans = [&] {
        std::uint64_t n = 0;
        for (auto& i : all) n += i->db->alertScans();
        return n;
    };
    std::vector<std::uint64_t> versions;
    for (auto& i : all) versions.push_back(i->db->alertsVersion());
    const std::uint64_t before = scans();

    const std::string id = all[0]->addClient("Alerted");
    for (auto& i : all)
        ASSERT_TRUE(eventually([&] { return i->clientIds().count(id) == 1; }));
    // Every program gets a list newer than the change.
    for (std::size_t k = 0; k < all.size(); ++k)
        ASSERT_TRUE(eventually([&] {
            for (const auto& row : all[k]->db->transitAlerts())
                if (row.text("id") == id) return true;
            return false;
        })) << "program " << k;
    idle();
    EXPECT_EQ(scans() - before, 1u);
    for (std::size_t k = 0; k < all.size(); ++k) EXPECT_GT(all[k]->db->alertsVersion(), versions[k]);
}

TEST_F(SharedServer, FourProgramsSavingAtOnceLoseNothing) {
    const std::string name = migratedPractice();
    constexpr int kPrograms = 4, kSaves = 40;
    std::vector<std::unique_ptr<Instance>> all;
    for (int i = 0; i < kPrograms; ++i) all.push_back(std::make_unique<Instance>(assistantUrl(name), 100));
    for (auto& i : all) i->db->waitForAlertsIdle();
    std::uint64_t before = 0;
    for (auto& i : all) before += i->db->alertScans();

    std::vector<std::vector<std::string>> acknowledged(kPrograms);
    std::vector<std::thread> threads;
    for (int p = 0; p < kPrograms; ++p)
        threads.emplace_back([&, p] {
            for (int k = 0; k < kSaves; ++k) {
                const std::string id = all[p]->addClient(fmt::format("P{} client {}", p, k));
                if (!id.empty()) acknowledged[p].push_back(id);
            }
        });
    for (auto& t : threads) t.join();

    std::set<std::string> saved;
    for (const auto& ids : acknowledged) saved.insert(ids.begin(), ids.end());
    EXPECT_EQ(saved.size(), std::size_t(kPrograms * kSaves));
    auto stored = all[0]->db->query("SELECT id FROM clients");
    ASSERT_TRUE(stored);
    std::set<std::string> inDb;
    for (const auto& r : *stored) inDb.insert(r.text("id"));
    EXPECT_TRUE(std::includes(inDb.begin(), inDb.end(), saved.begin(), saved.end()));
    for (int p = 0; p < kPrograms; ++p)
        EXPECT_TRUE(eventually([&] { return all[p]->clientIds() == inDb; })) << "program " << p;

    for (auto& i : all) i->db->waitForAlertsIdle();
    std::uint64_t after = 0;
    for (auto& i : all) after += i->db->alertScans();
    // 160 saves, each asking for a refresh: the programs take turns and a
    // scan begun after a request covers it, so the burst costs a scan per
    // scan-length of saving (each scan here takes 100 ms), not one per save
    // and not one per program and save.
    EXPECT_LT(after - before, std::uint64_t(kPrograms * kSaves / 4)) << "scans for " << kPrograms * kSaves << " saves";
    std::printf("[ figures  ] %llu alert scans for %d saves by %d programs\n",
                static_cast<unsigned long long>(after - before), kPrograms * kSaves, kPrograms);
}

// Being told: the banner names the shared server (never its password) and
// offers "Try again"; after a failed opening, trying again opens anew
// without a restart.
TEST(SharedServerBanner, NamesTheServerWithoutItsPasswordAndTriesAgain) {
    Workspace ws;
    Screen screen;
    const std::string url = "host=db.example.org port=5432 user=ayse password=Moon-Secret-3 dbname=practice";
    int reopened = 0;
    ws.setReopen([&] { ++reopened; });
    ws.edit([&](WorkspaceState& s) {
        s.texts = sl::i18n::textsFor("en");
        s.serverName = withoutPassword(url);
    });
    ws.databaseOpened(false, "password authentication failed for user \"ayse\"");
    auto app = [&] {
        return ws.read([&](const WorkspaceState& s) {
            sl::ui::Html h;
            screen.renderRegion(h, Region::App, s);
            return h.take();
        });
    };
    std::string html = app();
    EXPECT_NE(html.find("Try again"), std::string::npos);
    EXPECT_EQ(html.find("Moon-Secret-3"), std::string::npos);
    ws.edit([&](WorkspaceState& s) { ws.retryDatabase(s); });
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(ws.read([](const WorkspaceState& s) { return s.db; }), DbPhase::Loading);

    // Lost while running: the banner names the server.
    ws.edit([](WorkspaceState& s) {
        s.db = DbPhase::Ready;
        s.dbLost = true;
    });
    html = app();
    EXPECT_NE(html.find("The database server host=db.example.org port=5432 user=ayse dbname=practice cannot be reached"),
              std::string::npos)
        << html.substr(0, 600);
    EXPECT_EQ(html.find("Moon-Secret-3"), std::string::npos);
}
