// An action whose database server was killed, over real HTTP: the server is
// started again and the save lands; when it cannot come back, the action
// answers 503 with the message for the person instead of showing the old
// screen as if the change had worked.
#include "db/support/pg_fixture.hpp"
#include "server/local_server.hpp"
#include "workspace/actions.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace sl {
namespace {

namespace fs = std::filesystem;

class DbLoss : public ::testing::Test {
protected:
    fs::path dir;
    store::DatabaseServer dbServer;
    std::unique_ptr<store::Database> db;
    workspace::Workspace ws;
    workspace::Screen screen;
    workspace::ActionRegistry actions;
    server::BrowserServices services;
    std::unique_ptr<server::LocalServer> http;
    int port = 0;

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "sl-http-loss-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        dir = tmpl;
        ::chmod(dir.c_str(), 0711);
        store::PgClusterOptions o;
        o.clusterDir = store::clusterDirIn(dir);
        o.syncInitdb = false;
        o.serverSettings = {"fsync=off"};
        auto c = store::PgCluster::start(std::move(o));
        ASSERT_TRUE(c) << c.error();
        dbServer.cluster = std::move(*c);
        dbServer.connectionString = dbServer.cluster->connectionString();
        db = std::make_unique<store::Database>(dbServer.connectionString);
        db->setRecovery(store::recoveryFor(dbServer));
        ASSERT_TRUE(db->open());
        ws.edit([](workspace::WorkspaceState& s) {
            s.texts = ui::Texts("en", std::make_shared<ui::TextTable>(ui::TextTable{
                                          {"databaseUnavailable", "Not saved: the database server is gone."},
                                          {"databaseLostBanner", "Changes cannot be saved."},
                                          {"actionFailed", "That did not work."},
                                          {"connectionLost", "No answer."}}));
        });
        ws.setDatabase([this] { return db.get(); });
        ws.databaseOpened(true, "");
        // Like a feature's save: the failure is logged and the action goes on.
        actions.add("test", "save", [this](workspace::ActionContext& cx) {
            (void)db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place) "
                            "VALUES ($1, '1990-01-01', '12:00', 'Lima')",
                            {cx.form.get("name")});
            cx.edit([&](workspace::WorkspaceState& s) { cx.changeCycle(s); });
            cx.noRerender();
        });
        http = std::make_unique<server::LocalServer>(ws, screen, actions, services, &services);
        port = *http->bind({});
        http->start();
    }
    void TearDown() override {
        http.reset();
        db.reset();
        dbServer.cluster.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    httplib::Result save(const std::string& name) {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(60, 0);
        return c.Post("/act/test/save",
                      {{"Cookie", "sl_session_" + std::to_string(port) + "=" + http->token()},
                       {"Origin", "http://127.0.0.1:" + std::to_string(port)}},
                      "name=" + name, "application/x-www-form-urlencoded");
    }
    std::string page() {
        httplib::Client c("127.0.0.1", port);
        auto r = c.Get("/", {{"Cookie", "sl_session_" + std::to_string(port) + "=" + http->token()}});
        return r ? r->body : std::string();
    }
    std::size_t named(const std::string& name) {
        auto r = db->query("SELECT 1 FROM clients WHERE name = $1", {name});
        return r ? r->size() : 0;
    }
    void kill() {
        ::kill(dbServer.cluster->pid(), SIGKILL);
        for (int i = 0; i < 500 && dbServer.cluster->running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

TEST_F(DbLoss, ThePageCarriesItsFailureTextsAndAHiddenBanner) {
    const std::string doc = page();
    EXPECT_NE(doc.find("data-sl-failed=\"That did not work.\""), std::string::npos);
    EXPECT_NE(doc.find("data-sl-offline=\"No answer.\""), std::string::npos);
    EXPECT_NE(doc.find("id=\"db-lost-banner\" class=\"db-lost-banner\" role=\"alert\" hidden"), std::string::npos);
}

TEST_F(DbLoss, KilledServerComesBackAndTheSaveLands) {
    kill();
    auto r = save("Kept");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(named("Kept"), 1u);
}

TEST_F(DbLoss, AServerThatStaysGoneIsRefusedVisibly) {
    dbServer.cluster->stop();
    auto r = save("Lost");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->get_header_value("SL-Alert"), "1");
    EXPECT_EQ(r->body, "Not saved: the database server is gone.");
    EXPECT_TRUE(db->lost());
    // The screen from now on carries the banner, shown, with "Try again".
    const std::string doc = page();
    EXPECT_NE(doc.find("<div id=\"db-lost-banner\" class=\"db-lost-banner\" role=\"alert\">Changes cannot be saved.<button "),
              std::string::npos);
    EXPECT_NE(doc.find("hx-post=\"/act/shell/db-retry\""), std::string::npos);
}

}  // namespace
}  // namespace sl
