#pragma once
// The diagnostic log: each line is a fixed label ending in a colon, a space,
// then the error. Lines go to standard error and, once a data directory is
// known, to <data>/starledger.log, there with the local time in front
// ("2027-01-01 18:36:12.345 SQL query error: …"); past 4 MB the file becomes
// starledger.log.1 and a new one begins. Never pass a secret, a key or note
// text.
#include <filesystem>
#include <string_view>

namespace sl::store {

// Appends to <dir>/starledger.log from now on (created 0600).
void setLogDirectory(const std::filesystem::path& dir);

// logError("SQL query error:", "relation x does not exist") writes
// "SQL query error: relation x does not exist".
void logError(std::string_view label, std::string_view error);

}  // namespace sl::store
