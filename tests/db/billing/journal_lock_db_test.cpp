// The journal's writes while the database is stalled: the statement waits
// without the workspace lock, so pages keep being drawn meanwhile, and the
// write lands once the database answers again.
#include "billing/billing_feature.hpp"
#include "clients/clients_feature.hpp"
#include "db/support/pg_fixture.hpp"
#include "workspace/actions.hpp"
#include "workspace/shell.hpp"
#include "workspace/workspace_data.hpp"

#include <chrono>
#include <future>
#include <thread>

using namespace sl::workspace;
using sl::store::CalendarDate;
using sl::store::DbError;
using sl::store::Tx;

namespace {

struct NoServices : sl::ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

class JournalLockDb : public sl::testing::DbTest {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    NoServices services;
    std::string client;

    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(db);
        ws.setDatabase([this] { return db.get(); });
        ClientsWiring wiring;
        wiring.lookup = [](std::string_view) { return std::optional<sl::store::ResolvedPlace>{}; };
        registerClients(shell, wiring);
        sl::billing::registerBilling(shell, {[this] { return db.get(); }});
        auto r = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place) "
                           "VALUES ('Ada', $1, '12:00', 'Lyon, France') RETURNING id",
                           {CalendarDate{1980, 4, 2}});
        ASSERT_TRUE(r) << r.error().message;
        client = r->front().text("id");
        ws.databaseOpened(true, {});
        act("client", "open", {{"id", client}});
    }
    void act(const char* area, const char* name, std::multimap<std::string, std::string> fields = {}) {
        Form form(fields);
        sl::ui::PageEvents events;
        ActionContext cx(ws, services, events, form);
        (*actions.find(area, name))(cx);
    }
    std::size_t rows(const char* table) {
        auto r = db->query(std::string("SELECT count(*) AS n FROM ") + table);
        EXPECT_TRUE(r);
        return r ? static_cast<std::size_t>(r->front().integer("n")) : 0;
    }
};

}  // namespace

TEST_F(JournalLockDb, AWriteWaitingForTheDatabaseLeavesTheWorkspaceFree) {
    struct Case {
        const char* area;
        const char* action;
        const char* table;  // what the write waits for
        std::multimap<std::string, std::string> fields;
    };
    const std::vector<Case> cases = {
        {"journal", "add", "sessions",
         {{"date", "2026-03-01"}, {"topic", "Solar return"}, {"notes", "Typed before the stall"},
          {"fee", "120"}, {"currency", "$"}}},
        {"packages", "sell", "packages",
         {{"name", "3-Session Pack"}, {"sessions", "3"}, {"purchased", "2026-03-01"}, {"price", "300"},
          {"currency", "$"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.area) + "/" + c.action);
        const std::size_t before = rows(c.table);
        // Another session holds the table, as a stalled server would hold the statement.
        sl::store::Database holder(db->connectionString()), watcher(db->connectionString());
        ASSERT_TRUE(holder.open());
        ASSERT_TRUE(watcher.open());
        holder.waitForAlertsIdle();
        watcher.waitForAlertsIdle();
        std::promise<void> locked, release;
        auto releaseSignal = release.get_future().share();
        std::thread holding([&] {
            (void)holder.transact([&](Tx& tx) -> std::expected<void, DbError> {
                auto r = tx.query(std::string("LOCK TABLE ") + c.table + " IN ACCESS EXCLUSIVE MODE");
                locked.set_value();
                releaseSignal.wait();
                if (!r) return std::unexpected(r.error());
                return {};
            });
        });
        locked.get_future().wait();
        std::thread writing([&] { act(c.area, c.action, c.fields); });
        // Wait until the write is blocked on the table inside the server.
        bool waiting = false;
        for (int i = 0; i < 1000 && !waiting; ++i) {
            auto w = watcher.query("SELECT 1 FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = current_database()");
            waiting = w && !w->empty();
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(waiting);
        // The page can be drawn meanwhile. A lock held across the statement
        // would let go only when the server stops it (15 s): the bound, well
        // inside that, turns such a wait into a failure.
        auto drawn = std::async(std::launch::async, [&] {
            return ws.read([](const WorkspaceState& s) { return s.slice<SelectedClient>().id(); });
        });
        const bool free = drawn.wait_for(std::chrono::seconds(8)) == std::future_status::ready;
        EXPECT_TRUE(free) << "the workspace lock was held across the statement";
        release.set_value();
        holding.join();
        writing.join();
        if (free) {
            EXPECT_EQ(drawn.get(), client);
        }
        EXPECT_EQ(rows(c.table), before + 1) << "the write lands once the database answers";
    }
}
