#include "backup/backup_store.hpp"
#include "backup/record_checks.hpp"

#include <fmt/format.h>

#include "backup/backup_file.hpp"
#include "backup/demo_data.hpp"
#include "backup/json_text.hpp"

#include <date/tz.h>

#include <chrono>
#include <optional>

namespace sl::backup {
namespace {

using store::DbError;
using store::Tx;

// ---- local wall-clock time → UTC ----------------------------------------------

// TIMESTAMP columns hold the wall-clock time of the database session's zone
// (the computer's, set by the database service). A wall time that a clock
// change makes ambiguous is taken as the earlier instant, one skipped by a
// change as the instant of the change; importing the UTC text back gives the
// same wall time either way.
LocalToUtc zoneConverter(const std::string& zoneName, std::int64_t fallbackOffsetSeconds) {
    const date::time_zone* zone = nullptr;
    try {
        zone = date::locate_zone(zoneName);
    } catch (...) {
        zone = nullptr;
    }
    return [zone, fallbackOffsetSeconds](const store::LocalDateTime& t) -> std::int64_t {
        using namespace std::chrono;
        const std::int64_t localMs = t.date.utcMillis() + ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 +
                                     t.microsecond / 1000;
        if (!zone) return localMs - fallbackOffsetSeconds * 1000;
        const date::local_time<milliseconds> local{milliseconds{localMs}};
        const auto sys = zone->to_sys(local, date::choose::earliest);
        return duration_cast<milliseconds>(sys.time_since_epoch()).count();
    };
}

// ---- restore payloads -------------------------------------------------------------

class Obj {
public:
    explicit Obj(std::string& out) : m_out(out) { m_out += m_out.size() > 1 ? ",{" : "{"; }
    ~Obj() { m_out += '}'; }
    Obj(const Obj&) = delete;
    Obj& operator=(const Obj&) = delete;

    void text(const char* k, const std::string& v) {
        key(k);
        appendJsonString(m_out, v);
    }
    void text(const char* k, const std::optional<std::string>& v) {
        if (v) {
            text(k, *v);
        } else {
            key(k);
            m_out += "null";
        }
    }
    void integer(const char* k, std::int64_t v) {
        key(k);
        appendJsonInteger(m_out, v);
    }
    void number(const char* k, const std::optional<double>& v) {
        key(k);
        if (v) appendJsonNumber(m_out, *v);
        else m_out += "null";
    }
    void boolean(const char* k, const std::optional<bool>& v) {
        key(k);
        m_out += v ? (*v ? "true" : "false") : "null";
    }
    // The value, and "<k>_given" telling an absent member from a null one.
    void stamp(const char* k, const Stamp& s) {
        text(k, s.value);
        key(std::string(k) + "_given");
        m_out += s.present ? "true" : "false";
    }

private:
    void key(std::string_view k) {
        if (m_out.back() != '{') m_out += ',';
        m_out += '"';
        m_out += k;
        m_out += "\":";
    }
    std::string& m_out;
};

std::string clientsPayload(const std::vector<ClientRecord>& clients) {
    std::string out = "[";
    for (const auto& c : clients) {
        Obj o(out);
        o.text("id", c.id);
        o.text("name", c.name);
        o.text("birth_date", c.birth_date);
        o.text("birth_time", c.birth_time);
        o.text("birth_place", c.birth_place);
        o.text("email", c.email);
        o.text("phone", c.phone);
        o.text("referral_source", c.referral_source);
        o.text("status", c.status);
        o.stamp("created_at", c.created_at);
        o.number("latitude", c.latitude);
        o.number("longitude", c.longitude);
        o.text("timezone", c.timezone);
        o.text("country", c.country);
        o.text("tags", c.tags);
    }
    return out + "]";
}

std::string sessionsPayload(const std::vector<SessionRecord>& sessions) {
    std::string out = "[";
    for (const auto& s : sessions) {
        Obj o(out);
        o.text("id", s.id);
        o.text("client_id", s.client_id);
        o.text("session_date", s.session_date);
        o.text("topic", s.topic);
        o.text("notes", s.notes);
        o.text("next_session_focus", s.next_session_focus);
        o.integer("fee", s.fee);
        o.text("currency", s.currency);
        o.stamp("created_at", s.created_at);
        o.text("summary", s.summary);
        o.text("suggestions", s.suggestions);
        o.text("comments", s.comments);
        o.text("session_time", s.session_time);
        o.text("package_id", s.package_id);
        o.text("appt_status", s.appt_status);
    }
    return out + "]";
}

std::string packagesPayload(const std::vector<PackageRecord>& packages) {
    std::string out = "[";
    for (const auto& p : packages) {
        Obj o(out);
        o.text("id", p.id);
        o.text("client_id", p.client_id);
        o.text("name", p.name);
        o.integer("total_sessions", p.total_sessions);
        o.integer("price", p.price);
        o.text("currency", p.currency);
        o.text("purchased_at", p.purchased_at);
        o.stamp("created_at", p.created_at);
    }
    return out + "]";
}

std::string alertsPayload(const std::vector<AlertRecord>& alerts) {
    std::string out = "[";
    for (const auto& a : alerts) {
        Obj o(out);
        o.text("id", a.id);
        o.text("client_id", a.client_id);
        o.text("transit_name", a.transit_name);
        o.text("target_date", a.target_date);
        o.boolean("dismissed", a.dismissed);
        o.text("status", a.status);
        o.text("contacted_at", a.contacted_at);
        o.text("snooze_until", a.snooze_until);
    }
    return out + "]";
}

std::string aiRequestsPayload(const std::vector<AiRequestRecord>& rows) {
    std::string out = "[";
    for (const auto& a : rows) {
        Obj o(out);
        o.text("id", a.id);
        o.text("sent_at", a.sent_at);
        o.text("feature", a.feature);
        o.text("client_id", a.client_id);
        o.integer("bytes_sent", a.bytes_sent);
        o.text("status", a.status);
    }
    return out + "]";
}

// Instants arrive as text with or without a zone; as timestamptz they become
// the instant they name (text without a zone is the session's local time), and
// storing a timestamptz into a TIMESTAMP column writes the session zone's
// wall-clock time. An absent created_at takes the column's default, now.
constexpr const char* kInsertClients = R"(
INSERT INTO clients (id, name, birth_date, birth_time, birth_place, email, phone, referral_source, status,
                     created_at, latitude, longitude, timezone, country, tags)
SELECT id, name, birth_date, birth_time, birth_place, email, phone, referral_source, status,
       CASE WHEN created_at_given THEN created_at ELSE LOCALTIMESTAMP END,
       latitude, longitude, timezone, country, tags
FROM json_to_recordset($1::json) AS r(
  id uuid, name text, birth_date date, birth_time time, birth_place text, email text, phone text,
  referral_source text, status text, created_at timestamptz, created_at_given boolean,
  latitude double precision, longitude double precision, timezone text, country text, tags text))";

constexpr const char* kInsertPackages = R"(
INSERT INTO packages (id, client_id, name, total_sessions, price, currency, purchased_at, created_at)
SELECT id, client_id, name, total_sessions, price, currency, purchased_at,
       CASE WHEN created_at_given THEN created_at ELSE LOCALTIMESTAMP END
FROM json_to_recordset($1::json) AS r(
  id uuid, client_id uuid, name text, total_sessions integer, price integer, currency text,
  purchased_at date, created_at timestamptz, created_at_given boolean))";

constexpr const char* kInsertSessions = R"(
INSERT INTO sessions (id, client_id, session_date, topic, notes, next_session_focus, fee, currency, created_at,
                      summary, suggestions, comments, session_time, package_id, appt_status)
SELECT id, client_id, session_date, topic, notes, next_session_focus, fee, currency,
       CASE WHEN created_at_given THEN created_at ELSE LOCALTIMESTAMP END,
       summary, suggestions, comments, session_time, package_id, appt_status
FROM json_to_recordset($1::json) AS r(
  id uuid, client_id uuid, session_date date, topic text, notes text, next_session_focus text,
  fee integer, currency text, created_at timestamptz, created_at_given boolean, summary text,
  suggestions text, comments text, session_time text, package_id uuid, appt_status text))";

constexpr const char* kInsertAlerts = R"(
INSERT INTO transit_alerts (id, client_id, transit_name, target_date, dismissed, status, contacted_at, snooze_until)
SELECT id, client_id, transit_name, target_date, dismissed, status, contacted_at, snooze_until
FROM json_to_recordset($1::json) AS r(
  id uuid, client_id uuid, transit_name text, target_date date, dismissed boolean, status text,
  contacted_at timestamptz, snooze_until date))";

constexpr const char* kInsertAiRequests = R"(
INSERT INTO ai_requests (id, sent_at, feature, client_id, bytes_sent, status)
SELECT id, sent_at, feature, client_id, bytes_sent, status
FROM json_to_recordset($1::json) AS r(
  id uuid, sent_at timestamptz, feature text, client_id uuid, bytes_sent integer, status text))";

std::expected<void, DbError> run(Tx& tx, const char* sql, const store::Params& params = {}) {
    if (auto r = tx.query(sql, params); !r) return std::unexpected(r.error());
    return {};
}

// One statement with one (large) text parameter, moved rather than copied: a
// braced parameter list would copy the payload once more.
std::expected<void, DbError> runWith(Tx& tx, const char* sql, std::string payload) {
    store::Params params;
    params.emplace_back(std::move(payload));
    return run(tx, sql, params);
}

}  // namespace

std::expected<BackupExport, DbError> exportBackup(store::Database& db, std::int64_t nowUtcMs,
                                                  std::vector<std::pair<std::string, std::string>> preferences) {
    BackupTables tables;
    for (auto& entry : preferences)
        if (entry.first != "starledger-gemini-api-key") tables.preferences.push_back(std::move(entry));
    std::string zone;
    std::int64_t offsetSeconds = 0;
    auto done = db.transact([&](Tx& tx) -> std::expected<void, DbError> {
        if (auto r = run(tx, "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"); !r) return r;
        auto z = tx.query(
            "SELECT current_setting('TimeZone') AS tz, EXTRACT(TIMEZONE FROM now())::integer AS offset_seconds");
        if (!z) return std::unexpected(z.error());
        zone = z->at(0).text("tz");
        offsetSeconds = z->at(0).integer("offset_seconds");
        // Each table's own column order, which the file follows. Who wrote a
        // row and when it last changed (created_by, updated_by, updated_at)
        // describe this database's roles, not the practice's data, and stay
        // out of the file: a restore elsewhere stamps its own.
        const std::pair<const char*, store::Rows*> reads[] = {{"clients", &tables.clients},
                                                              {"sessions", &tables.sessions},
                                                              {"transit_alerts", &tables.alerts},
                                                              {"packages", &tables.packages}};
        for (const auto& [table, rows] : reads) {
            auto columns = tx.query(
                "SELECT string_agg(quote_ident(attname), ', ' ORDER BY attnum) AS list FROM pg_attribute "
                "WHERE attrelid = $1::regclass AND attnum > 0 AND NOT attisdropped "
                "AND attname NOT IN ('created_by', 'updated_by', 'updated_at')",
                {std::string(table)});
            if (!columns) return std::unexpected(columns.error());
            auto r = tx.query(fmt::format("SELECT {} FROM {}", columns->at(0).text("list"), table));
            if (!r) return std::unexpected(r.error());
            *rows = std::move(*r);
        }
        auto ai = tx.query(
            "SELECT id, to_char(sent_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS sent_at, feature, "
            "client_id, bytes_sent, status FROM ai_requests ORDER BY sent_at, id");
        if (!ai) return std::unexpected(ai.error());
        tables.aiRequests = std::move(*ai);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    BackupExport out;
    out.fileName = backupFileName(nowUtcMs);
    out.json = backupJson(tables, nowUtcMs, zoneConverter(zone, offsetSeconds));
    return out;
}

std::expected<BackupContents, ImportProblem> parseBackup(std::string_view bytes, const ImportLimits& limits) {
    BackupContents contents;
    if (auto problem = readBackup(bytes, contents, limits)) return std::unexpected(std::move(*problem));
    if (auto problem = checkMeaning(contents)) return std::unexpected(std::move(*problem));
    return contents;
}

std::expected<void, DbError> restoreBackup(store::Database& db, const BackupContents& contents) {
    return db.transact([&](Tx& tx) -> std::expected<void, DbError> {
        // Every table, not only clients: rows without a client would survive
        // a cascade, and the database must hold exactly the file. TRUNCATE is
        // transactional (a rollback brings the rows back) and skips the
        // per-row cascade, which scans sessions once per deleted client.
        if (auto r = run(tx, "TRUNCATE transit_alerts, sessions, packages, clients, ai_requests"); !r) return r;
        // Each payload is built just before its statement and dropped after.
        if (auto r = runWith(tx, kInsertClients, clientsPayload(contents.clients)); !r) return r;
        if (auto r = runWith(tx, kInsertPackages, packagesPayload(contents.packages)); !r) return r;
        if (auto r = runWith(tx, kInsertSessions, sessionsPayload(contents.sessions)); !r) return r;
        if (contents.hasAlerts)
            if (auto r = runWith(tx, kInsertAlerts, alertsPayload(contents.alerts)); !r) return r;
        if (!contents.aiRequests.empty())
            if (auto r = runWith(tx, kInsertAiRequests, aiRequestsPayload(contents.aiRequests)); !r) return r;
        return {};
    });
}

std::expected<bool, DbError> loadDemoData(store::Database& db, bool turkish) {
    bool loaded = false;
    auto done = db.transact([&](Tx& tx) -> std::expected<void, DbError> {
        auto count = tx.query("SELECT COUNT(*) AS n FROM clients");
        if (!count) return std::unexpected(count.error());
        if (count->at(0).integer("n") > 0) return {};
        if (auto r = run(tx, "DELETE FROM clients"); !r) return r;
        for (const auto& c : demoClients(turkish)) {
            auto id = tx.query(
                "INSERT INTO clients (name, birth_date, birth_time, birth_place, email, phone, referral_source, "
                "status, tags) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) RETURNING id",
                {c.name, c.birth_date, c.birth_time, c.birth_place, c.email, c.phone, c.referral_source, c.status,
                 c.tags});
            if (!id) return std::unexpected(id.error());
            const std::string clientId = id->at(0).text("id");
            for (const auto& s : c.sessions)
                if (auto r = run(tx,
                                 "INSERT INTO sessions (client_id, session_date, topic, notes, next_session_focus, "
                                 "fee, currency) VALUES ($1, $2, $3, $4, $5, $6, $7)",
                                 {clientId, s.session_date, s.topic, s.notes, s.next_session_focus, s.fee,
                                  s.currency});
                    !r)
                    return r;
        }
        loaded = true;
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return loaded;
}

}  // namespace sl::backup
