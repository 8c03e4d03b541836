// The workspace reload against a real PostgreSQL: a reload narrowed to one
// client's change leaves exactly the lists a full reload reads.
#include "billing/journal_store.hpp"
#include "billing/packages_store.hpp"
#include "db/support/pg_fixture.hpp"
#include "db/support/sessions_seed.hpp"
#include "workspace/workspace_data.hpp"

#include <algorithm>
#include <tuple>

using namespace sl::store;
using namespace sl::workspace;

namespace {

struct Line {
    CalendarDate date;
    std::string id, client, clientName, topic;
    auto operator<=>(const Line&) const = default;
};

// The session list as comparable lines, after checking it is newest first.
// Rows of one date have no defined order in either reload, so lines are
// compared sorted within a date.
std::vector<Line> linesOf(const Rows& sessions) {
    std::vector<Line> out;
    for (const auto& r : sessions)
        out.push_back({r.date("session_date"), r.text("id"), r.text("client_id"), r.text("client_name"), r.text("topic")});
    for (std::size_t i = 1; i < out.size(); ++i)
        EXPECT_GE(out[i - 1].date, out[i].date) << "row " << i << " is newer than the one above it";
    std::sort(out.begin(), out.end(), [](const Line& a, const Line& b) {
        return std::tie(b.date, a.id) < std::tie(a.date, b.id);
    });
    return out;
}

class ReloadTest : public sl::testing::DbTest {
protected:
    std::string addClient(const std::string& name) {
        auto r = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place) VALUES ($1, $2, $3, $4) "
                           "RETURNING id",
                           {name, CalendarDate{1980, 1, 1}, "12:00", "Lyon, France"});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->at(0).text("id") : std::string();
    }
    void addSessions(const std::string& client, std::initializer_list<CalendarDate> dates) {
        sl::testing::addSessions(*db, client, dates);
    }
    // What a full reload reads now, into a state of its own.
    std::vector<Line> fullRead() {
        WorkspaceState fresh;
        fresh.db = DbPhase::Ready;
        reloadWorkspace(*db, fresh);
        return linesOf(fresh.slice<WorkspaceData>().sessions);
    }
};

TEST_F(ReloadTest, NarrowedReloadMatchesAFullOneAfterEachKindOfChange) {
    const std::string ada = addClient("Ada"), ben = addClient("Ben"), cem = addClient("Cem");
    addSessions(ada, {{2024, 5, 1}, {2024, 3, 1}, {2023, 1, 1}});
    addSessions(ben, {{2024, 5, 1}, {2024, 4, 1}, {2022, 6, 1}});
    addSessions(cem, {{2025, 1, 1}, {2024, 3, 1}});

    WorkspaceState s;
    s.db = DbPhase::Ready;
    reloadWorkspace(*db, s);
    ASSERT_EQ(s.slice<WorkspaceData>().sessions.size(), 8u);

    auto narrowed = [&](const std::string& client) {
        reloadWorkspace(*db, s, {}, ReloadScope::ofClient(client));
        return linesOf(s.slice<WorkspaceData>().sessions);
    };

    // New sessions: newest of all, one on a date others have, the oldest.
    addSessions(ada, {{2026, 1, 1}, {2024, 5, 1}, {2020, 1, 1}});
    EXPECT_EQ(narrowed(ada), fullRead());

    // A deleted session.
    auto benRows = db->query("SELECT id FROM sessions WHERE client_id = $1 ORDER BY session_date", {ben});
    ASSERT_TRUE(benRows);
    ASSERT_TRUE(sl::billing::deleteSession(*db, benRows->at(1).text("id")));
    EXPECT_EQ(narrowed(ben), fullRead());

    // A renamed client: its sessions carry the new name.
    ASSERT_TRUE(db->query("UPDATE clients SET name = 'Cemile' WHERE id = $1", {cem}));
    auto lines = narrowed(cem);
    EXPECT_EQ(lines, fullRead());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const Line& l) { return l.clientName == "Cemile"; }), 2);

    // A deleted client: its sessions go with it.
    ASSERT_TRUE(db->query("DELETE FROM clients WHERE id = $1", {ada}));
    lines = narrowed(ada);
    EXPECT_EQ(lines, fullRead());
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(s.slice<WorkspaceData>().figures.totalSessions, 4);
}

TEST_F(ReloadTest, NarrowedReloadReadsEverythingWhenTheListWasNeverReadWhole) {
    const std::string ada = addClient("Ada"), ben = addClient("Ben");
    addSessions(ada, {{2024, 1, 1}});
    addSessions(ben, {{2024, 2, 1}});
    WorkspaceState s;
    s.db = DbPhase::Ready;
    reloadWorkspace(*db, s, {}, ReloadScope::ofClient(ada));  // first reload: nothing loaded yet
    EXPECT_EQ(linesOf(s.slice<WorkspaceData>().sessions), fullRead());
    EXPECT_EQ(s.slice<WorkspaceData>().sessions.size(), 2u);
}

TEST_F(ReloadTest, NoSessionsScopeKeepsTheSessionListAndReadsTheClients) {
    const std::string ada = addClient("Ada");
    addSessions(ada, {{2024, 1, 1}});
    WorkspaceState s;
    s.db = DbPhase::Ready;
    reloadWorkspace(*db, s);
    const std::string ben = addClient("Ben");  // a new client has no sessions
    reloadWorkspace(*db, s, {}, ReloadScope::noSessions());
    const auto& data = s.slice<WorkspaceData>();
    EXPECT_EQ(data.clients.size(), 2u);
    EXPECT_EQ(data.figures.totalClients, 2);
    EXPECT_EQ(linesOf(data.sessions), fullRead());
}

// Sessions of one day stay in the order they were entered, newest entered
// first, through full and narrowed reloads and in the open card; sessions
// without an entry time (older backups) come after the rest of their day.
TEST_F(ReloadTest, SessionsOfOneDayKeepTheirEntryOrder) {
    const std::string ada = addClient("Ada"), ben = addClient("Ben");
    const CalendarDate day{2024, 5, 1};
    auto add = [&](const std::string& client, const std::string& topic, std::optional<std::string> enteredAt) {
        auto r = db->query("INSERT INTO sessions (client_id, session_date, topic, created_at) VALUES "
                           "($1, $2, $3, $4::timestamp) RETURNING id",
                           {client, day, topic, enteredAt ? Value(*enteredAt) : Value()});
        ASSERT_TRUE(r) << (r ? "" : r.error().message);
    };
    // Entered in this order; ids are random, so without the entry time the
    // database would be free to return them in any order.
    add(ada, "first", "2024-05-01 09:00:00");
    add(ben, "second", "2024-05-01 09:00:00.000001");
    add(ada, "third", "2024-05-01 10:30:00");
    add(ada, "undated", std::nullopt);
    add(ben, "fourth", "2024-05-02 08:00:00");
    addSessions(ada, {{2024, 5, 2}, {2024, 4, 30}});

    auto topicsOn = [&](const Rows& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows)
            if (r.date("session_date") == day) out.push_back(r.text("topic"));
        return out;
    };
    const std::vector<std::string> all{"fourth", "third", "second", "first", "undated"};
    const std::vector<std::string> adas{"third", "first", "undated"};

    WorkspaceState s;
    s.db = DbPhase::Ready;
    reloadWorkspace(*db, s);
    EXPECT_EQ(topicsOn(s.slice<WorkspaceData>().sessions), all);
    for (int again = 0; again < 3; ++again) {
        reloadWorkspace(*db, s, {}, ReloadScope::ofClient(again % 2 ? ben : ada));
        EXPECT_EQ(topicsOn(s.slice<WorkspaceData>().sessions), all) << "narrowed reload " << again;
        reloadWorkspace(*db, s);
        EXPECT_EQ(topicsOn(s.slice<WorkspaceData>().sessions), all) << "full reload " << again;
    }
    openClientCard(*db, s, *findClient(s, ada));
    EXPECT_EQ(topicsOn(s.slice<SelectedClient>().sessions), adas);
    auto journal = sl::billing::loadClientSessions(*db, ada);
    ASSERT_TRUE(journal);
    std::vector<std::string> journalTopics;
    for (const auto& session : *journal)
        if (session.session_date == day) journalTopics.push_back(session.topic);
    EXPECT_EQ(journalTopics, adas);
}

}  // namespace
