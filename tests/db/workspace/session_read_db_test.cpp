// The full reload reads the session list without the clients join and sorts
// it itself: the list must be the one the joined, ordered query reads, row
// for row and field for field.
#include "db/support/pg_fixture.hpp"
#include "workspace/workspace_data.hpp"

#include <string>
#include <vector>

using namespace sl::store;
using namespace sl::workspace;

namespace {

class SessionReadTest : public sl::testing::DbTest {
protected:
    std::string addClient(const std::string& name) {
        auto r = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place) VALUES ($1, $2, '12:00', "
                           "'Lyon, France') RETURNING id",
                           {name, CalendarDate{1980, 1, 1}});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->at(0).text("id") : std::string();
    }
    // A session with the entry time given (nullopt: no entry time at all).
    void addSession(const std::optional<std::string>& client, const std::string& date,
                    const std::optional<std::string>& entered, const std::string& topic) {
        auto r = db->query("INSERT INTO sessions (client_id, session_date, created_at, topic, notes, fee)"
                           " VALUES ($1::uuid, $2::date, $3::timestamp, $4, 'Notes with a tab\t, a quote \" and ä', 90)",
                           {client, date, entered, topic});
        ASSERT_TRUE(r) << r.error().message;
    }
};

TEST_F(SessionReadTest, FullReloadListEqualsTheJoinedOrderedQueryFieldForField) {
    const std::string ada = addClient("Ada"), ben = addClient("Ben \"the\" Bold"), cem = addClient("Cem");
    // Ties on the date broken by the entry time (newest first, none last),
    // ties on both broken by the id; a session without a client is in
    // neither list.
    for (const auto& [client, date, entered, topic] :
         std::vector<std::tuple<std::optional<std::string>, std::string, std::optional<std::string>, std::string>>{
             {ada, "2026-03-01", "2026-03-01 10:00:00", "a1"},
             {ben, "2026-03-01", "2026-03-01 10:00:00.000001", "b1"},
             {cem, "2026-03-01", std::nullopt, "c1"},
             {ada, "2026-03-01", std::nullopt, "a2"},
             {ben, "2026-03-01", "2026-03-01 10:00:00", "b2"},
             {cem, "2026-03-01", "2026-03-01 10:00:00", "c2"},
             {ada, "2026-02-28", "2026-03-05 09:00:00", "a3"},
             {ben, "2026-03-02", "2026-01-01 09:00:00", "b3"},
             {cem, "1999-12-31", "2000-01-01 00:00:00", "c3"},
             {std::nullopt, "2026-03-01", "2026-03-01 11:00:00", "orphan"},
         })
        addSession(client, date, entered, topic);
    ASSERT_TRUE(db->query("UPDATE clients SET name = 'Ada Renamed' WHERE id = $1", {ada}));

    WorkspaceState s;
    s.db = DbPhase::Ready;
    reloadWorkspace(*db, s);
    const Rows& list = s.slice<WorkspaceData>().sessions;

    auto joined = db->query(
        "SELECT s.*, c.name as client_name FROM sessions s JOIN clients c ON s.client_id = c.id ORDER BY " +
        std::string(kSessionsNewestFirst));
    ASSERT_TRUE(joined) << joined.error().message;
    ASSERT_EQ(list.size(), 9u);
    ASSERT_EQ(list.size(), joined->size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].columns(), (*joined)[i].columns()) << "row " << i;
        EXPECT_TRUE(list[i].values() == (*joined)[i].values())
            << "row " << i << ": " << list[i].text("topic") << " where the query has " << (*joined)[i].text("topic");
    }
    EXPECT_EQ(list.front().text("topic"), "b3");
    EXPECT_EQ(list.back().text("topic"), "c3");
    EXPECT_EQ(list[list.size() - 2].text("client_name"), "Ada Renamed");
}

// The list as a full reload of a new state reads it, every session at once.
struct ColdRead {
    Rows sessions;
    std::int64_t total = 0;
};
ColdRead coldRead(Database& db) {
    WorkspaceState fresh;
    fresh.db = DbPhase::Ready;
    reloadWorkspace(db, fresh);
    return {fresh.slice<WorkspaceData>().sessions, fresh.slice<WorkspaceData>().figures.totalSessions};
}

TEST_F(SessionReadTest, ReloadReadingOnlyWhatChangedLeavesTheListAColdReadLeaves) {
    const std::string ada = addClient("Ada"), ben = addClient("Ben"), cem = addClient("Cem");
    for (const auto& [client, date, entered, topic] :
         std::vector<std::tuple<std::string, std::string, std::optional<std::string>, std::string>>{
             {ada, "2026-03-01", "2026-03-01 10:00:00", "a1"},
             {ben, "2026-03-01", "2026-03-01 09:00:00", "b1"},
             {cem, "2026-03-01", std::nullopt, "c1"},
             {ada, "2026-02-01", "2026-02-01 10:00:00", "a2"},
             {ben, "2026-01-15", "2026-01-15 10:00:00", "b2"},
             {cem, "2025-12-01", "2025-12-01 10:00:00", "c2"},
         })
        addSession(client, date, entered, topic);

    WorkspaceState s;
    s.db = DbPhase::Ready;
    reloadWorkspace(*db, s);
    // A copy of the list in another form, as a feature keeps one, follows
    // each reload's recorded change and must equal a copy made afresh.
    auto record = [](const Row& r) { return r.text("id") + "|" + r.text("topic") + "|" + r.text("notes"); };
    auto afresh = [&](const Rows& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(record(r));
        return out;
    };
    std::vector<std::string> copy = afresh(s.slice<WorkspaceData>().sessions);
    auto follow = [&](const char* after, bool spliced) {
        const auto& data = s.slice<WorkspaceData>();
        const bool followed = followSessions(copy, data.sessions, data.sessionsChange, record);
        EXPECT_EQ(followed, spliced) << after;
        if (!followed) copy = afresh(data.sessions);
        EXPECT_EQ(copy, afresh(data.sessions)) << after;
    };
    auto same = [&](const char* after, bool spliced = true) {
        reloadWorkspace(*db, s);  // the list was read whole: only what changed is read now
        follow(after, spliced);
        const auto& data = s.slice<WorkspaceData>();
        const ColdRead cold = coldRead(*db);
        EXPECT_EQ(data.figures.totalSessions, cold.total) << after;
        ASSERT_EQ(data.sessions.size(), cold.sessions.size()) << after;
        for (std::size_t i = 0; i < cold.sessions.size(); ++i) {
            EXPECT_EQ(data.sessions[i].columns(), cold.sessions[i].columns()) << after << ", row " << i;
            EXPECT_TRUE(data.sessions[i].values() == cold.sessions[i].values())
                << after << ", row " << i << ": " << data.sessions[i].text("topic") << " where a cold read has "
                << cold.sessions[i].text("topic");
        }
    };
    auto run = [&](const std::string& sql, const Params& params = {}) {
        auto r = db->query(sql, params);
        ASSERT_TRUE(r) << r.error().message;
    };
    same("no change");
    run("UPDATE sessions SET notes = 'edited', fee = 120 WHERE topic = 'b2'");
    same("a session edited");
    run("UPDATE sessions SET session_date = '2026-04-01' WHERE topic = 'c2'");
    same("a session moved to the top");
    addSession(ben, "2026-03-01", "2026-03-01 09:30:00", "b3");
    same("a session between two of its day");
    run("DELETE FROM sessions WHERE topic = 'a2'");
    same("a session deleted");
    run("UPDATE clients SET name = 'Cemile' WHERE id = $1", {cem});
    same("a client renamed");
    EXPECT_EQ(s.slice<WorkspaceData>().sessions.front().text("client_name"), "Cemile");
    run("UPDATE sessions SET client_id = $1 WHERE topic = 'b1'", {ada});
    same("a session given to another client");
    addSession(std::nullopt, "2026-05-01", "2026-05-01 10:00:00", "orphan");
    same("a session without a client");
    // Rows re-read for one client in between are newer than the versions the
    // list was read with: read once more, never twice in the list.
    addSession(ada, "2026-06-01", "2026-06-01 10:00:00", "a3");
    reloadWorkspace(*db, s, {}, ReloadScope::ofClient(ada));
    follow("a narrowed reload", true);
    EXPECT_EQ(s.slice<WorkspaceData>().figures.totalSessions, coldRead(*db).total) << "a narrowed reload";
    // A write to sessions only: the client list is kept as it was, the
    // clients' own changes wait for the next reload that reads them.
    run("DELETE FROM sessions WHERE topic = 'a1'");
    const auto* clientsBefore = s.slice<WorkspaceData>().clients.data();
    reloadWorkspace(*db, s, {}, ReloadScope::sessionsOfClient(ada));
    EXPECT_FALSE(s.slice<WorkspaceData>().clientsChanged);
    EXPECT_EQ(s.slice<WorkspaceData>().clients.data(), clientsBefore);
    follow("a narrowed reload after a delete", true);
    EXPECT_EQ(s.slice<WorkspaceData>().figures.totalSessions, coldRead(*db).total) << "a narrowed reload after a delete";
    run("UPDATE sessions SET topic = 'a3 edited' WHERE topic = 'a3'");
    same("a narrowed reload, then a change");
    run("DELETE FROM clients WHERE id = $1", {ben});
    same("a client deleted with its sessions");
    // More new rows than a partial read takes: the whole list is read.
    run("INSERT INTO sessions (client_id, session_date, topic, fee, created_at)"
        " SELECT $1, DATE '2020-01-01' + g, 'bulk ' || g, 90, TIMESTAMP '2020-01-01' + g * INTERVAL '1 hour'"
        " FROM generate_series(1, 700) g",
        {cem});
    same("700 new sessions", false);
    run("UPDATE sessions SET topic = topic || '.' WHERE topic LIKE 'bulk 1%'");
    same("111 sessions edited");
}

}  // namespace
