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

struct HeldBooking {
    bool changed = false;               // false: no such booking, already held or missed, or its day is ahead
    std::string clientId;               // the booking's client (when changed)
    std::optional<std::string> drawn;   // the package drawn down, if any
};
// Turns a booking (scheduled or confirmed, dated `today` or earlier) into the
// logged session that was held: the same row with appt_status NULL. The
// package is chosen at this moment by the rule of addSession, in the same
// transaction; a row that already names a package keeps it (nothing is drawn
// twice). With `logged`, the topic, notes, next focus, fee and currency of a
// session being logged for that booking replace the booked ones (the date
// and time stay the booking's).
std::expected<HeldBooking, store::DbError> markHeld(store::Database& db, std::string_view sessionId,
                                                    store::CalendarDate today,
                                                    const std::optional<NewSession>& logged = std::nullopt);

// Stores the edited values of a logged session (appt_status NULL; a booking
// is not edited here). Its package link stays as it is. Returns whether a row
// changed.
std::expected<bool, store::DbError> updateSession(store::Database& db, std::string_view sessionId,
                                                  const EditedSession& session);

// Stores a generative-text result, or clears it with nullopt.
std::expected<void, store::DbError> setAiResult(store::Database& db, std::string_view sessionId, AiField field,
                                                const std::optional<std::string>& text);

// One client's sessions, newest session date first.
std::expected<std::vector<Session>, store::DbError> loadClientSessions(store::Database& db,
                                                                        std::string_view clientId);

}  // namespace sl::billing
