// Two programs on one database, as a group practice runs them, on a private
// PostgreSQL cluster with the program's own (production) settings:
//   1. from a client save in A to the client in B's loaded list (B's change
//      listener hears the NOTIFY and runs the narrowed change cycle), p50/p95
//      (goal: within 1 s);
//   2. what the notification path costs a single program's save: the same
//      client update on a database with the change triggers and on one
//      without them, p50/p95 of each.
//
//   shared_server_bench [saves]
#include "../support/bench_support.hpp"
#include "store/change_listener.hpp"
#include "workspace/workspace.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <thread>

using SteadyClock = std::chrono::steady_clock;
using sl::bench::must;
using sl::bench::percentile;
using namespace sl;

namespace {

double msSince(SteadyClock::time_point t) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t).count();
}

struct Program {
    std::unique_ptr<store::Database> db;
    workspace::Workspace ws;
    std::unique_ptr<store::ChangeListener> listener;

    explicit Program(const std::string& url) {
        db = std::make_unique<store::Database>(url);
        if (auto r = db->open(); !r) {
            fmt::print(stderr, "open failed: {}\n", r.error());
            std::exit(1);
        }
        store::Database* service = db.get();
        ws.setDatabase([service] { return service; });
        ws.databaseOpened(true, "");
        listener = std::make_unique<store::ChangeListener>(
            url, [service](int pid) { return service->ownBackend(pid); },
            [this](const store::DataChange& c) { ws.applyRemoteChange(c); });
        listener->start();
        while (!listener->listening()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~Program() {
        listener.reset();
        db.reset();
    }
    bool hasClient(const std::string& id) {
        return ws.read([&](const workspace::WorkspaceState& s) { return workspace::findClient(s, id) != nullptr; });
    }
};

void report(const char* what, const std::vector<double>& ms) {
    fmt::print("{:<58} p50 {:7.2f} ms   p95 {:7.2f} ms   (n = {})\n", what, percentile(ms, 0.5), percentile(ms, 0.95),
               ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int saves = argc > 1 ? std::atoi(argv[1]) : 200;
    bench::BenchDatabase base("sl-bench-shared");
    store::Database& admin = base.db();
    // 2,000 clients, so the reload B runs is the size of a real practice's.
    must(admin.query("INSERT INTO clients (name, birth_date, birth_time, birth_place) "
                     "SELECT 'Client ' || g, DATE '1950-01-01' + g, '12:00', 'Lyon, France' "
                     "FROM generate_series(1, 2000) g"),
         "seed");
    const std::string url = admin.connectionString();

    {
        Program a(url), b(url);
        std::vector<double> seen;
        for (int i = 0; i < saves; ++i) {
            const auto t = SteadyClock::now();
            auto r = a.db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place) "
                                 "VALUES ($1, '1984-03-02', '09:30', 'Oslo') RETURNING id",
                                 {fmt::format("Shared {}", i)});
            must(r, "save in A");
            const std::string id = r->front().text("id");
            while (!b.hasClient(id)) {
                if (msSince(t) > 10'000) {
                    fmt::print(stderr, "the client never reached B\n");
                    return 1;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            seen.push_back(msSince(t));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // separate bursts
        }
        report("save in A -> client in B's list (2,000 clients)", seen);
    }

    // The notification path's cost on one program's save: the same update
    // with the triggers in place and with them dropped.
    auto timeUpdates = [&](const char* label) {
        auto id = admin.query("SELECT id FROM clients LIMIT 1");
        must(id, "pick");
        const std::string client = id->front().text("id");
        std::vector<double> ms;
        for (int i = 0; i < saves * 5; ++i) {
            const auto t = SteadyClock::now();
            must(admin.query("UPDATE clients SET phone = $1 WHERE id = $2", {fmt::format("+33 {}", i), client}),
                 "update");
            ms.push_back(msSince(t));
        }
        report(label, ms);
        return percentile(ms, 0.5);
    };
    const double with = timeUpdates("client update, change triggers on");
    for (const char* t : {"clients_notify_insert", "clients_notify_update", "clients_notify_delete",
                          "clients_notify_truncate", "clients_stamp_update"})
        must(admin.query(fmt::format("DROP TRIGGER {} ON clients", t)), "drop trigger");
    const double without = timeUpdates("client update, no triggers");
    fmt::print("notification path + who/when stamp on one save: {:+.3f} ms at p50\n", with - without);
    return 0;
}
