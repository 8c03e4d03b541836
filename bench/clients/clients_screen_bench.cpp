// Server time of the client screen as the page meets it: each step is one
// HTTP request to the real local server on a loopback port (token cookie,
// same-origin POST), timed from sending the request to having read the whole
// answer: routing, the action with its change cycle where it writes, and
// rendering exactly the regions the action answers with. A private
// PostgreSQL cluster (production settings) holds 2,000 clients and 20,000
// sessions. The features are wired as the program wires them (shell with the
// real language tables, clients with the natal profection of the birthday
// list, sessions and packages, calendar, chart viewer); the transit-alert
// refresh is not installed (it runs on its own worker, after the answer).
#include "billing/billing_feature.hpp"
#include "calendar/calendar_feature.hpp"
#include "../support/page_client.hpp"
#include "server/browser_services.hpp"
#include "server/local_server.hpp"
#include "store/database.hpp"
#include "clients/birthdays.hpp"
#include "chart_viewer/birthday_profection.hpp"
#include "chart_viewer/viewer_actions.hpp"
#include "clients/clients_feature.hpp"
#include "workspace/shell.hpp"
#include "workspace/shell_actions.hpp"
#include "workspace/workspace_data.hpp"
#include "i18n/texts.hpp"


#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

using sl::bench::must;
using sl::bench::percentile;

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    // Optional: a folder to keep each step's last answer in, to read the HTML.
    const fs::path keep = argc > 2 ? fs::path(argv[2]) : fs::path();
    sl::bench::BenchDatabase bench("sl-clients-bench");
    sl::store::Database& db = bench.db();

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
    sl::workspace::registerShell(shell, sl::bench::languageSupport(), {});
    sl::workspace::ClientsWiring clients;
    workspace.setDatabase([&db] { return &db; });
    clients.profection = sl::workspace::natalProfection;
    // No network: a typed place is not resolved.
    clients.lookup = [](std::string_view) { return std::optional<sl::store::ResolvedPlace>{}; };
    sl::workspace::registerClients(shell, clients);
    sl::billing::registerBilling(shell, {[&db] { return &db; }});
    sl::calendar::CalendarWiring calendar;
    calendar.database = [&db] { return &db; };
    sl::calendar::registerCalendar(shell, calendar);
    sl::workspace::registerChartViewer(shell, sl::workspace::databaseClientSource([&db] { return &db; }));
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
    auto getPage = [&] { client.get("/"); };
    auto post = [&](const std::string& action, const std::vector<std::pair<std::string, std::string>>& fields) {
        client.post(action, fields);
    };
    auto time = [](auto&& f) { return sl::bench::timeMs(f); };

    std::vector<std::string> ids = workspace.read([](const sl::workspace::WorkspaceState& s) {
        std::vector<std::string> v;
        for (const auto& r : s.slice<sl::workspace::WorkspaceData>().clients) v.push_back(r.text("id"));
        return v;
    });
    if (ids.size() < 2000) {
        fmt::print(stderr, "clients not loaded ({})\n", ids.size());
        return 1;
    }

    struct Step {
        const char* label;
        std::vector<double> ms;
        std::size_t bytes = 0;  // answer size of the last run
    };
    auto step = [](const char* label) {
        Step s;
        s.label = label;
        return s;
    };
    Step page = step("open the page (GET /)"), search = step("type in the search field"),
         more = step("scroll: next page of rows"), card = step("open a card"),
         status = step("change a client's status"), back = step("back to the dashboard"),
         save = step("save a new client");
    // Typing "Client 12" letter by letter, a place, then clearing the field.
    const char* words[] = {"C", "Cl", "Cli", "Client 1", "Client 12", "Paris", ""};
    for (int i = 0; i < reps + 3; ++i) {
        const bool warm = i >= 3;
        auto record = [&](Step& step, double ms) {
            if (!warm) return;
            step.ms.push_back(ms);
            step.bytes = client.lastBytes();
            client.keepLast(step.label);
        };
        record(page, time(getPage));
        for (const char* w : words) record(search, time([&] { post("list/search", {{"search", w}}); }));
        record(more, time([&] { post("list/more", {{"shown", "60"}}); }));
        const std::string& id = ids[static_cast<std::size_t>(i * 37) % ids.size()];
        record(card, time([&] { post("client/open", {{"id", id}}); }));
        record(status, time([&] { post("client/status", {{"id", id}}); }));
        post("client/status", {{"id", id}});
        record(back, time([&] { post("client/back", {}); }));
        post("client-form/new", {});
        record(save, time([&] {
                   post("client-form/save", {{"form", "create"},
                                             {"name", fmt::format("Bench New {}", i)},
                                             {"birth_date", "1990-06-01"},
                                             {"birth_time", "12:00"},
                                             {"place", "Nowhere Town"}});
               }));
        // Back to the first page for the next round's page load.
        post("list/search", {{"search", ""}});
    }
    getPage();
    const std::size_t firstPage = client.lastBytes();

    // Where an answer's time goes: each region rendered alone (no HTTP), on
    // the dashboard and on an open card.
    struct RegionCost {
        const char* label;
        sl::workspace::Region region;
        std::vector<double> dashboardMs, cardMs;
        std::size_t bytes = 0;
    };
    std::vector<RegionCost> regionCosts;
    for (auto [label, region] : {std::pair{"sidebar", sl::workspace::Region::Sidebar},
                                 std::pair{"list controls", sl::workspace::Region::ListControls},
                                 std::pair{"client list", sl::workspace::Region::ClientList},
                                 std::pair{"main area", sl::workspace::Region::Main},
                                 std::pair{"dialogs", sl::workspace::Region::Dialogs}}) {
        RegionCost c;
        c.label = label;
        c.region = region;
        regionCosts.push_back(std::move(c));
    }
    auto renderOnce = [&](sl::workspace::Region r) {
        return workspace.read([&](const sl::workspace::WorkspaceState& s) {
            sl::ui::Html h;
            screen.renderRegion(h, r, s);
            return h.take().size();
        });
    };
    for (int i = 0; i < reps; ++i) {
        for (auto& c : regionCosts) c.dashboardMs.push_back(time([&] { c.bytes = renderOnce(c.region); }));
        post("client/open", {{"id", ids[static_cast<std::size_t>(i * 37) % ids.size()]}});
        for (auto& c : regionCosts) c.cardMs.push_back(time([&] { renderOnce(c.region); }));
        post("client/back", {});
    }

    server.stop();
    auto count = db.query("SELECT COUNT(*) AS n FROM clients");
    must(count, "count");
    fmt::print("database: {} clients, 20000 sessions; {} runs over loopback HTTP; first page HTML {} bytes\n",
               count->at(0).integer("n"), reps, firstPage);
    for (const Step* s : {&page, &search, &more, &card, &status, &back, &save})
        fmt::print("{:<28} median {:7.2f} ms   p95 {:7.2f} ms   max {:7.2f} ms   answer {:>8} bytes\n", s->label,
                   percentile(s->ms, 0.5), percentile(s->ms, 0.95), percentile(s->ms, 1.0), s->bytes);
    fmt::print("render alone (no HTTP)        dashboard median / p95      card median / p95    bytes on the dashboard\n");
    for (const auto& c : regionCosts)
        fmt::print("  {:<27} {:7.2f} / {:6.2f} ms       {:7.2f} / {:6.2f} ms   {:>8}\n", c.label,
                   percentile(c.dashboardMs, 0.5), percentile(c.dashboardMs, 0.95), percentile(c.cardMs, 0.5),
                   percentile(c.cardMs, 0.95), c.bytes);

    return 0;
}
