#include "outreach/records.hpp"

namespace sl::outreach {

namespace {

std::string textOf(const store::Row& row, std::string_view column) {
    if (!row.has(column)) return {};
    const store::Value& v = row.get(column);
    if (v.isNull()) return {};
    if (v.isText()) return v.asText();
    if (v.isDate()) return v.asDate().iso();
    return v.toParamText().value_or("");
}

std::optional<double> numberOf(const store::Row& row, std::string_view column) {
    if (!row.has(column)) return std::nullopt;
    const store::Value& v = row.get(column);
    if (!v.isNumber()) return std::nullopt;
    return v.asNumber();
}

}  // namespace

OutreachClient clientFromRow(const store::Row& row) {
    OutreachClient c;
    c.id = textOf(row, "id");
    c.name = textOf(row, "name");
    c.status = textOf(row, "status");
    c.email = textOf(row, "email");
    c.phone = textOf(row, "phone");
    c.referralSource = textOf(row, "referral_source");
    c.birthDate = textOf(row, "birth_date");
    c.birthTime = textOf(row, "birth_time");
    c.timezone = textOf(row, "timezone");
    c.latitude = numberOf(row, "latitude");
    c.longitude = numberOf(row, "longitude");
    return c;
}

OutreachSession sessionFromRow(const store::Row& row) {
    OutreachSession s;
    s.id = textOf(row, "id");
    s.clientId = textOf(row, "client_id");
    if (row.has("session_date"))
        if (auto d = row.optDate("session_date")) s.date = *d;
    s.topic = textOf(row, "topic");
    s.nextFocus = textOf(row, "next_session_focus");
    if (auto f = numberOf(row, "fee")) s.fee = static_cast<std::int64_t>(*f);
    s.currency = textOf(row, "currency");
    s.fromPackage = !textOf(row, "package_id").empty();
    return s;
}

OutreachPackage packageFromRow(const store::Row& row) {
    OutreachPackage p;
    p.clientId = textOf(row, "client_id");
    p.price = numberOf(row, "price").value_or(0);
    p.currency = textOf(row, "currency");
    return p;
}

std::optional<OutreachAlert> alertFromRow(const store::Row& row) {
    if (!row.has("target_date") || !row.has("client_id")) return std::nullopt;
    const store::Value& d = row.get("target_date");
    OutreachAlert a;
    if (d.isDate()) a.targetDate = d.asDate();
    else if (d.isDateTime()) a.targetDate = d.asDateTime().date;
    else if (auto parsed = store::CalendarDate::parse(textOf(row, "target_date"))) a.targetDate = *parsed;
    else return std::nullopt;
    a.id = textOf(row, "id");
    a.clientId = textOf(row, "client_id");
    a.clientName = textOf(row, "client_name");
    a.transitName = textOf(row, "transit_name");
    a.status = textOf(row, "status");
    if (a.status.empty()) a.status = "pending";
    a.contactedAtSet = row.has("contacted_at") && !row.get("contacted_at").isNull();
    return a;
}

std::vector<OutreachClient> clientsFromRows(const store::Rows& rows) {
    std::vector<OutreachClient> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(clientFromRow(r));
    return out;
}

std::vector<OutreachSession> sessionsFromRows(const store::Rows& rows) {
    std::vector<OutreachSession> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(sessionFromRow(r));
    return out;
}

std::vector<OutreachPackage> packagesFromRows(const store::Rows& rows) {
    std::vector<OutreachPackage> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(packageFromRow(r));
    return out;
}

std::vector<OutreachAlert> alertsFromRows(const store::Rows& rows) {
    std::vector<OutreachAlert> out;
    out.reserve(rows.size());
    for (const auto& r : rows)
        if (auto a = alertFromRow(r)) out.push_back(std::move(*a));
    return out;
}

}  // namespace sl::outreach
