#pragma once
// Session journal statements. Errors come back to the caller (already written
// to the diagnostic log as "SQL query error:"); the action adds its label.
#include "billing/journal.hpp"
#include "billing/records.hpp"
#include "store/database.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::billing {

// Logs a session for the client. The package it draws down is chosen from the
// client's packages as they stand in the database at this moment (oldest
// purchase with sessions left), in the same transaction as the insert, so two
// quick saves can never both take a package's last place. Returns the package
// drawn down, or nothing for a pay-as-you-go session.
std::expected<std::optional<std::string>, store::DbError> addSession(store::Database& db, std::string_view clientId,
                                                                     const NewSession& session);

std::expected<void, store::DbError> deleteSession(store::Database& db, std::string_view sessionId);

// Stores a generative-text result, or clears it with nullopt.
std::expected<void, store::DbError> setAiResult(store::Database& db, std::string_view sessionId, AiField field,
                                                const std::optional<std::string>& text);

// One client's sessions, newest session date first.
std::expected<std::vector<Session>, store::DbError> loadClientSessions(store::Database& db,
                                                                        std::string_view clientId);

}  // namespace sl::billing
