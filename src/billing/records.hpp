#pragma once
// The journal's two row kinds as plain records: a `sessions` row (a logged
// consultation or a booked appointment) and a `packages` row (a prepaid
// bundle). Field names keep the column names. Absent text columns read as ""
// and an absent fee as 0, which is how every view treats NULL.
#include "store/value.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace sl::billing {

struct Session {
    std::string id;
    std::string client_id;
    std::string client_name;  // only on rows loaded with the client join
    store::CalendarDate session_date;
    std::string session_time;  // "HH:MM" on appointments, else ""
    std::string topic;
    std::string notes;
    std::string next_session_focus;
    std::int64_t fee = 0;
    std::string currency;    // symbol; "" means "$"
    std::string package_id;  // "" = pay-as-you-go
    std::string summary;
    std::string suggestions;
    std::string comments;
    std::string appt_status;  // "", "scheduled", "confirmed", "no_show"
    std::optional<store::LocalDateTime> created_at;
    std::string created_by;  // the database role that logged it ("" on rows from before)
};

struct Package {
    std::string id;
    std::string client_id;
    std::string name;
    std::int64_t total_sessions = 0;
    std::int64_t price = 0;
    std::string currency;  // symbol; "" means "$"
    store::CalendarDate purchased_at;
    std::optional<store::LocalDateTime> created_at;
};

// Reads the columns present in the row (a row of "SELECT *" or of the joined
// workspace query); columns the query did not return stay at their defaults.
// A row without a readable session_date keeps 1970-01-01 (the column is NOT
// NULL, so that only happens to hand-made rows).
Session sessionFromRow(const store::Row& row);
Package packageFromRow(const store::Row& row);

// The currency symbol to show for a stored one: "$" when none is stored.
inline std::string_view shownCurrency(std::string_view stored) { return stored.empty() ? "$" : stored; }

}  // namespace sl::billing
