// The full workspace reload at practice scale: a private PostgreSQL cluster
// (production settings) with 2,000 clients and 20,000 sessions (topic, a
// paragraph of notes, a focus line, fee), read by reloadWorkspace with the
// full scope, as after a client delete or a restore.
//
//   workspace_reload_bench [repetitions]
//
// Prints the reload's p50/p95 wall time after a client delete (goal ≤ 20 ms),
// after one session edit and with nothing changed, which read only the
// sessions whose version changed, and with every session read (the first
// reload, after a restore); then the same figures of its reads alone.
#include "../support/bench_support.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using sl::bench::must;
using sl::bench::percentile;

namespace {

constexpr const char* kSeed = R"(
INSERT INTO clients (name, birth_date, birth_time, birth_place, email, phone, referral_source, status,
                     latitude, longitude, timezone, country, tags)
SELECT 'Client ' || g || ' ' || (ARRAY['Yılmaz','Schmidt','García','Dupont','Rossi','Kowalski','Nakamura','Silva'])[1 + g % 8],
       DATE '1945-01-01' + (g * 7919 % 21900),
       make_time(g % 24, g * 7 % 60, 0),
       (ARRAY['Istanbul, Türkiye','Berlin, Germany','Madrid, Spain','Paris, France','Rome, Italy'])[1 + g % 5],
       'client' || g || '@example.org', '+90 555 ' || lpad((g * 37 % 10000000)::text, 7, '0'),
       (ARRAY['Instagram','Referral','Website',NULL])[1 + g % 4],
       CASE WHEN g % 9 = 0 THEN 'passive' ELSE 'active' END,
       41.0 + (g % 10) * 0.5, 28.9 + (g % 7) * 0.5,
       (ARRAY['Europe/Istanbul','Europe/Berlin','Europe/Madrid','Europe/Paris','Europe/Rome'])[1 + g % 5],
       (ARRAY['Türkiye','Germany','Spain','France','Italy'])[1 + g % 5],
       (ARRAY['vip','new','regular, vip',NULL])[1 + g % 4]
FROM generate_series(1, 2000) g)";

constexpr const char* kSeedSessions = R"(
INSERT INTO sessions (client_id, session_date, session_time, topic, notes, next_session_focus, fee, currency,
                      created_at)
SELECT c.id, DATE '2026-12-15' - ((k * 37 + c.n) % 1500)::int,
       lpad(((k * 5 + c.n) % 12 + 8)::text, 2, '0') || ':00',
       (ARRAY['Career','Relationships','Solar Return','Health','Relocation'])[1 + k % 5],
       'Discussed the transits of the coming months and how they meet the natal chart; the client asked about '
         || 'timing for a move and a new job. Saturn square natal Sun noted, follow up after the eclipse.',
       'Progressions and the next Solar Return', 100 + k % 5 * 10, '$',
       TIMESTAMP '2026-12-15 12:00' - make_interval(mins => ((k * 7919 + c.n * 13) % 2000000)::int)
FROM (SELECT id, row_number() OVER (ORDER BY name) AS n FROM clients) c, generate_series(1, 10) k)";

struct Timings {
    std::vector<double> wallMs, cpuMs;
};

// CPU time of this process (all threads), ms: the decoding, apart from the
// database server's work and from what else the machine runs.
double processCpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void line(const char* what, const Timings& t, const char* goal = "") {
    fmt::print("{:<50} p50 {:6.2f} ms  p95 {:6.2f} ms  (own CPU p50 {:6.2f} ms){}\n", what, percentile(t.wallMs, 0.50),
               percentile(t.wallMs, 0.95), percentile(t.cpuMs, 0.50), goal);
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    sl::bench::BenchDatabase bench("sl-reload-bench");
    auto& db = bench.db();
    must(db.query(kSeed), "seed clients");
    must(db.query(kSeedSessions), "seed sessions");
    must(db.query("ANALYZE"), "analyze");

    sl::workspace::WorkspaceState s;
    s.db = sl::workspace::DbPhase::Ready;
    auto& data = s.slice<sl::workspace::WorkspaceData>();
    // `before` runs ahead of each repetition, untimed: the change the reload
    // then has to show.
    auto timed = [&](const std::function<void()>& fn, const std::function<void(int)>& before = {}) {
        Timings t;
        fn();  // warm: plans, caches
        for (int i = 0; i < reps; ++i) {
            if (before) before(i);
            const auto t0 = Clock::now();
            const double c0 = processCpuMs();
            fn();
            t.cpuMs.push_back(processCpuMs() - c0);
            t.wallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        return t;
    };
    auto reload = [&] { sl::workspace::reloadWorkspace(db, s); };
    // The clients deleted one per repetition, with their ten sessions.
    auto victims = db.query("SELECT id FROM clients ORDER BY name DESC LIMIT " + std::to_string(reps));
    must(victims, "clients to delete");
    auto one = db.query("SELECT id FROM sessions LIMIT 1");
    must(one, "a session");
    const std::string edited = one->front().text("id");

    const auto cold = timed(reload, [&](int) { data.sessionsComplete = false; });
    fmt::print("workspace reload: {} clients, {} sessions, {} repetitions\n", data.clients.size(),
               data.sessions.size(), reps);
    line("full reload, every session read (start, restore)", cold);
    line("full reload after a client delete (-10 sessions)",
         timed(reload,
               [&](int i) { must(db.query("DELETE FROM clients WHERE id = $1", {(*victims)[std::size_t(i)].text("id")}),
                                 "delete a client"); }),
         "  (goal p50 <= 20 ms)");
    line("full reload after one session edited",
         timed(reload, [&](int i) {
             must(db.query("UPDATE sessions SET notes = $2 WHERE id = $1", {edited, "Edited " + std::to_string(i)}),
                  "edit a session");
         }));
    line("full reload, nothing changed", timed(reload));
    auto inTx = [&](const std::function<std::expected<void, sl::store::DbError>(sl::store::Tx&)>& body) {
        return [&db, body] {
            if (auto r = db.transact(body); !r) {
                fmt::print(stderr, "transaction: {}\n", r.error().message);
                std::exit(1);
            }
        };
    };
    auto all = [](const char* sql) {
        return [sql](sl::store::Tx& tx) -> std::expected<void, sl::store::DbError> {
            auto r = tx.readAll(sql);
            if (!r) return std::unexpected(r.error());
            return {};
        };
    };
    line("  clients, name order (binary copy)", timed(inTx(all("SELECT * FROM clients ORDER BY name ASC"))));
    line("  session ids and versions (binary copy)",
         timed(inTx([](sl::store::Tx& tx) -> std::expected<void, sl::store::DbError> {
             auto r = tx.rowVersions("sessions");
             if (!r) return std::unexpected(r.error());
             return {};
         })));
    line("  sessions whole (binary copy)", timed(inTx(all("SELECT *, NULL::text AS client_name FROM sessions"))));
    line("  sessions joined and ordered (text; the old read)",
         timed([&] {
             must(db.query("SELECT s.*, c.name as client_name FROM sessions s JOIN clients c ON s.client_id = c.id "
                           "ORDER BY s.session_date DESC, s.created_at DESC NULLS LAST, s.id DESC"),
                  "q");
         }));
    return 0;
}
