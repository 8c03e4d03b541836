#include "billing/records.hpp"

namespace sl::billing {

namespace {

std::string textOr(const store::Row& row, std::string_view column) {
    if (!row.has(column)) return {};
    const store::Value& v = row.get(column);
    if (v.isText()) return v.asText();
    if (v.isInteger()) return std::to_string(v.asInteger());
    if (v.isDate()) return v.asDate().iso();
    return {};
}

std::int64_t integerOr(const store::Row& row, std::string_view column) {
    if (!row.has(column)) return 0;
    const store::Value& v = row.get(column);
    if (v.isInteger()) return v.asInteger();
    if (v.isDouble()) return static_cast<std::int64_t>(v.asNumber());
    return 0;
}

std::optional<store::CalendarDate> dateOf(const store::Row& row, std::string_view column) {
    if (!row.has(column)) return std::nullopt;
    const store::Value& v = row.get(column);
    if (v.isDate()) return v.asDate();
    if (v.isText()) return store::CalendarDate::parse(v.asText());
    return std::nullopt;
}

std::optional<store::LocalDateTime> dateTimeOf(const store::Row& row, std::string_view column) {
    if (!row.has(column)) return std::nullopt;
    const store::Value& v = row.get(column);
    if (v.isDateTime()) return v.asDateTime();
    return std::nullopt;
}

}  // namespace

Session sessionFromRow(const store::Row& row) {
    Session s;
    s.id = textOr(row, "id");
    s.client_id = textOr(row, "client_id");
    s.client_name = textOr(row, "client_name");
    if (auto d = dateOf(row, "session_date")) s.session_date = *d;
    s.session_time = textOr(row, "session_time");
    s.topic = textOr(row, "topic");
    s.notes = textOr(row, "notes");
    s.next_session_focus = textOr(row, "next_session_focus");
    s.fee = integerOr(row, "fee");
    s.currency = textOr(row, "currency");
    s.package_id = textOr(row, "package_id");
    s.summary = textOr(row, "summary");
    s.suggestions = textOr(row, "suggestions");
    s.comments = textOr(row, "comments");
    s.appt_status = textOr(row, "appt_status");
    s.created_at = dateTimeOf(row, "created_at");
    s.created_by = textOr(row, "created_by");
    return s;
}

Package packageFromRow(const store::Row& row) {
    Package p;
    p.id = textOr(row, "id");
    p.client_id = textOr(row, "client_id");
    p.name = textOr(row, "name");
    p.total_sessions = integerOr(row, "total_sessions");
    p.price = integerOr(row, "price");
    p.currency = textOr(row, "currency");
    if (auto d = dateOf(row, "purchased_at")) p.purchased_at = *d;
    p.created_at = dateTimeOf(row, "created_at");
    return p;
}

}  // namespace sl::billing
