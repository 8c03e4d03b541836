#include "practice/csv.hpp"

#include <fmt/format.h>

#include <ctime>

namespace sl::practice {

void appendCsvField(std::string& out, std::string_view field) {
    if (field.find_first_of("\",\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string csvField(std::string_view field) {
    std::string out;
    appendCsvField(out, field);
    return out;
}

namespace {

// A sign followed by nothing but digits and the marks of phone numbers and
// plain numbers (blanks, parentheses, "-", ".", "/"), at least one digit:
// "+33 6 12 34 56 78", "+1 (555) 010-2030", "-2", "+5". A spreadsheet
// reading such a cell can at most do arithmetic on the digits -- no function,
// no cell reference, no link -- so it is left as the data it plainly is. A
// second "+" ("-2+3") or any letter keeps the guard.
bool plainNumberOrPhone(std::string_view text) {
    if (text.size() < 2 || (text.front() != '+' && text.front() != '-')) return false;
    bool digit = false;
    for (char c : text.substr(1)) {
        if (c >= '0' && c <= '9') digit = true;
        else if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '.' && c != '/') return false;
    }
    return digit;
}

}  // namespace

bool startsFormula(std::string_view text) {
    if (text.empty()) return false;
    switch (text.front()) {
        case '=': case '@': case '\t': case '\r': return true;
        case '+': case '-': return !plainNumberOrPhone(text);
        default: return false;
    }
}

std::string protectFormula(std::string_view text) {
    return startsFormula(text) ? "'" + std::string(text) : std::string(text);
}

namespace {

// A cell from the astrologer's data: protected, then quoted.
void appendText(std::string& out, std::string_view text) {
    if (startsFormula(text)) {
        std::string safe = protectFormula(text);
        appendCsvField(out, safe);
    } else {
        appendCsvField(out, text);
    }
}

}  // namespace

std::string isoDate(const std::optional<store::CalendarDate>& date) { return date ? date->iso() : std::string(); }

std::string utcDateOfLocal(const std::optional<store::LocalDateTime>& stamp) {
    if (!stamp) return {};
    // The stored wall-clock time is the computer's local time; its instant
    // decides the UTC day.
    std::tm tm{};
    tm.tm_year = stamp->date.year - 1900;
    tm.tm_mon = stamp->date.month - 1;
    tm.tm_mday = stamp->date.day;
    tm.tm_hour = stamp->hour;
    tm.tm_min = stamp->minute;
    tm.tm_sec = stamp->second;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return stamp->date.iso();
    std::int64_t days = static_cast<std::int64_t>(t) / 86400;
    if (static_cast<std::int64_t>(t) % 86400 < 0) --days;
    return store::CalendarDate::fromDaysSinceEpoch(days).iso();
}

std::string csvFileName(ExplorerTab tab, std::int64_t nowMs) {
    std::int64_t days = nowMs / 86'400'000;
    if (nowMs % 86'400'000 < 0) --days;
    return "starledger_" + std::string(tabKey(tab)) + "_" + store::CalendarDate::fromDaysSinceEpoch(days).iso() +
           ".csv";
}

std::string clientsCsv(std::span<const ClientRecord> clients, const ExplorerIndex& index,
                       std::span<const std::uint32_t> rows, const ui::Texts& texts) {
    static constexpr std::string_view kHeaders[] = {
        "nameSurname", "colStatus", "birthDate", "birthTime", "birthPlace", "colCoords", "colTimezone",
        "email",       "phone",     "referral",  "colSessions", "colValue", "colLastSession", "colAdded"};
    std::string out;
    out.reserve(rows.size() * 160 + 256);
    bool first = true;
    for (auto key : kHeaders) {
        if (!first) out += ',';
        first = false;
        appendText(out, texts.get(key));
    }
    const std::string active(texts.get("active")), passive(texts.get("passive"));
    for (std::uint32_t i : rows) {
        const ClientRecord& c = clients[i];
        const ClientStats* st = index.statsOf(i);
        out += '\n';
        appendText(out, c.name);
        out += ',';
        appendText(out, c.status == "passive" ? passive : active);
        out += ',';
        out += isoDate(c.birth_date);
        out += ',';
        appendText(out, std::string_view(c.birth_time).substr(0, 5));
        out += ',';
        appendText(out, c.birth_place);
        out += ',';
        if (c.latitude && c.longitude) appendCsvField(out, fmt::format("{:.4f}, {:.4f}", *c.latitude, *c.longitude));
        out += ',';
        appendText(out, c.timezone);
        out += ',';
        appendText(out, c.email);
        out += ',';
        appendText(out, c.phone);
        out += ',';
        appendText(out, c.referral_source);
        out += ',';
        out += std::to_string(st->count);
        out += ',';
        appendText(out, st->ltvStr);
        out += ',';
        out += isoDate(st->last);
        out += ',';
        out += utcDateOfLocal(c.created_at);
    }
    return out;
}

std::string sessionsCsv(std::span<const billing::Session> sessions, std::span<const std::uint32_t> rows,
                        const ui::Texts& texts) {
    static constexpr std::string_view kHeaders[] = {"colDate",  "colClient",    "colTopic",
                                                    "colFee",   "colNextFocus", "colNotes"};
    std::string out;
    out.reserve(rows.size() * 200 + 128);
    bool first = true;
    for (auto key : kHeaders) {
        if (!first) out += ',';
        first = false;
        appendText(out, texts.get(key));
    }
    std::string fee;
    for (std::uint32_t i : rows) {
        const billing::Session& s = sessions[i];
        out += '\n';
        out += s.session_date.iso();
        out += ',';
        appendText(out, s.client_name);
        out += ',';
        appendText(out, s.topic);
        out += ',';
        fee.assign(billing::shownCurrency(s.currency));
        fee += std::to_string(s.fee);
        appendText(out, fee);
        out += ',';
        appendText(out, s.next_session_focus);
        out += ',';
        appendText(out, s.notes);
    }
    return out;
}

}  // namespace sl::practice
