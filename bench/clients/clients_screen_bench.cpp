// Server time of the client screen as the server spends it: the action (with
// its change cycle where it writes) plus rendering the whole screen, which is
// an upper bound of the regions an answer carries. A private PostgreSQL
// cluster (production settings) holds 2,000 clients and 20,000 sessions.
#include "billing/billing_feature.hpp"
#include "calendar/calendar_feature.hpp"
#include "../support/bench_support.hpp"
#include "store/database.hpp"
#include "store/pg_cluster.hpp"
#include "ui/native_services.hpp"
#include "ui/page_events.hpp"
#include "workspace/clients_feature.hpp"
#include "workspace/shell.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using sl::bench::must;
using sl::bench::NoServices;
using sl::bench::percentile;

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    char tmpl[] = "/tmp/sl-clients-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    const fs::path dir = tmpl;

    sl::store::PgClusterOptions o;
    o.clusterDir = sl::store::clusterDirIn(dir);
    auto cluster = sl::store::PgCluster::start(o);
    if (!cluster) {
        fmt::print(stderr, "cluster start failed: {}\n", cluster.error());
        return 1;
    }
    sl::store::Database db((*cluster)->connectionString());
    if (auto r = db.open(); !r) {
        fmt::print(stderr, "open failed: {}\n", r.error());
        return 1;
    }
    db.waitForAlertsIdle();

    must(db.query("INSERT INTO clients (name, birth_date, birth_time, birth_place, email, phone, tags, status, "
                  "latitude, longitude, timezone, country) "
                  "SELECT 'Client ' || lpad(g::text, 4, '0'), DATE '1950-01-01' + (g * 37) % 20000, TIME '12:00', "
                  "'Paris, Île-de-France, France', 'c' || g || '@example.org', '+33 1 00 00 ' || g, "
                  "CASE WHEN g % 3 = 0 THEN 'vip, returning' ELSE 'new' END, "
                  "CASE WHEN g % 5 = 0 THEN 'passive' ELSE 'active' END, 48.85, 2.35, 'Europe/Paris', 'France' "
                  "FROM generate_series(1, 2000) g"),
         "clients");
    must(db.query("INSERT INTO sessions (client_id, session_date, topic, notes, next_session_focus, fee, currency) "
                  "SELECT c.id, DATE '2018-01-01' + (g * 13) % 2900, 'Topic ' || g, "
                  "repeat('Notes of the session. ', 10), 'Focus', 100 + g % 50, '$' "
                  "FROM generate_series(1, 20000) g "
                  "JOIN (SELECT id, row_number() OVER (ORDER BY name) - 1 AS n FROM clients) c ON c.n = g % 2000"),
         "sessions");
    must(db.query("ANALYZE"), "analyze");

    sl::workspace::Workspace workspace;
    sl::workspace::Screen screen;
    sl::workspace::ActionRegistry actions;
    sl::workspace::Shell shell{workspace, screen, actions};
    sl::workspace::ClientsWiring clients;
    clients.database = [&db] { return &db; };
    // No network: a typed place is not resolved.
    clients.lookup = [](std::string_view) { return std::optional<sl::store::ResolvedPlace>{}; };
    sl::workspace::registerClients(shell, clients);
    sl::billing::registerBilling(shell, {[&db] { return &db; }});
    sl::calendar::registerCalendar(shell, {[&db] { return &db; }});
    workspace.databaseOpened(true, {});

    auto renderAll = [&] {
        return workspace.read([&](const sl::workspace::WorkspaceState& s) {
            sl::ui::Html h;
            screen.renderApp(h, s);
            return h.take();
        });
    };
    NoServices services;
    auto act = [&](const char* area, const char* name, std::multimap<std::string, std::string> fields) {
        const auto* a = actions.find(area, name);
        if (!a) {
            fmt::print(stderr, "no action {}/{}\n", area, name);
            std::exit(1);
        }
        sl::workspace::Form form(fields);
        sl::ui::PageEvents events;
        sl::workspace::ActionContext cx(workspace, services, events, form);
        (*a)(cx);
    };
    auto time = [](auto&& f) {
        auto t0 = Clock::now();
        f();
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    };
    std::vector<std::string> ids = workspace.read([](const sl::workspace::WorkspaceState& s) {
        std::vector<std::string> v;
        for (const auto& r : s.slice<sl::workspace::WorkspaceData>().clients) v.push_back(r.text("id"));
        return v;
    });
    if (ids.size() < 2000) {
        fmt::print(stderr, "clients not loaded ({})\n", ids.size());
        return 1;
    }

    std::vector<double> pageMs, searchMs, cardMs, saveMs;
    std::size_t pageBytes = 0;
    const char* words[] = {"C", "Cl", "Cli", "Client 1", "Client 12", "Paris", ""};
    for (int i = 0; i < reps + 3; ++i) {
        bool warm = i >= 3;
        double page = time([&] { pageBytes = renderAll().size(); });
        const char* w = words[static_cast<std::size_t>(i) % std::size(words)];
        double search = time([&] {
            // The shell's list/search action: store the text, redraw the list.
            workspace.edit([&](sl::workspace::WorkspaceState& s) { s.search = w; });
            renderAll();
        });
        workspace.edit([&](sl::workspace::WorkspaceState& s) { s.search.clear(); });
        double card = time([&] {
            act("client", "open", {{"id", ids[static_cast<std::size_t>(i * 37) % ids.size()]}});
            renderAll();
        });
        act("client", "back", {});
        double save = time([&] {
            act("client-form", "new", {});
            act("client-form", "save", {{"form", "create"},
                                        {"name", fmt::format("Bench New {}", i)},
                                        {"birth_date", "1990-06-01"},
                                        {"birth_time", "12:00"},
                                        {"place", "Nowhere Town"}});
            renderAll();
        });
        if (!warm) continue;
        pageMs.push_back(page);
        searchMs.push_back(search);
        cardMs.push_back(card);
        saveMs.push_back(save);
    }
    auto count = db.query("SELECT COUNT(*) AS n FROM clients");
    must(count, "count");
    fmt::print("database: {} clients, 20000 sessions; {} runs; first page HTML {} bytes\n",
               count->at(0).integer("n"), reps, pageBytes);
    auto line = [](const char* what, const std::vector<double>& v) {
        fmt::print("{:<34} median {:7.2f} ms   p95 {:7.2f} ms   max {:7.2f} ms\n", what, percentile(v, 0.5),
                   percentile(v, 0.95), percentile(v, 1.0));
    };
    line("open the page (render)", pageMs);
    line("type in the search field", searchMs);
    line("open a card", cardMs);
    line("save a new client (+ reload)", saveMs);

    (*cluster)->stop();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
