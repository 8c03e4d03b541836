#include "store/schema.hpp"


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
};

}  // namespace

std::span<const std::string_view> schemaStatements() {
    return kStatements;
}

}  // namespace sl::store
