#include "timing/alert_refresh.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "engine/time.hpp"
#include "store/diag_log.hpp"

namespace sl::timing {

namespace {

// A PostgreSQL array literal of quoted elements: {"a","b \"c\""}. The
// elements travel as one bound parameter, so no text of theirs reaches the
// SQL; quoting only keeps commas, braces, quotes and backslashes inside an
// element.
void appendElement(std::string& out, std::string_view element) {
    out += out.size() > 1 ? ",\"" : "\"";
    for (char ch : element) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    out += '"';
}

// New rows only, in one statement. The anti-join leaves out the rows that
// exist (an existing row keeps its status), so no row takes PostgreSQL's
// speculative-insertion path, which costs about a third more per row than a
// plain insert. The unique key still guards the table: should another
// session insert one of these rows meanwhile, the statement fails and
// storeHits runs again with the ON CONFLICT form (kInsertOnConflict).
constexpr const char* kInsertNew =
    "WITH inserted AS ("
    " INSERT INTO transit_alerts (client_id, transit_name, target_date)"
    " SELECT h.client_id, h.transit_name, h.target_date"
    " FROM unnest($1::uuid[], $2::text[], $3::date[]) AS h(client_id, transit_name, target_date)"
    " WHERE NOT EXISTS (SELECT 1 FROM transit_alerts a WHERE a.client_id = h.client_id"
    " AND a.transit_name = h.transit_name AND a.target_date = h.target_date)"
    " RETURNING 1)"
    " SELECT count(*) AS n FROM inserted";
constexpr const char* kInsertOnConflict =
    "WITH inserted AS ("
    " INSERT INTO transit_alerts (client_id, transit_name, target_date)"
    " SELECT * FROM unnest($1::uuid[], $2::text[], $3::date[])"
    " ON CONFLICT (client_id, transit_name, target_date) DO NOTHING"
    " RETURNING 1)"
    " SELECT count(*) AS n FROM inserted";
constexpr const char* kUniqueViolation = "23505";

constexpr const char* kSkippedClient = "Transit alerts skipped a client:";

void logSkipped(const store::Row& client, const char* why) {
    store::logError(kSkippedClient, fmt::format("client {} (birth date {}): {}", client.text("id"),
                                                client["birth_date"].isDate() ? client.date("birth_date").iso()
                                                : client["birth_date"].isText() ? client.text("birth_date")
                                                                                : std::string("?"),
                                                why));
}

constexpr const char* kActiveClients = "SELECT * FROM clients WHERE status = 'active'";
constexpr const char* kPurge = "DELETE FROM transit_alerts WHERE transit_name LIKE '%Yaş%'";
constexpr const char* kBook =
    "UPDATE transit_alerts a SET status = 'booked', dismissed = TRUE"
    " WHERE a.status = 'contacted' AND a.contacted_at IS NOT NULL"
    " AND EXISTS (SELECT 1 FROM sessions s WHERE s.client_id = a.client_id AND s.created_at > a.contacted_at)";
constexpr const char* kList =
    "SELECT a.*, c.name as client_name FROM transit_alerts a JOIN clients c ON a.client_id = c.id"
    " WHERE a.dismissed = FALSE AND (a.snooze_until IS NULL OR a.snooze_until <= CURRENT_DATE)"
    " ORDER BY a.target_date ASC";

}  // namespace

std::expected<std::size_t, std::string> storeHits(store::Database& db, std::span<const std::string> clientIds,
                                                  std::span<const std::vector<AlertHit>> hits) {
    if (clientIds.size() != hits.size()) return std::unexpected(std::string("storeHits: one hit list per client"));

    // One row per distinct (client, label, date): a repeat inside the input
    // would collide with itself in the plain insert. A client has a handful of
    // hits, so the look-back stays within its own list.
    std::string ids = "{", names = "{", dates = "{";
    std::size_t rows = 0;
    for (std::size_t i = 0; i < clientIds.size(); ++i) {
        const auto& list = hits[i];
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (std::find(list.begin(), list.begin() + std::ptrdiff_t(k), list[k]) != list.begin() + std::ptrdiff_t(k))
                continue;
            appendElement(ids, clientIds[i]);
            appendElement(names, list[k].transit_name);
            appendElement(dates, list[k].target_date);
            ++rows;
        }
    }
    if (rows == 0) return std::size_t{0};
    const store::Params params{ids + "}", names + "}", dates + "}"};

    auto insert = [&](const char* sql) -> std::expected<std::size_t, store::DbError> {
        std::size_t inserted = 0;
        auto done = db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
            auto r = tx.query(sql, params);
            if (!r) return std::unexpected(r.error());
            if (!r->empty()) inserted = static_cast<std::size_t>(r->front().integer("n"));
            return {};
        });
        if (!done) return std::unexpected(done.error());
        return inserted;
    };
    auto stored = insert(kInsertNew);
    if (!stored && stored.error().sqlstate == kUniqueViolation) stored = insert(kInsertOnConflict);
    if (!stored) return std::unexpected(stored.error().message);
    return *stored;
}

std::expected<store::Rows, std::string> refreshAlerts(store::Database& db, engine::UtcMs now) {
    if (db.state() != store::DbState::Ready) return db.transitAlerts();

    auto clients = db.query(kActiveClients);
    if (!clients) return std::unexpected(clients.error().message);

    // A client whose birth cannot be computed (a date the database holds but
    // the ephemeris does not cover, an unreadable time) is logged and left
    // out; it must not cost every other client its alerts.
    std::vector<std::vector<AlertHit>> hits;
    std::vector<std::string> ids;
    try {
        const TransitTable table = windowTable(now);
        std::vector<engine::UtcMs> births;
        births.reserve(clients->size());
        ids.reserve(clients->size());
        for (const store::Row& c : *clients) {
            engine::UtcMs birth;
            try {
                const std::optional<std::string> time = c.optText("birth_time");
                birth = engine::localToUtc(c.date("birth_date").iso(),
                                           time ? std::optional<std::string_view>(*time) : std::nullopt,
                                           c.optText("timezone").value_or(""));
            } catch (const std::exception& e) {
                logSkipped(c, e.what());
                continue;
            }
            ids.push_back(c.text("id"));
            births.push_back(birth);
        }
        std::vector<std::string> failures;
        hits = scanClients(births, table, ScanOptions{}, &failures);
        for (std::size_t i = 0; i < failures.size(); ++i)
            if (!failures[i].empty())
                store::logError(kSkippedClient, fmt::format("client {}: {}", ids[i], failures[i]));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }

    if (auto stored = storeHits(db, ids, hits); !stored) return std::unexpected(stored.error());
    if (auto r = db.query(kPurge); !r) return std::unexpected(r.error().message);
    if (auto r = db.query(kBook); !r) return std::unexpected(r.error().message);
    auto list = db.query(kList);
    if (!list) return std::unexpected(list.error().message);
    return std::move(*list);
}

std::expected<store::Rows, std::string> refreshAlerts(store::Database& db) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return refreshAlerts(db, static_cast<engine::UtcMs>(now.count()));
}

void installAlertRefresher(store::Database& db) {
    db.setAlertRefresher([](store::Database& d) { return refreshAlerts(d); });
}

}  // namespace sl::timing
