#include "store/schema.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <iterator>


namespace sl::store {
namespace {

// Order matters: later statements migrate databases made by earlier versions
// of the program, whose tables lack the columns added after them.
constexpr std::string_view kStatements[] = {
    // clients, as first released (id … created_at).
    R"(CREATE TABLE IF NOT EXISTS clients (
      id UUID PRIMARY KEY DEFAULT gen_random_uuid(),
      name TEXT NOT NULL,
      birth_date DATE NOT NULL,
      birth_time TIME NOT NULL,
      birth_place TEXT NOT NULL,
      email TEXT,
      phone TEXT,
      referral_source TEXT,
      status TEXT DEFAULT 'active' CHECK (status IN ('active', 'passive')),
      created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
    ))",
    // sessions (id … created_at, fee and currency included).
    R"(CREATE TABLE IF NOT EXISTS sessions (
      id UUID PRIMARY KEY DEFAULT gen_random_uuid(),
      client_id UUID REFERENCES clients(id) ON DELETE CASCADE,
      session_date DATE NOT NULL,
      topic TEXT,
      notes TEXT,
      next_session_focus TEXT,
      fee INTEGER DEFAULT 120,
      currency VARCHAR(10) DEFAULT '$',
      created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
    ))",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS fee INTEGER DEFAULT 120",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS currency VARCHAR(10) DEFAULT '$'",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS summary TEXT",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS suggestions TEXT",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS comments TEXT",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS session_time TEXT",
    "ALTER TABLE clients ADD COLUMN IF NOT EXISTS latitude DOUBLE PRECISION",
    "ALTER TABLE clients ADD COLUMN IF NOT EXISTS longitude DOUBLE PRECISION",
    "ALTER TABLE clients ADD COLUMN IF NOT EXISTS timezone TEXT",
    "ALTER TABLE clients ADD COLUMN IF NOT EXISTS country TEXT",
    "ALTER TABLE clients ADD COLUMN IF NOT EXISTS tags TEXT",
    R"(CREATE TABLE IF NOT EXISTS transit_alerts (
      id UUID PRIMARY KEY DEFAULT gen_random_uuid(),
      client_id UUID REFERENCES clients(id) ON DELETE CASCADE,
      transit_name TEXT NOT NULL,
      target_date DATE NOT NULL,
      dismissed BOOLEAN DEFAULT FALSE,
      UNIQUE(client_id, transit_name, target_date)
    ))",
    "ALTER TABLE transit_alerts ADD COLUMN IF NOT EXISTS status TEXT DEFAULT 'pending'",
    "ALTER TABLE transit_alerts ADD COLUMN IF NOT EXISTS contacted_at TIMESTAMP",
    "ALTER TABLE transit_alerts ADD COLUMN IF NOT EXISTS snooze_until DATE",
    R"(CREATE TABLE IF NOT EXISTS packages (
      id UUID PRIMARY KEY DEFAULT gen_random_uuid(),
      client_id UUID REFERENCES clients(id) ON DELETE CASCADE,
      name TEXT NOT NULL,
      total_sessions INTEGER NOT NULL,
      price INTEGER DEFAULT 0,
      currency VARCHAR(10) DEFAULT '$',
      purchased_at DATE NOT NULL,
      created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP
    ))",
    // package_id deliberately has no foreign key: deleting a package first
    // unlinks its sessions, which then stay as pay-as-you-go sessions.
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS package_id UUID",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS appt_status TEXT",
    // What went to the AI service (never the key, prompt or answer). No
    // foreign key: a restore empties clients with TRUNCATE, and the record
    // of a request stays true after its client is gone.
    R"(CREATE TABLE IF NOT EXISTS ai_requests (
      id UUID PRIMARY KEY DEFAULT gen_random_uuid(),
      sent_at TIMESTAMPTZ NOT NULL DEFAULT now(),
      feature TEXT NOT NULL,
      client_id UUID,
      bytes_sent INTEGER NOT NULL,
      status TEXT NOT NULL
    ))",
    // One client's sessions are read after every write to them, and a client
    // delete cascades to its sessions: without these each scanned the table
    // (25 ms at 200,000 sessions).
    "CREATE INDEX IF NOT EXISTS sessions_client_id_idx ON sessions (client_id)",
    "CREATE INDEX IF NOT EXISTS packages_client_id_idx ON packages (client_id)",

    // Every write tells the other programs on the same database what changed
    // (LISTEN/NOTIFY on kChangeChannel): "table id" per row, or "table" alone
    // when one statement touched more than 50 rows (an
    // import, a restore), which the listener reads as "reload that table".
    // One statement-level trigger per event, with its transition table, costs
    // one call per statement instead of one per row.
    R"(CREATE OR REPLACE FUNCTION starledger_notify_rows() RETURNS trigger LANGUAGE plpgsql AS $fn$
    DECLARE
      n bigint;
      r record;
    BEGIN
      SELECT count(*) INTO n FROM changed_rows;
      IF n = 0 THEN RETURN NULL; END IF;
      IF n > 50 THEN
        PERFORM pg_notify('starledger_changes', TG_TABLE_NAME);
      ELSE
        FOR r IN SELECT id FROM changed_rows LOOP
          PERFORM pg_notify('starledger_changes', TG_TABLE_NAME || ' ' || r.id::text);
        END LOOP;
      END IF;
      RETURN NULL;
    END
    $fn$)",
    R"(CREATE OR REPLACE FUNCTION starledger_notify_table() RETURNS trigger LANGUAGE plpgsql AS $fn$
    BEGIN
      PERFORM pg_notify('starledger_changes', TG_TABLE_NAME);
      RETURN NULL;
    END
    $fn$)",
    // Who wrote a row and when it last changed: the database role, as the
    // server knows it (current_user), so no program can claim another's name.
    "ALTER TABLE clients ADD COLUMN IF NOT EXISTS created_by TEXT DEFAULT current_user",
    "ALTER TABLE clients ADD COLUMN IF NOT EXISTS updated_by TEXT",
    "ALTER TABLE clients ADD COLUMN IF NOT EXISTS updated_at TIMESTAMP",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS created_by TEXT DEFAULT current_user",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS updated_by TEXT",
    "ALTER TABLE sessions ADD COLUMN IF NOT EXISTS updated_at TIMESTAMP",
    "ALTER TABLE packages ADD COLUMN IF NOT EXISTS created_by TEXT DEFAULT current_user",
    "ALTER TABLE packages ADD COLUMN IF NOT EXISTS updated_by TEXT",
    "ALTER TABLE packages ADD COLUMN IF NOT EXISTS updated_at TIMESTAMP",
    R"(CREATE OR REPLACE FUNCTION starledger_stamp_update() RETURNS trigger LANGUAGE plpgsql AS $fn$
    BEGIN
      NEW.updated_by := current_user;
      NEW.updated_at := CURRENT_TIMESTAMP;
      RETURN NEW;
    END
    $fn$)",
    // The single row the alert refreshes of all programs on this database
    // share: when the last one started (server clock), so a program waiting
    // for its turn can tell that a refresh begun after its request already
    // covers it.
    "CREATE TABLE IF NOT EXISTS alert_refresh_runs (id INTEGER PRIMARY KEY CHECK (id = 1), started_at TIMESTAMPTZ)",
    "INSERT INTO alert_refresh_runs (id, started_at) VALUES (1, NULL) ON CONFLICT (id) DO NOTHING",
};

// The triggers, made again on every migration (DROP … IF EXISTS, CREATE:
// CREATE OR REPLACE TRIGGER needs PostgreSQL 14).
std::vector<std::string> triggerStatements() {
    std::vector<std::string> out;
    auto add = [&](std::string name, std::string table, std::string rest) {
        out.push_back("DROP TRIGGER IF EXISTS " + name + " ON " + table);
        out.push_back("CREATE TRIGGER " + name + " " + rest);
    };
    for (std::string table : {"clients", "sessions", "packages"}) {
        add(table + "_notify_insert", table,
            "AFTER INSERT ON " + table +
                " REFERENCING NEW TABLE AS changed_rows FOR EACH STATEMENT EXECUTE FUNCTION starledger_notify_rows()");
        add(table + "_notify_update", table,
            "AFTER UPDATE ON " + table +
                " REFERENCING NEW TABLE AS changed_rows FOR EACH STATEMENT EXECUTE FUNCTION starledger_notify_rows()");
        add(table + "_notify_delete", table,
            "AFTER DELETE ON " + table +
                " REFERENCING OLD TABLE AS changed_rows FOR EACH STATEMENT EXECUTE FUNCTION starledger_notify_rows()");
        add(table + "_notify_truncate", table,
            "AFTER TRUNCATE ON " + table + " FOR EACH STATEMENT EXECUTE FUNCTION starledger_notify_table()");
        add(table + "_stamp_update", table,
            "BEFORE UPDATE ON " + table + " FOR EACH ROW EXECUTE FUNCTION starledger_stamp_update()");
    }
    // Alert rows change in bulk (the refresh writes thousands): the table's
    // name is enough, every program then reads the published list again.
    add("transit_alerts_notify", "transit_alerts",
        "AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON transit_alerts FOR EACH STATEMENT EXECUTE FUNCTION "
        "starledger_notify_table()");
    return out;
}

}  // namespace

std::span<const std::string_view> schemaStatements() {
    return kStatements;
}

namespace {

// FNV-1a (32 bits) over every statement but the version mark: any change to
// the schema text is a new version, with nothing to remember to raise.
std::int32_t hashOf(const std::vector<std::string>& statements) {
    std::uint32_t h = 2166136261u;
    for (const auto& sql : statements) {
        for (unsigned char c : sql) h = (h ^ c) * 16777619u;
        h = (h ^ 0xFFu) * 16777619u;  // statement boundary
    }
    return static_cast<std::int32_t>(h & 0x7FFFFFFFu);
}

std::vector<std::string> schemaAndTriggers() {
    std::vector<std::string> out(std::begin(kStatements), std::end(kStatements));
    for (auto& t : triggerStatements()) out.push_back(std::move(t));
    out.push_back("CREATE TABLE IF NOT EXISTS starledger_schema (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL)");
    return out;
}

}  // namespace

int schemaVersion() {
    static const int version = hashOf(schemaAndTriggers());
    return version;
}

const std::vector<std::string>& migrationStatements() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out = schemaAndTriggers();
        out.push_back(fmt::format("INSERT INTO starledger_schema (id, version) VALUES (1, {0}) "
                                  "ON CONFLICT (id) DO UPDATE SET version = {0}", schemaVersion()));
        return out;
    }();
    return all;
}

}  // namespace sl::store
