#include "timing/alert_refresh.hpp"

#include <fmt/format.h>

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <exception>
#include <optional>

#include "engine/time.hpp"
#include "store/binary_copy.hpp"
#include "store/diag_log.hpp"

namespace sl::timing {

namespace {

// The hits travel to the server as one binary COPY into a table of this
// connection's own (its rows go at COMMIT): no text to parse per field. Their
// ids travel with them (newAlertIds): gen_random_uuid() would cost the server
// a call into its random source per row.
constexpr const char* kHitsTable =
    "CREATE TEMP TABLE IF NOT EXISTS alert_hits (id uuid, client_id uuid, transit_name text, target_date date)"
    " ON COMMIT DELETE ROWS";
constexpr const char* kHitsTarget = "alert_hits (id, client_id, transit_name, target_date)";

// New rows only, in one statement. The anti-join leaves out the rows that
// exist (an existing row keeps its status), so no row takes PostgreSQL's
// speculative-insertion path, which costs about a third more per row than a
// plain insert. The unique key still guards the table: should another
// session insert one of these rows meanwhile, the statement fails and
// storeHits runs again with the ON CONFLICT form (kInsertOnConflict). Rows of
// a client deleted since the scan read it are left out: its alerts would
// have gone with it.
constexpr const char* kInsertNew =
    "WITH inserted AS ("
    " INSERT INTO transit_alerts (id, client_id, transit_name, target_date)"
    " SELECT h.id, h.client_id, h.transit_name, h.target_date FROM alert_hits h"
    " WHERE EXISTS (SELECT 1 FROM clients c WHERE c.id = h.client_id)"
    " AND NOT EXISTS (SELECT 1 FROM transit_alerts a WHERE a.client_id = h.client_id"
    " AND a.transit_name = h.transit_name AND a.target_date = h.target_date)"
    " RETURNING 1)"
    " SELECT count(*) AS n FROM inserted";
constexpr const char* kInsertOnConflict =
    "WITH inserted AS ("
    " INSERT INTO transit_alerts (id, client_id, transit_name, target_date)"
    " SELECT h.id, h.client_id, h.transit_name, h.target_date FROM alert_hits h"
    " WHERE EXISTS (SELECT 1 FROM clients c WHERE c.id = h.client_id)"
    " ON CONFLICT (client_id, transit_name, target_date) DO NOTHING"
    " RETURNING 1)"
    " SELECT count(*) AS n FROM inserted";

// The foreign key on transit_alerts.client_id checks every inserted row on
// its own (an index probe and a row lock on the client: a third of the store
// at 30,000 rows), although the insert reads only rows whose client exists.
// A superuser session can set those checks aside for one transaction
// (session_replication_role = replica, as pg_restore --disable-triggers
// does) and keep the key's promise itself: the clients table is locked
// against writes until COMMIT, so no client the rows name can go before
// them. transit_alerts has no other trigger the setting would skip. Other
// roles keep the key's own checks.
constexpr const char* kMaySkipRowChecks = "SELECT current_setting('is_superuser') = 'on' AS yes";
constexpr const char* kSkipRowChecks = "SET LOCAL session_replication_role = replica";
// The alerts table first, in the order a restore's TRUNCATE takes the two:
// the other order could deadlock with a restore.
constexpr const char* kHoldAlerts = "LOCK TABLE transit_alerts IN ROW EXCLUSIVE MODE";
constexpr const char* kHoldClients = "LOCK TABLE clients IN SHARE MODE";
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

std::size_t hitCount(std::span<const std::vector<AlertHit>> hits) {
    std::size_t n = 0;
    for (const auto& list : hits) n += list.size();
    return n;
}

// `count` random (version 4) UUIDs, 16 bytes each, from the kernel's random
// source, the one gen_random_uuid() draws on too.
std::expected<std::vector<unsigned char>, std::string> newAlertIds(std::size_t count) {
    std::vector<unsigned char> bytes(count * 16);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = ::getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(fmt::format("no random bytes for alert ids: {}", std::strerror(errno)));
        }
        done += static_cast<std::size_t>(got);
    }
    for (std::size_t i = 0; i < count; ++i) {
        unsigned char* u = bytes.data() + i * 16;
        u[6] = static_cast<unsigned char>((u[6] & 0x0f) | 0x40);  // version 4
        u[8] = static_cast<unsigned char>((u[8] & 0x3f) | 0x80);  // RFC 4122 variant
    }
    return bytes;
}

}  // namespace


std::expected<std::size_t, std::string> storeHits(store::Database& db, std::span<const std::string> clientIds,
                                                  std::span<const std::vector<AlertHit>> hits) {
    if (clientIds.size() != hits.size()) return std::unexpected(std::string("storeHits: one hit list per client"));

    // One row per distinct (client, label, date): a repeat inside the input
    // would collide with itself in the plain insert. A client has a handful of
    // hits, so the look-back stays within its own list.
    auto ids = newAlertIds(hitCount(hits));
    if (!ids) return std::unexpected(ids.error());
    // Clients in id order: the unique key's index then takes the new rows
    // in its own order, each next to the one before, instead of at random
    // pages (ids as the database writes them, lower-case hex, whose text
    // order is the UUID order).
    std::vector<std::size_t> order(clientIds.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return clientIds[a] < clientIds[b]; });
    store::BinaryCopyWriter rows(4);
    for (const std::size_t i : order) {
        const auto& list = hits[i];
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (std::find(list.begin(), list.begin() + std::ptrdiff_t(k), list[k]) != list.begin() + std::ptrdiff_t(k))
                continue;
            const auto day = store::CalendarDate::parse(list[k].target_date);
            if (!day || list[k].target_date.size() != 10)
                return std::unexpected(fmt::format("storeHits: \"{}\" is not a date", list[k].target_date));
            rows.row();
            rows.uuidBytes(ids->data() + 16 * (rows.rows() - 1));
            if (!rows.uuid(clientIds[i]))
                return std::unexpected(fmt::format("storeHits: \"{}\" is not a client id", clientIds[i]));
            rows.text(list[k].transit_name);
            rows.date(*day);
        }
    }
    if (rows.rows() == 0) return std::size_t{0};
    const std::string stream = std::move(rows).finish();

    auto insert = [&](const char* sql) -> std::expected<std::size_t, store::DbError> {
        std::size_t inserted = 0;
        auto done = db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
            auto may = tx.query(kMaySkipRowChecks);
            if (!may) return std::unexpected(may.error());
            std::vector<const char*> steps{kHitsTable};
            if (!may->empty() && may->front().boolean("yes")) steps = {kHitsTable, kSkipRowChecks, kHoldAlerts, kHoldClients};
            for (const char* step : steps)
                if (auto r = tx.query(step); !r) return std::unexpected(r.error());
            if (auto r = tx.copyIn(kHitsTarget, stream); !r) return r;
            auto r = tx.query(sql);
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

std::expected<store::Rows, std::string> publishedAlerts(store::Database& db) {
    auto list = db.query(kList);
    if (!list) return std::unexpected(list.error().message);
    return std::move(*list);
}

void installAlertRefresher(store::Database& db) {
    db.setAlertRefresher([](store::Database& d) { return refreshAlerts(d); });
    db.setStoredAlertsReader([](store::Database& d) { return publishedAlerts(d); });
}

}  // namespace sl::timing
