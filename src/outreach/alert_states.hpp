#pragma once
// The states an astrologer moves a transit alert through, written to
// transit_alerts. Each statement is one UPDATE by the alert's id; after a
// successful one the caller requests the alert refresh (the store's worker
// runs it behind the answer and republishes the list). A failed statement is
// logged with its own label and nothing else happens.
//
//   pending/snoozed --mark contacted--> contacted (contacted_at = now)
//   any shown       --snooze 7 days---> snoozed (snooze_until; contacted_at kept)
//   any shown       --dismiss---------> dismissed = TRUE (status kept)
//   contacted       --refresh sees a session created after the contact--> booked
#include "store/database.hpp"

#include <cstdint>
#include <expected>
#include <string_view>

namespace sl::outreach {

// True for the textual form of a UUID (8-4-4-4-12 hex digits): an id that is
// not one is refused before it reaches the database.
bool isUuid(std::string_view text);

// "Failed to mark contacted:" on failure.
std::expected<void, store::DbError> markAlertContacted(store::Database& db, std::string_view alertId);
// "Failed to snooze alert:" on failure.
std::expected<void, store::DbError> snoozeAlert(store::Database& db, std::string_view alertId,
                                                const store::CalendarDate& until);
// "Uyarı kapatılamadı:" on failure.
std::expected<void, store::DbError> dismissAlert(store::Database& db, std::string_view alertId);

// The snooze date: the UTC calendar date of the instant seven calendar days
// after now on the computer's local calendar (same wall-clock time).
store::CalendarDate snoozeUntil(std::int64_t nowMs);

// The contacted and booked counters over every alert row.
struct OutreachCounters {
    std::int64_t contacted = 0;
    std::int64_t booked = 0;
};
std::expected<OutreachCounters, store::DbError> readCounters(store::Database& db);

}  // namespace sl::outreach
