#include "calendar/appointments_store.hpp"

namespace sl::calendar {

std::expected<void, store::DbError> bookSession(store::Database& db, const Booking& b) {
    auto r = db.query(
        "INSERT INTO sessions (client_id, session_date, session_time, topic, notes, next_session_focus, fee, "
        "currency, appt_status) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, 'scheduled')",
        {b.clientId, b.date, b.time, b.topic, "", "", b.fee, b.currency});
    if (!r) return std::unexpected(r.error());
    return {};
}

std::expected<bool, store::DbError> setAppointmentStatus(store::Database& db, std::string_view sessionId,
                                                         std::string_view status) {
    // The statuses a row may come from, per target (see canMoveTo).
    std::string_view sql;
    if (status == "confirmed")
        sql = "UPDATE sessions SET appt_status = $1 WHERE id = $2 AND appt_status = 'scheduled' RETURNING id";
    else if (status == "no_show")
        sql = "UPDATE sessions SET appt_status = $1 WHERE id = $2 AND appt_status IN ('scheduled', 'confirmed') "
              "RETURNING id";
    else
        return false;
    auto r = db.query(sql, {status, sessionId});
    if (!r) return std::unexpected(r.error());
    return !r->empty();
}

}  // namespace sl::calendar
