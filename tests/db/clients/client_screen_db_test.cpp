// The client screen's writes against a real PostgreSQL, through the actions
// the page posts: saving a new client, editing one and toggling a status each
// reload only what they touched, and must leave exactly the lists and figures
// a full reload reads afterwards.
#include "billing/journal_store.hpp"
#include "db/support/pg_fixture.hpp"
#include "db/support/sessions_seed.hpp"
#include "workspace/actions.hpp"
#include "clients/clients_feature.hpp"
#include "workspace/shell.hpp"
#include "workspace/workspace_data.hpp"

#include <algorithm>
#include <tuple>

using namespace sl::workspace;
using sl::store::CalendarDate;
using sl::store::Rows;

namespace {

struct NoServices : sl::ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

// Every column of every client, in list order.
std::vector<std::vector<std::string>> clientLines(const Rows& clients) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : clients) {
        std::vector<std::string> line;
        for (const auto& column : r.columns())
            line.push_back(column + "=" + r[column].toParamText().value_or("NULL"));
        out.push_back(std::move(line));
    }
    return out;
}

// Sessions as (date, id, client, client name); rows of one date have no
// defined order in either read, so they are compared sorted within a date.
std::vector<std::tuple<CalendarDate, std::string, std::string, std::string>> sessionLines(const Rows& sessions) {
    std::vector<std::tuple<CalendarDate, std::string, std::string, std::string>> out;
    for (const auto& r : sessions)
        out.emplace_back(r.date("session_date"), r.text("id"), r.text("client_id"), r.text("client_name"));
    for (std::size_t i = 1; i < out.size(); ++i)
        EXPECT_GE(std::get<0>(out[i - 1]), std::get<0>(out[i])) << "row " << i << " is newer than the one above it";
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) > std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
    });
    return out;
}

class ClientScreenDb : public sl::testing::DbTest {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    NoServices services;

    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(db);
        ClientsWiring wiring;
        wiring.lookup = [](std::string_view) { return std::optional<sl::store::ResolvedPlace>{}; };
        ws.setDatabase([this] { return db.get(); });
        registerClients(shell, wiring);
    }

    std::string addClient(const std::string& name, const char* status = "active") {
        auto r = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place, tags, status) "
                           "VALUES ($1, $2, '12:00', 'Lyon, France', 'vip', $3) RETURNING id",
                           {name, CalendarDate{1980, 4, 2}, std::string(status)});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->at(0).text("id") : std::string();
    }
    void addSessions(const std::string& client, std::initializer_list<CalendarDate> dates) {
        sl::testing::addSessions(*db, client, dates);
    }
    std::set<Region> act(const char* area, const char* name, std::multimap<std::string, std::string> fields = {}) {
        Form form(fields);
        sl::ui::PageEvents events;
        ActionContext cx(ws, services, events, form);
        (*actions.find(area, name))(cx);
        EXPECT_EQ(events.headerJson().find("\"alert\""), std::string::npos) << events.headerJson();
        return cx.regions();
    }
    // The workspace's lists and counts against a full reload of its own.
    void expectSameAsAFullReload(const char* after) {
        WorkspaceState fresh;
        fresh.db = DbPhase::Ready;
        reloadWorkspace(*db, fresh);
        const auto& want = fresh.slice<WorkspaceData>();
        ws.read([&](const WorkspaceState& s) {
            const auto& got = s.slice<WorkspaceData>();
            EXPECT_EQ(clientLines(got.clients), clientLines(want.clients)) << after;
            EXPECT_EQ(sessionLines(got.sessions), sessionLines(want.sessions)) << after;
            EXPECT_EQ(got.figures.totalClients, want.figures.totalClients) << after;
            EXPECT_EQ(got.figures.totalSessions, want.figures.totalSessions) << after;
            EXPECT_EQ(s.counts.all, static_cast<int>(want.clients.size())) << after;
        });
    }
};

}  // namespace

TEST_F(ClientScreenDb, SavesAndStatusChangesLeaveWhatAFullReloadReads) {
    const std::string ada = addClient("Ada"), ben = addClient("Ben", "passive");
    addSessions(ada, {{2024, 5, 1}, {2023, 1, 1}});
    addSessions(ben, {{2024, 5, 1}, {2022, 6, 1}});
    ws.databaseOpened(true, {});
    ASSERT_EQ(ws.read([](const WorkspaceState& s) { return s.slice<WorkspaceData>().sessions.size(); }), 4u);

    // A new client sorts between the others; the answer carries the form, the
    // counts, the list and the dashboard.
    act("client-form", "new");
    const auto regions = act("client-form", "save",
                             {{"form", "create"}, {"name", "Bea"}, {"birth_date", "1991-02-03"},
                              {"birth_time", "08:15"}, {"place", "Nowhere"}, {"tag-text", ""}});
    EXPECT_EQ(regions, (std::set<Region>{Region::Dialogs, Region::ListControls, Region::ClientList, Region::Main}));
    expectSameAsAFullReload("after a new client");
    EXPECT_EQ(ws.read([](const WorkspaceState& s) { return s.slice<WorkspaceData>().clients.at(1).text("name"); }),
              "Bea");

    // Renaming a client with sessions: its name changes in its sessions too,
    // and it moves in the list.
    act("client-form", "edit", {{"id", ada}});
    act("client-form", "save",
        {{"form", "edit"}, {"name", "Zoe"}, {"birth_date", "1980-04-02"}, {"birth_time", "12:00"},
         {"place", "Lyon, France"}});
    expectSameAsAFullReload("after renaming a client");
    EXPECT_EQ(ws.read([](const WorkspaceState& s) { return s.slice<WorkspaceData>().clients.back().text("name"); }),
              "Zoe");

    // Toggling a status from the open card: counts, pill and card follow.
    act("client", "open", {{"id", ben}});
    act("client", "status", {{"id", ben}});
    expectSameAsAFullReload("after a status change");
    ws.read([&](const WorkspaceState& s) {
        EXPECT_EQ(s.slice<SelectedClient>().client->text("status"), "active");
        EXPECT_EQ(s.slice<SelectedClient>().sessions.size(), 2u);
        EXPECT_EQ(s.counts.active, 3);
        EXPECT_EQ(s.counts.passive, 0);
    });
}
