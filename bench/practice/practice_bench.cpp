// Server time of the practice views: each action as the server runs it
// (handler, then the render of the region it answers with) on workspace lists
// of 2,000 clients and 20,000 sessions (four currencies, packages, notes of a
// few lines), as a reload leaves them. "After a reload" runs include making
// the typed copy of the lists the practice views keep until the next reload.
#include "i18n/texts.hpp"
#include "practice/csv.hpp"
#include "practice/practice_feature.hpp"
#include "ui/native_services.hpp"
#include "ui/page_events.hpp"
#include "workspace/shell.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace ws = sl::workspace;
using sl::store::CalendarDate;
using sl::store::Row;
using sl::store::Value;

namespace {

// Stands in for the desktop services the action handlers are given. The two save methods and
// openExternal only return a value, so a timed action that calls them adds no disk or browser time
// to its row.
struct NoServices : sl::ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string& c, const std::string&) override {
        // The result depends on the text: an empty one is reported as not saved, any other as
        // saved.
        return !c.empty();
    }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

// Takes the vector by value because it sorts, so the caller's runs keep their order. The rank is
// rounded to the nearest index: with 100 runs, p = 0.95 gives 0.95 * 99 + 0.5 = 94.55, index 94,
// and p = 1.0 gives index 99, the maximum. It needs at least one value, since size() - 1 wraps
// around on an empty vector.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    std::size_t i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Builds the three lists straight into the WorkspaceData slice, with no database behind them.
// Everything is derived from the loop index, so each start of the program measures the same data.
// Ids tie the lists together: client i is "c" plus i, and sessions and packages refer to it by
// that text.
void fillLists(ws::WorkspaceState& s) {
    auto& data = s.slice<ws::WorkspaceData>();
    // One column list is shared by all client rows. Values are given by position, so a column
    // added here needs a value at the same place in each Row below; the same holds for sessions
    // and packages.
    auto clientCols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "id", "name", "birth_date", "birth_time", "birth_place", "email", "phone", "referral_source", "status",
        "created_at", "latitude", "longitude", "timezone", "country", "tags"});
    const char* places[] = {"Paris, France", "İzmir, Türkiye", "Sydney, Australia", "São Paulo, Brasil", "Oslo, Norway"};
    std::vector<std::string> names;
    for (int i = 0; i < 2000; ++i) {
        std::string name = fmt::format("Client {}", i + 1);
        names.push_back(name);
        // The remainders keep every value valid: days stop at 28, so they exist in every month,
        // latitudes run from 48.85 down to -40.15 and longitudes from 2.35 up to 101.35.
        data.clients.push_back(Row(clientCols,
                                   {Value(fmt::format("c{}", i)), Value(name), Value(CalendarDate{1950 + i % 50, 1 + i % 12, 1 + i % 28}),
                                    Value("12:30:00"), Value(places[i % 5]), Value(fmt::format("c{}@example.org", i)),
                                    Value(fmt::format("+33 1 00 00 {:04}", i)), Value(i % 3 ? "Instagram" : "Referral"),
                                    Value(i % 4 ? "active" : "passive"),
                                    Value(sl::store::LocalDateTime{CalendarDate{2024, 1 + i % 12, 1 + i % 28}, 10, 0, 0, 0}),
                                    Value(48.85 - i % 90), Value(2.35 + i % 100), Value("Europe/Paris"), Value("France"),
                                    Value(nullptr)}));
    }
    // Names are compared as text, so "Client 10" comes before "Client 2". Only the rows move: the
    // names vector stays in creation order, which is why names[c] below still belongs to client id
    // c.
    std::sort(data.clients.begin(), data.clients.end(),
              [](const Row& a, const Row& b) { return a.text("name") < b.text("name"); });
    auto sessionCols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "id", "client_id", "session_date", "topic", "notes", "next_session_focus", "fee", "currency", "created_at",
        "summary", "suggestions", "comments", "session_time", "package_id", "appt_status", "client_name"});
    const char* currencies[] = {"$", "€", "£", "₺"};
    const std::int64_t start = CalendarDate{2026, 12, 31}.daysSinceEpoch();
    for (int i = 0; i < 20000; ++i) {
        // 7919 shares no factor with 2000, so each block of 2,000 sessions visits every client
        // once in scattered order (i = 1 gives client 1919), and each client ends up with ten
        // sessions. The largest product, 19999 * 7919, is about 158 million and fits in an int.
        const int c = (i * 7919) % 2000;
        // Newest first, as loaded: three years back, about one a day.
        CalendarDate d = CalendarDate::fromDaysSinceEpoch(start - i / 18);
        // Integer division puts 18 sessions on a date: i = 0 to 17 fall on 2026-12-31, and the
        // last, i = 19999, lies 1,111 days earlier. A client's sessions are 2,000 indexes apart
        // and 2,000 is a multiple of 4 and of 10, so all ten share one currency, and either all or
        // none carry a package id.
        data.sessions.push_back(Row(
            sessionCols,
            {Value(fmt::format("s{}", i)), Value(fmt::format("c{}", c)), Value(d), Value(fmt::format("Topic {}", i % 300)),
             Value("Talked about the Saturn return, the new job and the move; \"next\" time: Venus. Several lines of notes."),
             Value("Venus transit"), Value(80 + i % 90), Value(currencies[i % 4]),
             Value(sl::store::LocalDateTime{d, 10, 0, 0, 0}), Value(nullptr), Value(nullptr), Value(nullptr),
             Value(nullptr), i % 10 == 0 ? Value(fmt::format("p{}", c)) : Value(nullptr), Value(nullptr),
             Value(names[static_cast<std::size_t>(c)])}));
    }
    auto packageCols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "id", "client_id", "name", "total_sessions", "price", "currency", "purchased_at", "created_at"});
    // Package i belongs to client i, the numbering the sessions use too: a session of client c0
    // that carries package id p0 points to a package of its own client.
    for (int i = 0; i < 500; ++i)
        data.packages.push_back(Row(packageCols, {Value(fmt::format("p{}", i)), Value(fmt::format("c{}", i)), Value("Five"),
                                                  Value(5), Value(500), Value(currencies[i % 4]),
                                                  Value(CalendarDate{2026, 1 + i % 12, 1}), Value(nullptr)}));
}

}  // namespace

// Prepares a workspace by hand, then prints one row per measurement: act runs an action, time
// repeats it and line prints the figures. The sections share one workspace and run in sequence, so
// several rows rely on the window and tab that earlier calls left open; moving a row can change
// what it measures.
int main(int argc, char** argv) {
    // An argument that is not a number reads as 0 and becomes 5, so percentile always has values.
    // With only 5 runs the p95 is the maximum: 0.95 * 4 + 0.5 = 4.3, index 4.
    const int reps = argc > 1 ? std::max(5, std::atoi(argv[1])) : 100;
    ws::Workspace workspace;
    ws::Screen screen;
    ws::ActionRegistry actions;
    ws::Shell shell{workspace, screen, actions};
    sl::practice::registerPractice(shell);
    // The phase is set to Ready by hand because no database is opened here.
    workspace.edit([](ws::WorkspaceState& s) {
        s.texts = sl::i18n::textsFor("en");
        s.db = ws::DbPhase::Ready;
        s.settings.targetAmount = "5000";
        fillLists(s);
    });
    NoServices services;

    // One action as the server answers it: handler, then the regions.
    auto act = [&](const char* area, const char* action, std::multimap<std::string, std::string> fields) {
        // A missing action ends the program, so a renamed one cannot show up as a very fast row.
        const auto* handler = actions.find(area, action);
        if (!handler) {
            fmt::print(stderr, "no action {}/{}\n", area, action);
            std::exit(1);
        }
        ws::Form form(fields);
        sl::ui::PageEvents events;
        ws::ActionContext cx(workspace, services, events, form);
        (*handler)(cx);
        // The handler has to run first, because the regions are read from its context afterwards.
        // Each region is rendered in a read of its own, and the HTML sizes are added up as the
        // result.
        std::size_t bytes = 0;
        for (auto r : cx.regions())
            bytes += workspace.read([&](const ws::WorkspaceState& s) {
                sl::ui::Html h;
                screen.renderRegion(h, r, s);
                return h.str().size();
            });
        return bytes;
    };
    // act looks the handler up when called, so this may be defined before the action is added
    // below, but not called before.
    auto close = [&] { act("shell", "close-dialog", {{"dialog", "explorer"}}); };
    // Drops only the typed snapshot. The lists themselves stay, so "after a reload" rows do not
    // include loading them.
    auto reload = [&] {
        workspace.edit([](ws::WorkspaceState& s) { s.slice<sl::practice::PracticeState>().snapshot.reset(); });
    };
    // shell/close-dialog belongs to the shell; register the same rule here.
    actions.add("shell", "close-dialog", [&screen](ws::ActionContext& cx) {
        // The pointer is used as it comes, so the form must name a dialog the screen knows; this
        // program passes only "explorer" and "revenue".
        const auto* d = screen.dialog(cx.form.get("dialog"));
        cx.edit([&](ws::WorkspaceState& s) { d->close(s); });
        cx.noRerender();
    });

    // Runs prepare before every round, outside the clock, so closing a window or dropping the
    // snapshot is not counted. The first three rounds are discarded as warm-up: 100 reps make 103
    // rounds and 100 times. The size returned is that of the last round.
    auto time = [&](const std::function<void()>& prepare, const std::function<std::size_t()>& run) {
        std::vector<double> ms;
        std::size_t bytes = 0;
        for (int i = 0; i < reps + 3; ++i) {
            prepare();
            auto t0 = Clock::now();
            bytes = run();
            double d = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (i >= 3) ms.push_back(d);
        }
        return std::make_pair(ms, bytes);
    };
    auto line = [](const std::string& what, const std::pair<std::vector<double>, std::size_t>& r) {
        fmt::print("{:<58} median {:7.2f} ms   p95 {:7.2f} ms   max {:7.2f} ms   {:8} bytes\n", what,
                   percentile(r.first, 0.5), percentile(r.first, 0.95), percentile(r.first, 1.0), r.second);
    };

    fmt::print("2,000 clients, 20,000 sessions, 500 packages; {} runs each\n", reps);
    // The parts of the typed copy a reload drops.
    workspace.read([&](const ws::WorkspaceState& s) {
        const auto& d = s.slice<ws::WorkspaceData>();
        std::vector<sl::practice::ClientRecord> clients;
        std::vector<sl::billing::Session> sessions;
        std::vector<sl::billing::Package> packages;
        std::unordered_map<std::string, sl::practice::ClientStats> stats;
        std::unique_ptr<sl::practice::ExplorerIndex> index;
        // These rows must stay in order: the statistics read the sessions and packages made just
        // before, and the index reads the clients and statistics. The run returns a record count
        // here, which line prints in its last column. From the second round on, the assignment
        // also frees the previous result within the timed part.
        line("  part: typed clients", time([] {}, [&] { clients = sl::practice::clientRecordsFromRows(d.clients); return clients.size(); }));
        line("  part: typed sessions", time([] {}, [&] { sessions = sl::practice::sessionsFromRows(d.sessions); return sessions.size(); }));
        line("  part: typed packages", time([] {}, [&] { packages = sl::practice::packagesFromRows(d.packages); return packages.size(); }));
        line("  part: client statistics", time([] {}, [&] { stats = sl::practice::computeClientStats(sessions, packages); return stats.size(); }));
        line("  part: explorer index (folded texts)", time([] {}, [&] {
                 index = std::make_unique<sl::practice::ExplorerIndex>(clients, stats, sessions, "Active", "Passive");
                 return std::size_t{1};
             }));
        return 0;
    });
    // Explorer, Sessions tab: open, press a header, type a search.
    line("explorer/open sessions, after a reload", time([&] { close(); reload(); }, [&] {
             return act("explorer", "open", {{"tab", "sessions"}});
         }));
    line("explorer/open sessions", time(close, [&] { return act("explorer", "open", {{"tab", "sessions"}}); }));
    // Leaves the explorer open on Sessions for the rows below. Their prepare step does nothing, so
    // each round starts from the sort and search the previous one left.
    act("explorer", "open", {{"tab", "sessions"}});
    line("explorer/sort client (sessions)", time([] {}, [&] { return act("explorer", "sort", {{"key", "client"}}); }));
    line("explorer/sort topic (sessions)", time([] {}, [&] { return act("explorer", "sort", {{"key", "topic"}}); }));
    // Every session's notes mention the Saturn return, so this search leaves the full list to
    // draw.
    line("explorer/search \"saturn\" (all rows match)", time([] {}, [&] {
             return act("explorer", "search", {{"search", "saturn"}});
         }));
    // The names starting this way are Client 17, 170 to 179 and 1700 to 1799: 111 clients with ten
    // sessions each, or 1,110 of the 20,000 rows.
    line("explorer/search \"client 17\" (few rows)", time([] {}, [&] {
             return act("explorer", "search", {{"search", "client 17"}});
         }));
    // Three answers are timed as one round and their sizes added. The snapshot is dropped once
    // before them, so compared with the next row the difference is the cost of making it again.
    line("explorer open + sort + search, after a reload", time([&] { close(); reload(); }, [&] {
             return act("explorer", "open", {{"tab", "sessions"}}) + act("explorer", "sort", {{"key", "client"}}) +
                    act("explorer", "search", {{"search", "client 1"}});
         }));
    line("explorer open + sort + search", time(close, [&] {
             return act("explorer", "open", {{"tab", "sessions"}}) + act("explorer", "sort", {{"key", "client"}}) +
                    act("explorer", "search", {{"search", "client 1"}});
         }));
    act("explorer", "tab", {{"tab", "clients"}});
    line("explorer/sort value (clients)", time([] {}, [&] { return act("explorer", "sort", {{"key", "value"}}); }));
    line("explorer/sort name (clients)", time([] {}, [&] { return act("explorer", "sort", {{"key", "name"}}); }));

    // CSV of all 20,000 session rows.
    act("explorer", "tab", {{"tab", "sessions"}});
    line("CSV text of 20,000 sessions (sessionsCsv)", time([] {}, [&] {
             return workspace.read([](const ws::WorkspaceState& s) {
                 const auto& snap = sl::practice::practiceSnapshot(s);
                 std::vector<std::uint32_t> rows(snap.sessions.size());
                 // Row numbers in list order, with no filter or sort, so this row measures making
                 // the text and not choosing the rows.
                 for (std::uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
                 return sl::practice::sessionsCsv(snap.sessions, rows, s.texts).size();
             });
         }));
    line("explorer/download (20,000 rows, sorted, BOM)", time([] {}, [&] { return act("explorer", "download", {}); }));
    line("explorer/csv-text (copy; answer carries the text)", time([] {}, [&] { return act("explorer", "csv-text", {}); }));
    close();

    // Revenue window.
    auto closeRevenue = [&] { act("shell", "close-dialog", {{"dialog", "revenue"}}); };
    // The window is closed before each round, so every run opens it afresh instead of acting on
    // one already open.
    line("revenue/open, after a reload", time([&] { closeRevenue(); reload(); }, [&] { return act("revenue", "open", {}); }));
    line("revenue/open", time(closeRevenue, [&] { return act("revenue", "open", {}); }));
    // The dashboard figure, computed by every workspace reload.
    auto rule = sl::practice::annualRevenueRule();
    // The rule is given the raw rows and not the typed snapshot, so this figure does not depend on
    // whether a snapshot exists. The last column is the length of the text.
    line("annual revenue text (each reload)", time([] {}, [&] {
             return workspace.read([&](const ws::WorkspaceState& s) {
                 const auto& d = s.slice<ws::WorkspaceData>();
                 return rule(d.sessions, d.packages).size();
             });
         }));
    return 0;
}
