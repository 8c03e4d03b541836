#pragma once
// Backup, restore and demo data against the practice database.
//
//   auto file = sl::backup::exportBackup(db, nowUtcMs);      // → fileName, json
//   auto contents = sl::backup::parseBackup(bytes);           // whole file checked
//   if (!contents) show(describeProblem(contents.error(), texts));
//   else if (confirmed) sl::backup::restoreBackup(db, *contents);   // all or nothing
//
// The callers (the client screen's actions) write the diagnostic log lines and
// run the change cycle (workspace reload, alert refresh) afterwards.
#include "backup/backup_reader.hpp"
#include "store/database.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sl::backup {

struct BackupExport {
    std::string fileName;  // starledger-backup-YYYY-MM-DD.json
    std::string json;
};

// Reads the four tables in one snapshot (a repeatable-read, read-only
// transaction, so a change made meanwhile cannot leave a session without its
// client in the file) and writes the backup text.
// `preferences` (the stored settings, never the AI key) go into the file as
// they are given.
std::expected<BackupExport, store::DbError> exportBackup(
    store::Database& db, std::int64_t nowUtcMs,
    std::vector<std::pair<std::string, std::string>> preferences = {});

// readBackup with std::expected: the whole file checked, nothing touched.
std::expected<BackupContents, ImportProblem> parseBackup(std::string_view bytes, const ImportLimits& limits = {});

// Replaces the whole database with `contents` in ONE transaction: every table
// is emptied (TRUNCATE, rows without a client included), then clients, packages,
// sessions and — when the file carried them — alerts are inserted with their
// ids, dates, creation times, coordinates, time zones, AI results and
// appointment times. Any failure rolls everything back: the data stays as it
// was. Rows go in as one statement per table (json_to_recordset over one
// parameter), not row by row, so 20,000 sessions take one round trip.
std::expected<void, store::DbError> restoreBackup(store::Database& db, const BackupContents& contents);

// Fills the sample practice (demo_data.hpp) in one transaction. Refuses, and
// returns false, when the database already holds clients: the button is only
// offered on an empty list, and a stale page must not wipe real data.
std::expected<bool, store::DbError> loadDemoData(store::Database& db, bool turkish);

}  // namespace sl::backup
