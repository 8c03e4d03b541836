#include "store/value.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace sl::store {
namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Reads exactly `n` digits at `pos`.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t n) {
    if (pos + n > s.size()) return std::nullopt;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

[[noreturn]] void wrongKind(const char* wanted) {
    throw std::logic_error(fmt::format("database value is not {}", wanted));
}

// pg_type OIDs (src/include/catalog/pg_type.dat).
constexpr unsigned kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
                   kFloat8 = 701, kNumeric = 1700, kDate = 1082, kTime = 1083, kTimestamp = 1114,
                   kTimestampTz = 1184;

}  // namespace

// ---- CalendarDate --------------------------------------------------------

std::string CalendarDate::iso() const {
    if (year >= 0 && year <= 9999) return fmt::format("{:04}-{:02}-{:02}", year, month, day);
    return fmt::format("{:+07}-{:02}-{:02}", year, month, day);
}

std::optional<CalendarDate> CalendarDate::parse(std::string_view t) {
    if (t.size() < 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    if (t.size() > 10 && t[10] != ' ' && t[10] != 'T') return std::nullopt;
    auto y = digits(t, 0, 4), m = digits(t, 5, 2), d = digits(t, 8, 2);
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) return std::nullopt;
    return CalendarDate{*y, *m, *d};
}

// Howard Hinnant, "chrono-Compatible Low-Level Date Algorithms", days_from_civil.
std::int64_t CalendarDate::daysSinceEpoch() const {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Same source, civil_from_days.
CalendarDate CalendarDate::fromDaysSinceEpoch(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    return CalendarDate{y, m, d};
}

// ---- LocalDateTime -------------------------------------------------------

std::string LocalDateTime::iso() const {
    std::string s = fmt::format("{}T{:02}:{:02}:{:02}", date.iso(), hour, minute, second);
    if (microsecond != 0) s += fmt::format(".{:06}", microsecond);
    return s;
}

std::optional<LocalDateTime> LocalDateTime::parse(std::string_view t) {
    auto d = CalendarDate::parse(t);
    if (!d) return std::nullopt;
    LocalDateTime r{*d};
    if (t.size() == 10) return r;
    auto h = digits(t, 11, 2), mi = digits(t, 14, 2), s = digits(t, 17, 2);
    if (!h || !mi || !s || t[13] != ':' || t[16] != ':' || *h > 23 || *mi > 59 || *s > 60)
        return std::nullopt;
    r.hour = *h;
    r.minute = *mi;
    r.second = *s;
    std::size_t pos = 19;
    if (pos < t.size() && t[pos] == '.') {
        int us = 0, n = 0;
        for (++pos; pos < t.size() && t[pos] >= '0' && t[pos] <= '9'; ++pos, ++n)
            if (n < 6) us = us * 10 + (t[pos] - '0');
        for (; n < 6; ++n) us *= 10;
        r.microsecond = us;
    }
    // Anything left is a zone offset ("+09", "-07:30"), which is dropped.
    if (pos < t.size() && t[pos] != '+' && t[pos] != '-' && t[pos] != 'Z') return std::nullopt;
    return r;
}

// ---- Value ---------------------------------------------------------------

const std::string& Value::asText() const {
    if (auto p = std::get_if<std::string>(&m_v)) return *p;
    wrongKind("text");
}

bool Value::asBool() const {
    if (auto p = std::get_if<bool>(&m_v)) return *p;
    wrongKind("a boolean");
}

std::int64_t Value::asInteger() const {
    if (auto p = std::get_if<std::int64_t>(&m_v)) return *p;
    if (auto p = std::get_if<double>(&m_v); p && std::trunc(*p) == *p && std::abs(*p) < 9.2e18)
        return static_cast<std::int64_t>(*p);
    wrongKind("a whole number");
}

double Value::asNumber() const {
    if (auto p = std::get_if<std::int64_t>(&m_v)) return static_cast<double>(*p);
    if (auto p = std::get_if<double>(&m_v)) return *p;
    wrongKind("a number");
}

CalendarDate Value::asDate() const {
    if (auto p = std::get_if<CalendarDate>(&m_v)) return *p;
    wrongKind("a date");
}

LocalDateTime Value::asDateTime() const {
    if (auto p = std::get_if<LocalDateTime>(&m_v)) return *p;
    wrongKind("a date-time");
}

std::optional<std::string> Value::toParamText() const {
    struct Visitor {
        std::optional<std::string> operator()(std::monostate) const { return std::nullopt; }
        std::optional<std::string> operator()(bool b) const { return b ? "true" : "false"; }
        std::optional<std::string> operator()(std::int64_t i) const { return fmt::format("{}", i); }
        std::optional<std::string> operator()(double d) const {
            if (std::isnan(d)) return "NaN";
            if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
            return fmt::format("{}", d);  // shortest text that reads back exactly
        }
        std::optional<std::string> operator()(const std::string& s) const {
            if (s.find('\0') == std::string::npos) return s;
            std::string out;
            out.reserve(s.size());
            for (char c : s)
                if (c != '\0') out += c;
            return out;
        }
        std::optional<std::string> operator()(const CalendarDate& d) const { return d.iso(); }
        std::optional<std::string> operator()(const LocalDateTime& t) const { return t.iso(); }
    };
    return std::visit(Visitor{}, m_v);
}

Value decodeField(unsigned int oid, std::string_view t) {
    switch (oid) {
        case kBool:
            return Value(t == "t" || t == "true");
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid: {
            std::int64_t v = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (ec == std::errc() && p == t.data() + t.size()) return Value(v);
            break;
        }
        case kFloat4:
        case kFloat8:
        case kNumeric: {
            if (t == "NaN") return Value(std::nan(""));
            if (t == "Infinity") return Value(HUGE_VAL);
            if (t == "-Infinity") return Value(-HUGE_VAL);
            double v = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            if (ec == std::errc() && p == t.data() + t.size()) return Value(v);
            break;
        }
        case kDate:
            if (auto d = CalendarDate::parse(t); d && t.size() == 10) return Value(*d);
            break;  // "infinity", BC dates: left as text
        case kTime:
            return Value(std::string(t.substr(0, 8)));
        case kTimestamp:
        case kTimestampTz:
            if (auto v = LocalDateTime::parse(t)) return Value(*v);
            break;
        default:
            break;
    }
    return Value(std::string(t));
}

// ---- Row -----------------------------------------------------------------

Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
    : m_columns(std::move(columns)), m_values(std::move(values)) {}

const std::vector<std::string>& Row::columns() const {
    static const std::vector<std::string> kNone;
    return m_columns ? *m_columns : kNone;
}

bool Row::has(std::string_view column) const {
    for (const auto& c : columns())
        if (c == column) return true;
    return false;
}

const Value& Row::get(std::string_view column) const {
    const auto& cols = columns();
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i] == column) return m_values[i];
    throw std::out_of_range(fmt::format("row has no column \"{}\"", column));
}

void Row::set(std::string_view column, Value value) {
    const auto& cols = columns();
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (cols[i] == column) {
            m_values[i] = std::move(value);
            return;
        }
    }
    auto grown = std::make_shared<std::vector<std::string>>(cols);
    grown->emplace_back(column);
    m_columns = std::move(grown);
    m_values.push_back(std::move(value));
}

std::string Row::text(std::string_view c) const {
    const Value& v = get(c);
    return v.isNull() ? std::string() : v.asText();
}
std::optional<std::string> Row::optText(std::string_view c) const {
    const Value& v = get(c);
    if (v.isNull()) return std::nullopt;
    return v.asText();
}
double Row::number(std::string_view c) const {
    const Value& v = get(c);
    return v.isNull() ? 0.0 : v.asNumber();
}
std::optional<double> Row::optNumber(std::string_view c) const {
    const Value& v = get(c);
    if (v.isNull()) return std::nullopt;
    return v.asNumber();
}
std::int64_t Row::integer(std::string_view c) const {
    const Value& v = get(c);
    return v.isNull() ? 0 : v.asInteger();
}
std::optional<std::int64_t> Row::optInteger(std::string_view c) const {
    const Value& v = get(c);
    if (v.isNull()) return std::nullopt;
    return v.asInteger();
}
bool Row::boolean(std::string_view c) const {
    const Value& v = get(c);
    return v.isNull() ? false : v.asBool();
}
std::optional<bool> Row::optBool(std::string_view c) const {
    const Value& v = get(c);
    if (v.isNull()) return std::nullopt;
    return v.asBool();
}
CalendarDate Row::date(std::string_view c) const {
    const Value& v = get(c);
    if (v.isNull()) throw std::logic_error(fmt::format("column \"{}\" is NULL, not a date", c));
    return v.asDate();
}
std::optional<CalendarDate> Row::optDate(std::string_view c) const {
    const Value& v = get(c);
    if (v.isNull()) return std::nullopt;
    return v.asDate();
}
LocalDateTime Row::dateTime(std::string_view c) const {
    const Value& v = get(c);
    if (v.isNull()) throw std::logic_error(fmt::format("column \"{}\" is NULL, not a date-time", c));
    return v.asDateTime();
}
std::optional<LocalDateTime> Row::optDateTime(std::string_view c) const {
    const Value& v = get(c);
    if (v.isNull()) return std::nullopt;
    return v.asDateTime();
}

}  // namespace sl::store
