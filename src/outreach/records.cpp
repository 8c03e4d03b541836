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

namespace {

std::string textIn(const store::Value* v) {
    if (!v || v->isNull()) return {};
    if (v->isText()) return v->asText();
    if (v->isDate()) return v->asDate().iso();
    return v->toParamText().value_or("");
}

// The session fields, found once per row layout.
struct SessionFields {
    enum { Id, Client, Date, Topic, Focus, Fee, Currency, Package, Appt };
    store::ColumnPlaces<9> at{{"id", "client_id", "session_date", "topic", "next_session_focus", "fee", "currency",
                               "package_id", "appt_status"}};

    OutreachSession read(const store::Row& row) {
        OutreachSession s;
        s.id = textIn(at.field(row, Id));
        s.clientId = textIn(at.field(row, Client));
        if (const store::Value* d = at.field(row, Date); d && !d->isNull()) s.date = d->asDate();
        s.topic = textIn(at.field(row, Topic));
        s.nextFocus = textIn(at.field(row, Focus));
        if (const store::Value* f = at.field(row, Fee); f && f->isNumber())
            s.fee = static_cast<std::int64_t>(f->asNumber());
        s.currency = textIn(at.field(row, Currency));
        s.fromPackage = !textIn(at.field(row, Package)).empty();
        s.appointment = !textIn(at.field(row, Appt)).empty();
        return s;
    }
};

}  // namespace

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
    s.appointment = !textOf(row, "appt_status").empty();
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
    SessionFields fields;
    for (const auto& r : rows) out.push_back(fields.read(r));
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
