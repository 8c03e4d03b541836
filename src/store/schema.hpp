#pragma once
// The practice schema: the statements run in order on every start. Each one
// is idempotent, so a new database gets the full schema and an older one gains
// the columns it lacks, with its data untouched (new columns are NULL, or their
// default, in existing rows).
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sl::store {

std::span<const std::string_view> schemaStatements();

// The schema this program writes, as a number: a hash of every statement of
// the migration, so any change to them is a new version. A database whose
// starledger_schema row holds it needs no migration, so a role with row
// rights only (SELECT, INSERT, UPDATE, DELETE) can run the program on a
// database its owner migrated.
int schemaVersion();

// The LISTEN/NOTIFY channel every write announces itself on.
inline constexpr const char* kChangeChannel = "starledger_changes";

// Everything a migration runs, in order: schemaStatements, then the change
// triggers, then the version mark.
const std::vector<std::string>& migrationStatements();

}  // namespace sl::store
