// Logging a session as the server does it: the "journal/add" action on an
// open card (package choice and insert in one transaction, then the change
// cycle with the workspace reload, narrowed to the client's own sessions)
// followed by rendering the screen the answer carries. A private PostgreSQL cluster (production settings, fsync
// on) holds 20,000 sessions over 400 clients; the open client has 200 and a
// package with sessions left.
#include "billing/billing_feature.hpp"
#include "billing/journal_store.hpp"
#include "../support/bench_support.hpp"
#include "store/database.hpp"
#include "ui/native_services.hpp"
#include "ui/page_events.hpp"
#include "clients/clients_feature.hpp"
#include "workspace/shell.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <vector>

using Clock = std::chrono::steady_clock;

using sl::bench::must;
using sl::bench::NoServices;
using sl::bench::percentile;

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    sl::bench::BenchDatabase bench("sl-billing-bench");
    sl::store::Database& db = bench.db();

    // 400 clients; the first ("Bench Client") gets 200 sessions, the other
    // 399 share 19,800.
    must(db.query("INSERT INTO clients (name, birth_date, birth_time, birth_place, email, phone) "
                  "SELECT 'Client ' || lpad(g::text, 4, '0'), DATE '1960-01-01' + (g * 37) % 15000, TIME '12:00', "
                  "'Paris, France', 'c' || g || '@example.org', '+33 1 00 00 00 ' || g "
                  "FROM generate_series(1, 399) g"),
         "clients");
    auto me = db.query("INSERT INTO clients (name, birth_date, birth_time, birth_place) "
                       "VALUES ('Bench Client', DATE '1985-06-15', TIME '08:30', 'Izmir, Turkey') RETURNING id");
    must(me, "client");
    const std::string clientId = me->at(0).text("id");
    must(db.query("INSERT INTO sessions (client_id, session_date, topic, notes, next_session_focus, fee, currency) "
                  "SELECT $1, DATE '2020-01-01' + g * 7, 'Session ' || g, "
                  "repeat('Notes of the session, several lines long. ', 8), 'Focus', 120, '$' "
                  "FROM generate_series(1, 200) g",
                  {clientId}),
         "own sessions");
    must(db.query("INSERT INTO sessions (client_id, session_date, topic, notes, fee, currency) "
                  "SELECT c.id, DATE '2018-01-01' + (g * 13) % 2900, 'Topic ' || g, "
                  "repeat('Other notes. ', 10), 100 + g % 50, '€' "
                  "FROM generate_series(1, 19800) g "
                  "JOIN (SELECT id, row_number() OVER (ORDER BY name) - 1 AS n FROM clients "
                  "      WHERE name <> 'Bench Client') c ON c.n = g % 399"),
         "other sessions");
    must(db.query("INSERT INTO packages (client_id, name, total_sessions, price, currency, purchased_at) "
                  "VALUES ($1, 'Big pack', $2, 5000, '$', DATE '2024-01-01')",
                  {clientId, reps + 10}),
         "package");
    must(db.query("ANALYZE"), "analyze");
    auto count = db.query("SELECT COUNT(*) AS n FROM sessions");
    must(count, "count");

    sl::workspace::Workspace workspace;
    sl::workspace::Screen screen;
    sl::workspace::ActionRegistry actions;
    sl::workspace::Shell shell{workspace, screen, actions};
    sl::workspace::ClientsWiring clients;
    workspace.setDatabase([&db] { return &db; });
    sl::workspace::registerClients(shell, clients);
    sl::billing::registerBilling(shell, {[&db] { return &db; }});
    workspace.databaseOpened(true, {});
    workspace.edit([&](sl::workspace::WorkspaceState& s) {
        const sl::store::Row* row = sl::workspace::findClient(s, clientId);
        if (!row) {
            fmt::print(stderr, "bench client not loaded\n");
            std::exit(1);
        }
        sl::workspace::openClientCard(db, s, sl::store::Row(*row));
    });

    const auto* add = actions.find("journal", "add");
    if (!add) return 1;
    NoServices services;
    std::vector<double> actionMs, renderMs, totalMs;
    for (int i = 0; i < reps + 5; ++i) {
        std::multimap<std::string, std::string> fields{{"date", "2025-03-01"},
                                                       {"topic", fmt::format("Bench {}", i)},
                                                       {"notes", "Talked about the Saturn return."},
                                                       {"focus", ""},
                                                       {"fee", "120"},
                                                       {"currency", "$"}};
        sl::workspace::Form form(fields);
        sl::ui::PageEvents events;
        sl::workspace::ActionContext cx(workspace, services, events, form);
        auto t0 = Clock::now();
        (*add)(cx);
        auto t1 = Clock::now();
        std::string html = workspace.read([&](const sl::workspace::WorkspaceState& s) {
            sl::ui::Html h;
            screen.renderApp(h, s);
            return h.take();
        });
        auto t2 = Clock::now();
        if (i < 5) continue;  // warm-up
        actionMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        renderMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        totalMs.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
        if (html.empty()) return 1;
    }
    // The parts: a full reload (what a change that is not one client's own
    // costs), and the insert alone.
    std::vector<double> reloadMs, insertMs;
    for (int i = 0; i < std::max(10, reps / 5); ++i) {
        auto t0 = Clock::now();
        workspace.edit([&](sl::workspace::WorkspaceState& s) { workspace.changeCycle(s); });
        reloadMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        sl::billing::NewSession ns{{2025, 3, 2}, "Part", "", "", 120, "$"};
        t0 = Clock::now();
        if (!sl::billing::addSession(db, clientId, ns)) return 1;
        insertMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    auto sessionsOfClient = workspace.read(
        [](const sl::workspace::WorkspaceState& s) { return s.slice<sl::workspace::SelectedClient>().sessions.size(); });
    fmt::print("database: {} sessions at start; open card: {} sessions after the runs; {} runs\n",
               count->at(0).integer("n"), sessionsOfClient, reps);
    auto line = [](const char* what, const std::vector<double>& v) {
        fmt::print("{:<36} median {:7.2f} ms   p95 {:7.2f} ms   max {:7.2f} ms\n", what, percentile(v, 0.5),
                   percentile(v, 0.95), percentile(v, 1.0));
    };
    line("journal/add (insert + reload)", actionMs);
    line("render of the answered screen", renderMs);
    line("server time (both)", totalMs);
    line("  full reload (for comparison)", reloadMs);
    line("  package choice + insert alone", insertMs);

    return 0;
}
