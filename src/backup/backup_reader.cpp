#include "backup/backup_reader.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace sl::backup {
namespace {

using Kind = ImportProblem::Kind;
using Expected = ImportProblem::Expected;
using Reason = ImportProblem::Reason;

// Internal unwinding: the first problem ends the reading.
struct Stop {
    ImportProblem problem;
};

[[noreturn]] void stop(ImportProblem p) { throw Stop{std::move(p)}; }

ImportProblem problemOf(Kind kind) {
    ImportProblem p;
    p.kind = kind;
    return p;
}

std::string cut(std::string_view text) {
    // At most 60 code points, never splitting a UTF-8 sequence.
    std::size_t i = 0, points = 0;
    while (i < text.size() && points < 60) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++points;
    }
    std::string r(text.substr(0, i));
    if (i < text.size()) r += "…";
    return r;
}

// Offset of the first byte that is not part of well-formed UTF-8 (RFC 3629:
// no overlong forms, no surrogates, nothing above U+10FFFF), or npos.
std::size_t firstInvalidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) len = 3, lo = 0xA0;
        else if (c >= 0xE1 && c <= 0xEC) len = 3;
        else if (c == 0xED) len = 3, hi = 0x9F;
        else if (c >= 0xEE && c <= 0xEF) len = 3;
        else if (c == 0xF0) len = 4, lo = 0x90;
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) len = 4, hi = 0x8F;
        else return i;
        if (i + 1 >= n || p[i + 1] < lo || p[i + 1] > hi) return i;
        for (std::size_t k = 2; k < len; ++k)
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return i;
        i += len;
    }
    return std::string_view::npos;
}

void lineAndColumn(std::string_view s, std::size_t offset, ImportProblem& p) {
    if (offset > s.size()) offset = s.size();
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n') {
            ++line;
            col = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++col;
        }
    }
    p.line = line;
    p.column = col;
}

// ---- values as the file holds them -----------------------------------------

struct Scalar {
    enum class Type { Null, Bool, Integer, Unsigned, Float, Text, Object, List };
    Type type = Type::Null;
    bool b = false;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::string s;
};

// ---- value forms ------------------------------------------------------------

int digitsAt(std::string_view t, std::size_t pos, std::size_t count) {
    if (pos + count > t.size()) return -1;
    int v = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const char c = t[pos + k];
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool realDay(int y, int m, int d) {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[static_cast<std::size_t>(m - 1)] + (m == 2 && leap ? 1 : 0);
}

// "YYYY-MM-DD" at the start of `t`; the rest is left to the caller.
bool dayPrefix(std::string_view t, std::string& out) {
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return false;
    const int y = digitsAt(t, 0, 4), m = digitsAt(t, 5, 2), d = digitsAt(t, 8, 2);
    if (!realDay(y, m, d)) return false;
    out.assign(t.substr(0, 10));
    return true;
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.f…" at `pos`; returns the end or npos.
// Fills "HH:MM:SS" and the fraction's digits (up to six).
std::size_t clockAt(std::string_view t, std::size_t pos, std::string& hms, std::string& fraction) {
    const int h = digitsAt(t, pos, 2), mi = digitsAt(t, pos + 3, 2);
    if (h < 0 || mi < 0 || t.size() < pos + 5 || t[pos + 2] != ':' || h > 23 || mi > 59)
        return std::string_view::npos;
    int s = 0;
    std::size_t end = pos + 5;
    if (end < t.size() && t[end] == ':') {
        s = digitsAt(t, end + 1, 2);
        if (s < 0 || s > 59) return std::string_view::npos;
        end += 3;
        if (end < t.size() && t[end] == '.') {
            std::size_t k = end + 1;
            while (k < t.size() && t[k] >= '0' && t[k] <= '9') {
                if (fraction.size() < 6) fraction.push_back(t[k]);
                ++k;
            }
            if (k == end + 1) return std::string_view::npos;
            end = k;
        }
    }
    hms = t.substr(pos, 5);
    hms += ':';
    hms.push_back(static_cast<char>('0' + s / 10));
    hms.push_back(static_cast<char>('0' + s % 10));
    return end;
}

// A zone suffix: "Z", "+HH", "+HH:MM", "+HHMM" (and '-'); "" for none.
bool zoneSuffix(std::string_view z, std::string& out) {
    if (z.empty()) {
        out.clear();
        return true;
    }
    if (z == "Z") {
        out = "+00:00";
        return true;
    }
    if (z[0] != '+' && z[0] != '-') return false;
    int h = digitsAt(z, 1, 2), m = 0;
    if (h < 0 || h > 15) return false;
    if (z.size() == 3) {
    } else if (z.size() == 6 && z[3] == ':') {
        m = digitsAt(z, 4, 2);
    } else if (z.size() == 5) {
        m = digitsAt(z, 3, 2);
    } else {
        return false;
    }
    if (m < 0 || m > 59) return false;
    out = std::string(1, z[0]) + std::string(z.substr(1, 2)) + ":" + (m < 10 ? "0" : "") + std::to_string(m);
    return true;
}

// A DATE: "YYYY-MM-DD", or a date-time whose date part is taken (the export
// writes 00:00 UTC of the day: 1988-03-21T00:00:00.000Z).
bool parseDate(std::string_view t, std::string& out) {
    if (!dayPrefix(t, out)) return false;
    if (t.size() == 10) return true;
    if (t[10] != 'T' && t[10] != ' ') return false;
    std::string hms, fraction, zone;
    const std::size_t end = clockAt(t, 11, hms, fraction);
    return end != std::string_view::npos && zoneSuffix(t.substr(end), zone);
}

// A TIMESTAMP: "YYYY-MM-DD[T| ]HH:MM[:SS[.f…]][zone]" or a bare date.
// Written back as "YYYY-MM-DDTHH:MM:SS.ffffff" plus the zone, if any (an
// instant with a zone is turned into the local wall-clock time by the
// database; one without is taken as local already).
bool parseDateTime(std::string_view t, std::string& out) {
    std::string day;
    if (!dayPrefix(t, day)) return false;
    std::string hms = "00:00:00", fraction, zone;
    if (t.size() > 10) {
        if (t[10] != 'T' && t[10] != ' ') return false;
        const std::size_t end = clockAt(t, 11, hms, fraction);
        if (end == std::string_view::npos || !zoneSuffix(t.substr(end), zone)) return false;
    }
    fraction.resize(6, '0');
    out = day + "T" + hms + "." + fraction + zone;
    return true;
}

// A TIME: "HH:MM" or "HH:MM:SS[.f…]" → "HH:MM:SS".
bool parseTime(std::string_view t, std::string& out) {
    std::string fraction;
    return clockAt(t, 0, out, fraction) == t.size();
}

bool parseUuid(std::string_view t, std::string& out) {
    if (t.size() != 36) return false;
    out.resize(36);
    for (std::size_t i = 0; i < 36; ++i) {
        char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (c >= 'A' && c <= 'F') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
        out[i] = c;
    }
    return true;
}

std::size_t codePoints(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// ---- one record ---------------------------------------------------------------

class RecordReader {
public:
    RecordReader(const char* list, std::size_t index, std::vector<std::pair<std::string, Scalar>>& fields)
        : m_list(list), m_index(index), m_fields(fields) {
        if (const Scalar* id = find("id"); id && id->type == Scalar::Type::Text) m_id = cut(id->s);
    }

    const Scalar* find(std::string_view member) const {
        for (const auto& [k, v] : m_fields)
            if (k == member) return &v;
        return nullptr;
    }

    ImportProblem problem(Kind kind, std::string_view member) const {
        ImportProblem p = problemOf(kind);
        p.list = m_list;
        p.index = m_index;
        p.id = m_id;
        p.member = std::string(member);
        return p;
    }
    [[noreturn]] void fail(Kind kind, std::string_view member) const { stop(problem(kind, member)); }
    [[noreturn]] void wrongType(std::string_view member, Expected expected) const {
        ImportProblem p = problem(Kind::WrongType, member);
        p.expected = expected;
        stop(std::move(p));
    }
    [[noreturn]] void badValue(std::string_view member, Reason reason, std::string_view value) const {
        ImportProblem p = problem(Kind::BadValue, member);
        p.reason = reason;
        p.value = cut(value);
        stop(std::move(p));
    }

    // A text member: absent → nullopt (or a problem when required); null →
    // nullopt (or a problem when required).
    std::optional<std::string> text(std::string_view member, bool required, Expected as = Expected::Text) const {
        const Scalar* v = find(member);
        if (!v || v->type == Scalar::Type::Null) {
            if (required) fail(Kind::MissingMember, member);
            return std::nullopt;
        }
        if (v->type != Scalar::Type::Text) wrongType(member, as);
        if (v->s.find('\0') != std::string::npos) badValue(member, Reason::NulCharacter, v->s);
        return v->s;
    }

    std::string id(std::string_view member) const {
        std::string out;
        const auto t = text(member, true, Expected::Id);
        if (!parseUuid(*t, out)) badValue(member, Reason::NotAnId, *t);
        return out;
    }
    std::optional<std::string> optionalId(std::string_view member) const {
        const auto t = text(member, false, Expected::Id);
        if (!t) return std::nullopt;
        std::string out;
        if (!parseUuid(*t, out)) badValue(member, Reason::NotAnId, *t);
        return out;
    }

    std::string date(std::string_view member) const {
        std::string out;
        const auto t = text(member, true, Expected::Date);
        if (!parseDate(*t, out)) badValue(member, Reason::NotADate, *t);
        return out;
    }
    std::optional<std::string> optionalDate(std::string_view member) const {
        const auto t = text(member, false, Expected::Date);
        if (!t) return std::nullopt;
        std::string out;
        if (!parseDate(*t, out)) badValue(member, Reason::NotADate, *t);
        return out;
    }
    std::optional<std::string> optionalDateTime(std::string_view member) const {
        const auto t = text(member, false, Expected::DateTime);
        if (!t) return std::nullopt;
        std::string out;
        if (!parseDateTime(*t, out)) badValue(member, Reason::NotADateTime, *t);
        return out;
    }
    Stamp stamp(std::string_view member) const {
        Stamp s;
        s.present = find(member) != nullptr;
        if (s.present) s.value = optionalDateTime(member);
        return s;
    }

    // A whole number within INTEGER; absent or null → nullopt. 120.0 counts
    // as whole; 120.5 does not.
    std::optional<std::int64_t> integer(std::string_view member, bool required) const {
        const Scalar* v = find(member);
        if (!v || v->type == Scalar::Type::Null) {
            if (required) fail(Kind::MissingMember, member);
            return std::nullopt;
        }
        constexpr std::int64_t kMin = -2147483648LL, kMax = 2147483647LL;
        switch (v->type) {
            case Scalar::Type::Integer:
                if (v->i < kMin || v->i > kMax) badValue(member, Reason::OutOfRange, std::to_string(v->i));
                return v->i;
            case Scalar::Type::Unsigned:
                if (v->u > static_cast<std::uint64_t>(kMax)) badValue(member, Reason::OutOfRange, std::to_string(v->u));
                return static_cast<std::int64_t>(v->u);
            case Scalar::Type::Float:
                if (std::isfinite(v->d) && std::floor(v->d) == v->d) {
                    if (v->d < static_cast<double>(kMin) || v->d > static_cast<double>(kMax))
                        badValue(member, Reason::OutOfRange, v->s);
                    return static_cast<std::int64_t>(v->d);
                }
                wrongType(member, Expected::WholeNumber);
            default:
                wrongType(member, Expected::WholeNumber);
        }
    }

    // A coordinate in degrees within ±bound; absent or null → nullopt.
    std::optional<double> degrees(std::string_view member, double bound) const {
        const Scalar* v = find(member);
        if (!v || v->type == Scalar::Type::Null) return std::nullopt;
        double d;
        if (v->type == Scalar::Type::Integer) d = static_cast<double>(v->i);
        else if (v->type == Scalar::Type::Unsigned) d = static_cast<double>(v->u);
        else if (v->type == Scalar::Type::Float) d = v->d;
        else wrongType(member, Expected::Number);
        if (!std::isfinite(d) || d < -bound || d > bound)
            badValue(member, Reason::OutOfRange, v->type == Scalar::Type::Float ? v->s : std::to_string(d));
        return d;
    }

    std::optional<bool> boolean(std::string_view member) const {
        const Scalar* v = find(member);
        if (!v || v->type == Scalar::Type::Null) return std::nullopt;
        if (v->type != Scalar::Type::Bool) wrongType(member, Expected::Boolean);
        return v->b;
    }

    // "$" when absent, null or empty; at most 10 characters (VARCHAR(10)).
    std::string currency(std::string_view member) const {
        auto t = text(member, false);
        if (!t || t->empty()) return "$";
        if (codePoints(*t) > 10) badValue(member, Reason::TooLong, *t);
        return *t;
    }

    // An enumerated text; absent → `absent`, null → nullopt.
    template <std::size_t N>
    std::optional<std::string> oneOf(std::string_view member, const std::array<std::string_view, N>& allowed,
                                     Reason reason, std::optional<std::string> absent) const {
        if (!find(member)) return absent;
        auto t = text(member, false);
        if (!t) return std::nullopt;
        for (auto a : allowed)
            if (*t == a) return t;
        badValue(member, reason, *t);
    }

private:
    const char* m_list;
    std::size_t m_index;
    std::vector<std::pair<std::string, Scalar>>& m_fields;
    std::string m_id;
};

ClientRecord readClient(const RecordReader& r) {
    static constexpr std::array<std::string_view, 2> kStatus = {"active", "passive"};
    ClientRecord c;
    c.id = r.id("id");
    c.name = *r.text("name", true);
    c.birth_date = r.date("birth_date");
    {
        const auto t = r.text("birth_time", true, Expected::Time);
        if (!parseTime(*t, c.birth_time)) r.badValue("birth_time", Reason::NotATime, *t);
    }
    c.birth_place = *r.text("birth_place", true);
    c.email = r.text("email", false);
    c.phone = r.text("phone", false);
    c.referral_source = r.text("referral_source", false);
    c.status = r.oneOf("status", kStatus, Reason::UnknownStatus, std::string("active"));
    c.created_at = r.stamp("created_at");
    c.latitude = r.degrees("latitude", 90);
    c.longitude = r.degrees("longitude", 180);
    c.timezone = r.text("timezone", false);
    c.country = r.text("country", false);
    c.tags = r.text("tags", false);
    return c;
}

SessionRecord readSession(const RecordReader& r) {
    static constexpr std::array<std::string_view, 3> kAppt = {"scheduled", "confirmed", "no_show"};
    SessionRecord s;
    s.id = r.id("id");
    s.client_id = r.id("client_id");
    s.session_date = r.date("session_date");
    s.topic = r.text("topic", false);
    s.notes = r.text("notes", false);
    s.next_session_focus = r.text("next_session_focus", false);
    s.fee = r.integer("fee", false).value_or(120);
    s.currency = r.currency("currency");
    s.created_at = r.stamp("created_at");
    s.summary = r.text("summary", false);
    s.suggestions = r.text("suggestions", false);
    s.comments = r.text("comments", false);
    s.session_time = r.text("session_time", false);
    if (s.session_time && !s.session_time->empty()) {
        std::string hms;
        if (!parseTime(*s.session_time, hms)) r.badValue("session_time", Reason::NotATime, *s.session_time);
    }
    s.package_id = r.optionalId("package_id");
    s.appt_status = r.oneOf("appt_status", kAppt, Reason::UnknownApptStatus, std::nullopt);
    return s;
}

PackageRecord readPackage(const RecordReader& r) {
    PackageRecord p;
    p.id = r.id("id");
    p.client_id = r.id("client_id");
    p.name = *r.text("name", true);
    p.total_sessions = *r.integer("total_sessions", true);
    p.price = r.integer("price", false).value_or(0);
    p.currency = r.currency("currency");
    p.purchased_at = r.date("purchased_at");
    p.created_at = r.stamp("created_at");
    return p;
}

AlertRecord readAlert(const RecordReader& r) {
    static constexpr std::array<std::string_view, 4> kStatus = {"pending", "contacted", "snoozed", "booked"};
    AlertRecord a;
    a.id = r.id("id");
    a.client_id = r.id("client_id");
    a.transit_name = *r.text("transit_name", true);
    a.target_date = r.date("target_date");
    a.dismissed = r.find("dismissed") ? r.boolean("dismissed") : std::optional<bool>(false);
    a.status = r.oneOf("status", kStatus, Reason::UnknownAlertStatus, std::string("pending"));
    a.contacted_at = r.optionalDateTime("contacted_at");
    a.snooze_until = r.optionalDate("snooze_until");
    return a;
}

AiRequestRecord readAiRequest(const RecordReader& r) {
    AiRequestRecord a;
    a.id = r.id("id");
    const auto at = r.optionalDateTime("sent_at");
    if (!at) r.fail(Kind::MissingMember, "sent_at");
    a.sent_at = *at;
    a.feature = *r.text("feature", true);
    a.client_id = r.optionalId("client_id");
    a.bytes_sent = *r.integer("bytes_sent", true);
    a.status = *r.text("status", true);
    return a;
}

PreferenceRecord readPreference(const RecordReader& r) {
    PreferenceRecord p;
    p.key = *r.text("key", true);
    p.value = *r.text("value", true);
    return p;
}

// ---- the parser's events ------------------------------------------------------

enum class ListId { None, Clients, Sessions, Packages, Alerts, AiRequests, Preferences };

const char* listName(ListId l) {
    switch (l) {
        case ListId::Clients: return "clients";
        case ListId::Sessions: return "sessions";
        case ListId::Packages: return "packages";
        case ListId::Alerts: return "alerts";
        case ListId::AiRequests: return "aiRequests";
        case ListId::Preferences: return "preferences";
        default: return "";
    }
}

class BackupSax {
public:
    using json = nlohmann::json;

    BackupSax(std::string_view bytes, BackupContents& out, const ImportLimits& limits)
        : m_bytes(bytes), m_out(out), m_limits(limits) {}

    // Top-level lists met, and whether each was a list (not null).
    std::array<int, 7> seen{};  // 0 = absent, 1 = null, 2 = list

    bool null() { return scalar(Scalar{}); }
    bool boolean(bool v) {
        Scalar s;
        s.type = Scalar::Type::Bool;
        s.b = v;
        return scalar(std::move(s));
    }
    bool number_integer(json::number_integer_t v) {
        Scalar s;
        s.type = Scalar::Type::Integer;
        s.i = v;
        return scalar(std::move(s));
    }
    bool number_unsigned(json::number_unsigned_t v) {
        Scalar s;
        s.type = Scalar::Type::Unsigned;
        s.u = v;
        return scalar(std::move(s));
    }
    bool number_float(json::number_float_t v, const json::string_t& raw) {
        Scalar s;
        s.type = Scalar::Type::Float;
        s.d = v;
        s.s = raw;
        return scalar(std::move(s));
    }
    bool string(json::string_t& v) {
        Scalar s;
        s.type = Scalar::Type::Text;
        s.s = std::move(v);
        return scalar(std::move(s));
    }
    bool binary(json::binary_t&) { return scalar(Scalar{}); }  // not produced by JSON text

    bool key(json::string_t& k) {
        if (m_skipBase >= 0) return true;
        if (m_depth == 1) {
            m_rootList = ListId::None;
            m_versionNext = k == "version";
            if (k == "clients") m_rootList = ListId::Clients;
            else if (k == "sessions") m_rootList = ListId::Sessions;
            else if (k == "packages") m_rootList = ListId::Packages;
            else if (k == "alerts") m_rootList = ListId::Alerts;
            else if (k == "aiRequests") m_rootList = ListId::AiRequests;
            else if (k == "preferences") m_rootList = ListId::Preferences;
            if (m_rootList != ListId::None && seen[static_cast<std::size_t>(m_rootList)] != 0) {
                ImportProblem p = problemOf(Kind::DuplicateMember);
                p.member = k;
                stop(std::move(p));
            }
        } else if (m_depth == 3) {
            for (const auto& f : m_fields)
                if (f.first == k) {
                    ImportProblem p = problemOf(Kind::DuplicateMember);
                    p.list = listName(m_list);
                    p.index = m_index;
                    p.member = k;
                    stop(std::move(p));
                }
            m_member = std::move(k);
        }
        return true;
    }

    bool start_object(std::size_t) { return open(false); }
    bool start_array(std::size_t) { return open(true); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
        // position counts the characters read, the failing one included.
        const std::size_t offset = position > 0 ? position - 1 : 0;
        ImportProblem p = problemOf(offset >= m_bytes.size() ? Kind::Truncated : Kind::NotJson);
        lineAndColumn(m_bytes, offset, p);
        stop(std::move(p));
    }

private:
    bool open(bool isList) {
        if (++m_depth > m_limits.maxDepth) {
            ImportProblem p = problemOf(Kind::TooDeep);
            p.limit = static_cast<std::uint64_t>(m_limits.maxDepth);
            stop(std::move(p));
        }
        if (m_skipBase >= 0) return true;
        switch (m_depth) {
            case 1:  // the top level
                if (isList) stop(problemOf(Kind::NotBackup));
                return true;
            case 2:  // a top-level member's value
                if (m_versionNext) m_out.version = std::string("[not text]");
                if (m_rootList == ListId::None) return skip();
                if (!isList) notAList();
                seen[static_cast<std::size_t>(m_rootList)] = 2;
                m_list = m_rootList;
                m_index = 0;
                if (m_list == ListId::Alerts) m_out.hasAlerts = true;
                return true;
            case 3:  // an element of a list
                ++m_index;
                if (isList) notAnObject();
                m_fields.clear();
                return true;
            default:  // a record member's value: kept as a marker, content skipped
                Scalar s;
                s.type = isList ? Scalar::Type::List : Scalar::Type::Object;
                m_fields.emplace_back(std::move(m_member), std::move(s));
                return skip();
        }
    }

    bool skip() {
        m_skipBase = m_depth - 1;
        return true;
    }

    bool close() {
        --m_depth;
        if (m_skipBase >= 0) {
            if (m_depth == m_skipBase) m_skipBase = -1;
            return true;
        }
        if (m_depth == 2) finishRecord();
        return true;
    }

    bool scalar(Scalar s) {
        if (m_skipBase >= 0) return true;
        switch (m_depth) {
            case 0:  // a top level that is not an object
                stop(problemOf(Kind::NotBackup));
            case 1:
                if (m_versionNext) m_out.version = s.type == Scalar::Type::Text ? s.s : std::string("[not text]");
                if (m_rootList == ListId::None) return true;
                if (s.type != Scalar::Type::Null) notAList();
                seen[static_cast<std::size_t>(m_rootList)] = 1;
                return true;
            case 2:
                ++m_index;
                notAnObject();
            default:
                m_fields.emplace_back(std::move(m_member), std::move(s));
                return true;
        }
    }

    [[noreturn]] void notAList() {
        if (m_rootList == ListId::Clients || m_rootList == ListId::Sessions) stop(problemOf(Kind::NotBackup));
        ImportProblem p = problemOf(Kind::NotAList);
        p.list = listName(m_rootList);
        stop(std::move(p));
    }
    [[noreturn]] void notAnObject() {
        ImportProblem p = problemOf(Kind::NotAnObject);
        p.list = listName(m_list);
        p.index = m_index;
        stop(std::move(p));
    }

    void finishRecord() {
        RecordReader r(listName(m_list), m_index, m_fields);
        switch (m_list) {
            case ListId::Clients: m_out.clients.push_back(readClient(r)); break;
            case ListId::Sessions: m_out.sessions.push_back(readSession(r)); break;
            case ListId::Packages: m_out.packages.push_back(readPackage(r)); break;
            case ListId::Alerts: m_out.alerts.push_back(readAlert(r)); break;
            case ListId::AiRequests: m_out.aiRequests.push_back(readAiRequest(r)); break;
            case ListId::Preferences: {
                PreferenceRecord pref = readPreference(r);
                // Only the program's own entries, and never the AI key.
                if (pref.key.starts_with("starledger-") && pref.key != "starledger-gemini-api-key")
                    m_out.preferences.push_back(std::move(pref));
                break;
            }
            default: break;
        }
    }

    std::string_view m_bytes;
    BackupContents& m_out;
    const ImportLimits& m_limits;
    int m_depth = 0;
    int m_skipBase = -1;  // depth to return to while skipping an unknown value
    bool m_versionNext = false;  // the top-level member being read is "version"
    ListId m_rootList = ListId::None;
    ListId m_list = ListId::None;
    std::size_t m_index = 0;
    std::string m_member;
    std::vector<std::pair<std::string, Scalar>> m_fields;
};

// ---- checks across records ------------------------------------------------------

template <class Record>
void uniqueIds(const char* list, const std::vector<Record>& records) {
    std::unordered_map<std::string_view, std::size_t> first;
    first.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto [it, inserted] = first.emplace(records[i].id, i + 1);
        if (!inserted) {
            ImportProblem p = problemOf(Kind::DuplicateId);
            p.list = list;
            p.index = i + 1;
            p.otherIndex = it->second;
            p.id = records[i].id;
            p.member = "id";
            stop(std::move(p));
        }
    }
}

template <class Record>
void knownClients(const char* list, const std::vector<Record>& records,
                  const std::unordered_set<std::string_view>& clients) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (clients.count(records[i].client_id)) continue;
        ImportProblem p = problemOf(Kind::MissingClient);
        p.list = list;
        p.index = i + 1;
        p.id = records[i].id;
        p.member = "client_id";
        p.value = records[i].client_id;
        stop(std::move(p));
    }
}

void crossChecks(const BackupContents& c) {
    uniqueIds("clients", c.clients);
    std::unordered_set<std::string_view> clients;
    clients.reserve(c.clients.size());
    for (const auto& cl : c.clients) clients.insert(cl.id);
    uniqueIds("sessions", c.sessions);
    knownClients("sessions", c.sessions, clients);
    uniqueIds("packages", c.packages);
    knownClients("packages", c.packages, clients);
    uniqueIds("aiRequests", c.aiRequests);
    uniqueIds("alerts", c.alerts);
    knownClients("alerts", c.alerts, clients);
    // UNIQUE(client_id, transit_name, target_date) of transit_alerts.
    std::unordered_map<std::string, std::size_t> seen;
    for (std::size_t i = 0; i < c.alerts.size(); ++i) {
        const auto& a = c.alerts[i];
        std::string key = a.client_id + '\n' + a.target_date + '\n' + a.transit_name;
        auto [it, inserted] = seen.emplace(std::move(key), i + 1);
        if (!inserted) {
            ImportProblem p = problemOf(Kind::DuplicateAlert);
            p.list = "alerts";
            p.index = i + 1;
            p.otherIndex = it->second;
            p.id = a.id;
            stop(std::move(p));
        }
    }
}

}  // namespace

std::optional<ImportProblem> readBackup(std::string_view bytes, BackupContents& out, const ImportLimits& limits) {
    out = BackupContents{};
    if (bytes.empty()) return problemOf(Kind::Empty);
    if (bytes.size() > limits.maxBytes) {
        ImportProblem p = problemOf(Kind::TooLarge);
        p.number = bytes.size();
        p.limit = limits.maxBytes;
        return p;
    }
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        return problemOf(Kind::ByteOrderMark);
    if (const auto bad = firstInvalidUtf8(bytes); bad != std::string_view::npos) {
        ImportProblem p = problemOf(Kind::InvalidUtf8);
        lineAndColumn(bytes, bad, p);
        return p;
    }
    try {
        BackupSax sax(bytes, out, limits);
        nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &sax);
        const auto list = [&](ListId l) { return sax.seen[static_cast<std::size_t>(l)]; };
        if (list(ListId::Clients) != 2 || list(ListId::Sessions) != 2) return problemOf(Kind::NotBackup);
        crossChecks(out);
    } catch (Stop& s) {
        return std::move(s.problem);
    }
    return std::nullopt;
}

}  // namespace sl::backup
