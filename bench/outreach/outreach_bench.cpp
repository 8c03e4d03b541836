// Server time of the outreach features as the page meets them: each step is
// one HTTP request to the real local server on a loopback port, timed from
// sending it to having read the whole answer. A private PostgreSQL cluster
// (production settings) holds 2,000 clients (700 of them active, so the
// scan keeps about 2,000 pending alerts), 20,000 sessions and the alerts of
// a real refresh. The real alert refresher is installed: marking an alert
// contacted answers at once while its refresh runs on the store's worker.
//
//   dashboard        GET / (the whole page: figures, birthdays, outreach
//                    panel, privacy box) and the dashboard region alone
//   contacted        POST outreach/contacted on a pending alert: statement,
//                    change cycle (lists and counters), new groups, panel
//   timemap 5 years  POST timemap/range years=5 with the window open
#include "../support/page_client.hpp"
#include "billing/billing_feature.hpp"
#include "calendar/calendar_feature.hpp"
#include "chart_viewer/birthday_profection.hpp"
#include "chart_viewer/viewer_actions.hpp"
#include "clients/clients_feature.hpp"
#include "i18n/texts.hpp"
#include "outreach/outreach_feature.hpp"
#include "server/browser_services.hpp"
#include "server/local_server.hpp"
#include "store/database.hpp"
#include "timing/alert_refresh.hpp"
#include "workspace/shell.hpp"
#include "workspace/shell_actions.hpp"
#include "workspace/workspace_data.hpp"


#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

using sl::bench::must;
using sl::bench::percentile;

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // Optional: a folder to keep the last answer of each step in, to read it.
    const std::string keep = argc > 2 ? argv[2] : "";
    sl::bench::BenchDatabase bench("sl-outreach-bench");
    sl::store::Database& db = bench.db();

    must(db.query("INSERT INTO clients (name, birth_date, birth_time, birth_place, email, phone, status, "
                  "latitude, longitude, timezone, referral_source) "
                  "SELECT 'Client ' || lpad(g::text, 4, '0'), DATE '1950-01-01' + (g * 37) % 20000, TIME '12:00', "
                  "'Paris, France', 'c' || g || '@example.org', '+33 1 00 00 ' || g, "
                  "CASE WHEN g % 20 < 7 THEN 'active' ELSE 'passive' END, 48.85, 2.35, 'Europe/Paris', "
                  "CASE WHEN g % 4 = 0 THEN 'Client ' || lpad(((g * 7) % 2000 + 1)::text, 4, '0') ELSE 'Instagram' END "
                  "FROM generate_series(1, 2000) g"),
         "clients");
    must(db.query("INSERT INTO sessions (client_id, session_date, topic, notes, next_session_focus, fee, currency) "
                  "SELECT c.id, DATE '2018-01-01' + (g * 13) % 2900, 'Topic ' || g, "
                  "repeat('Notes of the session. ', 10), 'Focus', 100 + g % 50, '$' "
                  "FROM generate_series(1, 20000) g "
                  "JOIN (SELECT id, row_number() OVER (ORDER BY name) - 1 AS n FROM clients) c ON c.n = g % 2000"),
         "sessions");
    sl::timing::installAlertRefresher(db);
    db.refreshAlerts();
    db.waitForAlertsIdle();
    must(db.query("ANALYZE"), "analyze");

    sl::workspace::Workspace workspace;
    sl::workspace::Screen screen;
    sl::workspace::ActionRegistry actions;
    sl::workspace::Shell shell{workspace, screen, actions};
    workspace.setDatabase([&db] { return &db; });
    workspace.setAlertRefresher([&db] { db.refreshAlerts(); });
    sl::workspace::registerShell(shell, sl::bench::languageSupport(), {});
    sl::workspace::ClientsWiring clients;
    clients.profection = sl::workspace::natalProfection;
    clients.lookup = [](std::string_view) { return std::optional<sl::store::ResolvedPlace>{}; };
    sl::workspace::registerClients(shell, clients);
    sl::billing::registerBilling(shell, {[&db] { return &db; }});
    sl::calendar::CalendarWiring calendar;
    calendar.database = [&db] { return &db; };
    sl::calendar::registerCalendar(shell, calendar);
    sl::workspace::registerChartViewer(shell, sl::workspace::databaseClientSource([&db] { return &db; }));
    sl::outreach::registerOutreach(shell);
    workspace.databaseOpened(true, {});

    sl::server::BrowserServices services;
    sl::server::LocalServer server(workspace, screen, actions, services, &services);
    auto port = server.bind({});
    if (!port) {
        fmt::print(stderr, "bind failed: {}\n", port.error());
        return 1;
    }
    server.start();
    sl::bench::PageClient client(*port, server.token(), keep);
    auto post = [&](const std::string& action, const std::vector<std::pair<std::string, std::string>>& fields) {
        client.post(action, fields);
    };
    auto time = [](auto&& f) { return sl::bench::timeMs(f); };

    auto pending = db.query("SELECT a.id, a.client_id FROM transit_alerts a WHERE status = 'pending' AND NOT dismissed"
                            " ORDER BY a.target_date");
    must(pending, "pending alerts");
    const std::size_t published = db.transitAlerts().size();
    if (pending->size() < static_cast<std::size_t>(reps + 3)) {
        fmt::print(stderr, "too few pending alerts ({})\n", pending->size());
        return 1;
    }
    const std::string timeMapClient = pending->front().text("client_id");

    struct Step {
        const char* label;
        std::vector<double> ms;
        std::size_t bytes = 0;
    };
    Step page{"dashboard: GET / (whole page)", {}, 0}, region{"dashboard: main region alone", {}, 0},
        contacted{"mark an alert contacted", {}, 0}, timemap{"TimeMap over 5 years", {}, 0};
    post("timemap/open", {{"client", timeMapClient}});
    for (int i = 0; i < reps + 3; ++i) {
        const bool warm = i >= 3;
        auto record = [&](Step& s, double ms) {
            if (!warm) return;
            s.ms.push_back(ms);
            s.bytes = client.lastBytes();
            client.keepLast(s.label);
        };
        record(timemap, time([&] { post("timemap/range", {{"years", "5"}}); }));
        post("timemap/range", {{"years", "3"}});
        record(page, time([&] { client.get("/"); }));
        record(region, time([&] { post("outreach/info", {}); }));
        const std::string id = pending->at(static_cast<std::size_t>(i)).text("id");
        record(contacted, time([&] { post("outreach/contacted", {{"id", id}}); }));
    }
    db.waitForAlertsIdle();
    // Where the time of an alert change goes, without HTTP and with no
    // refresh running: the shared lists' reload alone, the whole change cycle
    // (the shared lists and every feature's reload hook), the opportunity
    // groups rebuilt, and the dashboard region drawn.
    std::vector<double> listsMs, cycleMs, groupsMs, drawMs;
    for (int i = 0; i < reps; ++i) {
        workspace.edit([&](sl::workspace::WorkspaceState& s) {
            listsMs.push_back(time([&] {
                sl::workspace::reloadWorkspace(db, s, {}, sl::workspace::ReloadScope::noSessions());
            }));
            cycleMs.push_back(time([&] { workspace.changeCycle(s, {}, sl::workspace::ReloadScope::noSessions()); }));
            ++s.slice<sl::outreach::OutreachState>().generation;
            groupsMs.push_back(time([&] { sl::outreach::opportunityGroups(s); }));
            drawMs.push_back(time([&] {
                sl::ui::Html h;
                screen.renderRegion(h, sl::workspace::Region::Main, s);
            }));
        });
    }
    server.stop();
    fmt::print("database: 2000 clients (700 active), 20000 sessions, {} alerts published at the start; {} runs\n",
               published, reps);
    for (const Step* s : {&page, &region, &contacted, &timemap})
        fmt::print("{:<34} median {:7.2f} ms   p95 {:7.2f} ms   max {:7.2f} ms   answer {:>8} bytes\n", s->label,
                   percentile(s->ms, 0.5), percentile(s->ms, 0.95), percentile(s->ms, 1.0), s->bytes);
    fmt::print("parts of an alert change (no HTTP, no refresh behind), median / p95:\n");
    fmt::print("  shared lists reload (no sessions)  {:7.2f} / {:7.2f} ms\n", percentile(listsMs, 0.5), percentile(listsMs, 0.95));
    fmt::print("  whole change cycle with hooks      {:7.2f} / {:7.2f} ms\n", percentile(cycleMs, 0.5), percentile(cycleMs, 0.95));
    fmt::print("  opportunity groups rebuilt         {:7.2f} / {:7.2f} ms\n", percentile(groupsMs, 0.5), percentile(groupsMs, 0.95));
    fmt::print("  dashboard region drawn             {:7.2f} / {:7.2f} ms\n", percentile(drawMs, 0.5), percentile(drawMs, 0.95));
    return 0;
}
