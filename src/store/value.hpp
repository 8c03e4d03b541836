#pragma once
// Values that travel between feature code and the database: query parameters
// and the fields of result rows.
//
// Column type → value held (the only mapping feature code may rely on):
//   UUID, TEXT, VARCHAR, CHAR, JSON, anything unlisted → text
//   TIME                          → text "HH:MM:SS" (fractions cut off)
//   SMALLINT, INTEGER, BIGINT (COUNT(*)), OID → integer (int64)
//   REAL, DOUBLE PRECISION, NUMERIC (SUM, AVG) → floating (double)
//   BOOLEAN                       → bool
//   DATE                          → CalendarDate (never shifted by a time zone)
//   TIMESTAMP                     → LocalDateTime (the stored wall-clock time,
//                                   which is the computer's local time)
//   TIMESTAMPTZ                   → LocalDateTime in the session's zone, which
//                                   the service sets to the local zone
//   NULL                          → null
#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace sl::store {

// A calendar day (proleptic Gregorian) with no time and no zone: a birth date,
// a session date. Compared and printed as the day it holds.
struct CalendarDate {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31

    auto operator<=>(const CalendarDate&) const = default;

    // "YYYY-MM-DD".
    std::string iso() const;
    // Parses "YYYY-MM-DD" (a longer text is accepted when the date is its
    // prefix followed by a space or 'T'); rejects impossible days.
    static std::optional<CalendarDate> parse(std::string_view text);
    // Days since 1970-01-01 (negative before).
    std::int64_t daysSinceEpoch() const;
    static CalendarDate fromDaysSinceEpoch(std::int64_t days);
    // 00:00 UTC of the day, in UTC milliseconds since 1970-01-01T00:00:00Z.
    std::int64_t utcMillis() const { return daysSinceEpoch() * 86'400'000; }
};

// A wall-clock date and time without a zone (TIMESTAMP WITHOUT TIME ZONE).
struct LocalDateTime {
    CalendarDate date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;

    auto operator<=>(const LocalDateTime&) const = default;

    // "YYYY-MM-DDTHH:MM:SS", with ".ffffff" when there are microseconds.
    std::string iso() const;
    // Parses PostgreSQL's ISO output "YYYY-MM-DD HH:MM:SS[.ffffff][+zz[:zz]]"
    // or the same with 'T'; a trailing zone offset is ignored (the session's
    // zone is the local one).
    static std::optional<LocalDateTime> parse(std::string_view text);
};

// One parameter or field. Implicit constructors keep parameter lists short:
//   db.query("... WHERE id = $1 AND fee > $2", {clientId, 100});
class Value {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string,
                                 CalendarDate, LocalDateTime>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(std::nullopt_t) {}
    Value(bool v) : m_v(v) {}
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    Value(T v) : m_v(static_cast<std::int64_t>(v)) {}
    template <class T>
        requires std::is_floating_point_v<T>
    Value(T v) : m_v(static_cast<double>(v)) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(std::string_view v) : m_v(std::string(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(CalendarDate v) : m_v(v) {}
    Value(LocalDateTime v) : m_v(v) {}
    // An empty optional is NULL.
    template <class T>
    Value(const std::optional<T>& v) {
        if (v) *this = Value(*v);
    }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_v); }
    bool isText() const { return std::holds_alternative<std::string>(m_v); }
    bool isBool() const { return std::holds_alternative<bool>(m_v); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_v); }
    bool isDouble() const { return std::holds_alternative<double>(m_v); }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isDate() const { return std::holds_alternative<CalendarDate>(m_v); }
    bool isDateTime() const { return std::holds_alternative<LocalDateTime>(m_v); }

    // Typed access; asking for the wrong kind throws std::logic_error (a bug
    // in the calling code, not a data condition). Null is never a kind.
    const std::string& asText() const;
    bool asBool() const;
    std::int64_t asInteger() const;  // a double is accepted when it is whole
    double asNumber() const;         // integer or double
    CalendarDate asDate() const;
    LocalDateTime asDateTime() const;

    // The text PostgreSQL receives for this value as a parameter (nullopt for
    // NULL): ISO 8601 for dates and times, "true"/"false", shortest exact
    // decimal for numbers. A text loses its NUL bytes and keeps the rest:
    // PostgreSQL text cannot hold NUL, and the parameter travels as a C string
    // that would otherwise end at the first one ("ab\0cd" is stored "abcd").
    std::optional<std::string> toParamText() const;

    const Storage& storage() const { return m_v; }
    bool operator==(const Value&) const = default;

private:
    Storage m_v;
};

using Params = std::vector<Value>;

// One result row, fields keyed by column name or alias. Accessors that take a
// column name throw std::out_of_range for a column the query did not return
// (a bug in the SQL/caller pair). Null handling:
//   text()/number()/integer()/boolean() → "" / 0 / 0 / false on NULL
//   optText()/optNumber()/optInteger()/optBool()/optDate()/optDateTime() → nullopt on NULL
//   date()/dateTime() → throw std::logic_error on NULL (no sensible default)
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values);

    const Value& operator[](std::string_view column) const { return get(column); }
    const Value& get(std::string_view column) const;
    bool has(std::string_view column) const;
    bool isNull(std::string_view column) const { return get(column).isNull(); }

    std::string text(std::string_view column) const;
    std::optional<std::string> optText(std::string_view column) const;
    double number(std::string_view column) const;
    std::optional<double> optNumber(std::string_view column) const;
    std::int64_t integer(std::string_view column) const;
    std::optional<std::int64_t> optInteger(std::string_view column) const;
    bool boolean(std::string_view column) const;
    std::optional<bool> optBool(std::string_view column) const;
    CalendarDate date(std::string_view column) const;
    std::optional<CalendarDate> optDate(std::string_view column) const;
    LocalDateTime dateTime(std::string_view column) const;
    std::optional<LocalDateTime> optDateTime(std::string_view column) const;

    // Column names in result order, and the values in the same order.
    const std::vector<std::string>& columns() const;
    const std::vector<Value>& values() const { return m_values; }
    std::size_t size() const { return m_values.size(); }

    // Sets or adds a field (used by code that decorates rows it publishes).
    void set(std::string_view column, Value value);
    // Sets the field of the column at `index` (< size()).
    void setAt(std::size_t index, Value value) { m_values.at(index) = std::move(value); }

private:
    std::shared_ptr<const std::vector<std::string>> m_columns;
    std::vector<Value> m_values;
};

using Rows = std::vector<Row>;

// The places of a few named columns, found once per column layout: rows read
// by one statement share one layout, so a loop over tens of thousands of rows
// compares the names once instead of once per field of every row. One per
// loop: the layouts it remembers belong to the rows being read.
//     ColumnPlaces<2> at{{"client_id", "target_date"}};
//     for (const Row& r : rows) if (const Value* v = at.field(r, 0)) …
template <std::size_t N>
class ColumnPlaces {
public:
    explicit ColumnPlaces(std::array<std::string_view, N> names) : m_names(names) {}

    // The field of names[i] in `row`; nullptr when the row has no such column.
    const Value* field(const Row& row, std::size_t i) {
        const auto& columns = row.columns();
        if (&columns != m_layout) {
            m_layout = &columns;
            for (std::size_t k = 0; k < N; ++k) {
                m_at[k] = columns.size();
                for (std::size_t c = 0; c < columns.size(); ++c)
                    if (columns[c] == m_names[k]) {
                        m_at[k] = c;
                        break;
                    }
            }
        }
        return m_at[i] < row.size() ? &row.values()[m_at[i]] : nullptr;
    }

private:
    std::array<std::string_view, N> m_names;
    std::array<std::size_t, N> m_at{};
    const std::vector<std::string>* m_layout = nullptr;
};

// Decodes one field from PostgreSQL's text output for the column type `oid`
// (pg_type OIDs). Exposed for tests of the value mapping.
Value decodeField(unsigned int oid, std::string_view text);

}  // namespace sl::store
