#pragma once
// The transit-alert refresh: scans every active client, stores new hits,
// tidies the table, converts contacted alerts into bookings and returns the
// list the interface shows. The database service runs it on its refresh
// worker (one run at a time; see store::Database::refreshAlerts), which
// publishes the list or, on failure, logs "Failed to refresh transit alerts:"
// and keeps the previous one.
//
//   sl::timing::installAlertRefresher(db);   // before db.open(); also publishes
//                                             // the stored list at the opening
//   ...
//   db.refreshAlerts();                       // after a change that can move alerts
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "engine/instant.hpp"
#include "store/database.hpp"
#include "timing/alert_scanner.hpp"

namespace sl::timing {

// Inserts every hit of every client (clientIds[i] owns hits[i]) into
// transit_alerts, skipping rows that exist (same client, label and date; an
// existing row keeps its status), repeats within the input and the rows of a
// client that no longer exists. One transaction (the hits copied in, then one
// insert): either every new row is stored or, on failure, none. Returns the
// number of rows inserted.
std::expected<std::size_t, std::string> storeHits(store::Database& db, std::span<const std::string> clientIds,
                                                  std::span<const std::vector<AlertHit>> hits);

// One refresh with "now" given (UTC ms), in this order:
//   1. the active clients, in the order the database returns them;
//   2. one transit table for the window now - 30 days .. now + 180 days;
//   3. birth instants (birth date and time as wall-clock time in the client's
//      zone, UTC without one), the scan, and storeHits; a client whose birth
//      cannot be computed (a date outside the ephemeris, an unreadable time)
//      is left out with the log line "Transit alerts skipped a client:" and
//      its id, and the others are scanned and stored as usual;
//   4. removal of alerts whose name contains "Yaş";
//   5. contacted alerts whose client has a session written after the contact
//      become 'booked' and dismissed;
//   6. the list: undismissed, unsnoozed (or snooze over) alerts of every
//      client with client_name, by target date.
// The first failure ends the refresh and is returned. Hits stored in step 3
// stay when step 4, 5 or 6 fails.
std::expected<store::Rows, std::string> refreshAlerts(store::Database& db, engine::UtcMs now);

// The same with now = the system clock.
std::expected<store::Rows, std::string> refreshAlerts(store::Database& db);

// The list of step 6 alone: what another program's refresh published.
std::expected<store::Rows, std::string> publishedAlerts(store::Database& db);

// Makes refreshAlerts(db) the database's alert refresher and
// publishedAlerts(db) its stored-alerts reader.
void installAlertRefresher(store::Database& db);

}  // namespace sl::timing
