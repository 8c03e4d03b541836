#include "outreach/alert_states.hpp"

#include "store/diag_log.hpp"

#include <ctime>

namespace sl::outreach {

namespace {

std::expected<void, store::DbError> run(store::Database& db, std::string_view label, std::string_view sql,
                                        const store::Params& params) {
    auto r = db.query(sql, params);
    if (!r) {
        store::logError(label, r.error().message);
        return std::unexpected(r.error());
    }
    return {};
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

bool isUuid(std::string_view t) {
    if (t.size() != 36) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? t[i] != '-' : !isHex(t[i])) return false;
    }
    return true;
}

std::expected<void, store::DbError> markAlertContacted(store::Database& db, std::string_view alertId) {
    return run(db, "Failed to mark contacted:",
               "UPDATE transit_alerts SET status = 'contacted', contacted_at = CURRENT_TIMESTAMP WHERE id = $1",
               {alertId});
}

std::expected<void, store::DbError> snoozeAlert(store::Database& db, std::string_view alertId,
                                                const store::CalendarDate& until) {
    return run(db, "Failed to snooze alert:",
               "UPDATE transit_alerts SET status = 'snoozed', snooze_until = $2 WHERE id = $1", {alertId, until});
}

std::expected<void, store::DbError> dismissAlert(store::Database& db, std::string_view alertId) {
    return run(db, "Uyar\u0131 kapat\u0131lamad\u0131:", "UPDATE transit_alerts SET dismissed = TRUE WHERE id = $1",
               {alertId});
}

store::CalendarDate snoozeUntil(std::int64_t nowMs) {
    std::time_t secs = static_cast<std::time_t>(nowMs / 1000);
    std::tm local{};
    ::localtime_r(&secs, &local);
    local.tm_mday += 7;
    local.tm_isdst = -1;  // whatever the clock says on that day
    const std::time_t later = std::mktime(&local);
    std::tm utc{};
    ::gmtime_r(&later, &utc);
    return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday};
}

std::expected<OutreachCounters, store::DbError> readCounters(store::Database& db) {
    auto r = db.query(
        "SELECT COUNT(*) FILTER (WHERE status IN ('contacted','booked') OR contacted_at IS NOT NULL) AS contacted,"
        " COUNT(*) FILTER (WHERE status = 'booked') AS booked FROM transit_alerts");
    if (!r) return std::unexpected(r.error());
    OutreachCounters c;
    if (!r->empty()) {
        c.contacted = r->front().integer("contacted");
        c.booked = r->front().integer("booked");
    }
    return c;
}

}  // namespace sl::outreach
