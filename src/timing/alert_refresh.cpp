#include "timing/alert_refresh.hpp"

#include <chrono>
#include <exception>
#include <optional>

#include "engine/time.hpp"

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

constexpr const char* kInsertBatch =
    "WITH inserted AS ("
    " INSERT INTO transit_alerts (client_id, transit_name, target_date)"
    " SELECT * FROM unnest($1::uuid[], $2::text[], $3::date[])"
    " ON CONFLICT (client_id, transit_name, target_date) DO NOTHING"
    " RETURNING 1)"
    " SELECT count(*) AS n FROM inserted";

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

    // The batches' parameters, built before the transaction opens.
    std::vector<store::Params> batches;
    {
        std::string ids = "{", names = "{", dates = "{";
        std::size_t rows = 0;
        auto flush = [&] {
            if (rows == 0) return;
            batches.push_back({ids + "}", names + "}", dates + "}"});
            ids = names = dates = "{";
            rows = 0;
        };
        for (std::size_t i = 0; i < clientIds.size(); ++i)
            for (const AlertHit& h : hits[i]) {
                appendElement(ids, clientIds[i]);
                appendElement(names, h.transit_name);
                appendElement(dates, h.target_date);
                if (++rows == kHitBatchRows) flush();
            }
        flush();
    }
    if (batches.empty()) return std::size_t{0};

    std::size_t inserted = 0;
    auto done = db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
        for (const auto& params : batches) {
            auto r = tx.query(kInsertBatch, params);
            if (!r) return std::unexpected(r.error());
            if (!r->empty()) inserted += static_cast<std::size_t>(r->front().integer("n"));
        }
        return {};
    });
    if (!done) return std::unexpected(done.error().message);
    return inserted;
}

std::expected<store::Rows, std::string> refreshAlerts(store::Database& db, engine::UtcMs now) {
    if (db.state() != store::DbState::Ready) return db.transitAlerts();

    auto clients = db.query(kActiveClients);
    if (!clients) return std::unexpected(clients.error().message);

    std::vector<std::vector<AlertHit>> hits;
    std::vector<std::string> ids;
    try {
        const TransitTable table = windowTable(now);
        std::vector<engine::UtcMs> births;
        births.reserve(clients->size());
        ids.reserve(clients->size());
        for (const store::Row& c : *clients) {
            ids.push_back(c.text("id"));
            const std::optional<std::string> time = c.optText("birth_time");
            births.push_back(engine::localToUtc(c.date("birth_date").iso(),
                                                time ? std::optional<std::string_view>(*time) : std::nullopt,
                                                c.optText("timezone").value_or("")));
        }
        hits = scanClients(births, table);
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
