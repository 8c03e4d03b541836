#pragma once
// Writing the backup file (JSON, two-space indent, version "1.1"):
//
//   {
//     "exportedAt": "2026-05-01T09:30:00.000Z",
//     "version": "1.1",
//     "clients": [ {one member per column, in the table's column order}, … ],
//     "sessions": [ … ], "alerts": [ … ], "packages": [ … ]
//   }
//
// Values as the query service hands them back: UUID/TEXT/VARCHAR and TIME
// ("14:20:00") as strings, numbers as JavaScript prints them, booleans, null;
// a DATE as 00:00 UTC of its day ("1988-03-21T00:00:00.000Z"); a TIMESTAMP
// (the computer's local wall-clock time) as the UTC instant with
// milliseconds — finer digits are cut, as a JavaScript Date holds none.
// The layout is JSON.stringify(backup, null, 2): no trailing newline, empty
// lists as [].
#include "store/value.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sl::backup {

// A local wall-clock time → UTC milliseconds since 1970-01-01T00:00:00Z.
using LocalToUtc = std::function<std::int64_t(const store::LocalDateTime&)>;

// "2026-05-01T09:30:00.000Z" for UTC milliseconds.
std::string isoUtcMillis(std::int64_t utcMs);

// "starledger-backup-2026-05-01.json": the UTC date of the export.
std::string backupFileName(std::int64_t exportedAtUtcMs);

struct BackupTables {
    store::Rows clients, sessions, alerts, packages;
    // Written only when there are any (files stay as they were without).
    store::Rows aiRequests;  // sent_at already as "…Z" text
    std::vector<std::pair<std::string, std::string>> preferences;  // stored entries, never the AI key
};

std::string backupJson(const BackupTables& tables, std::int64_t exportedAtUtcMs, const LocalToUtc& toUtc);

}  // namespace sl::backup
