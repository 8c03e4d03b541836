#pragma once
// Appointment statements. Errors come back to the caller (already logged as
// "SQL query error:"); the action adds its own label.
#include "calendar/appointments.hpp"
#include "store/database.hpp"

#include <expected>
#include <string_view>

namespace sl::calendar {

std::expected<void, store::DbError> bookSession(store::Database& db, const Booking& booking);

// Moves an appointment to "confirmed" or "no_show". The row changes only when
// its current status allows the move (statuses only go forward), so a stale
// button can never turn a no-show back into a confirmed session. Returns
// whether a row changed.
std::expected<bool, store::DbError> setAppointmentStatus(store::Database& db, std::string_view sessionId,
                                                         std::string_view status);

}  // namespace sl::calendar
