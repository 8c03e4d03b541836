#pragma once
// The POSIX TZ rule string that closes every TZif file of version 2 and later
// ("GMT0BST,M3.5.0/1,M10.5.0"): the zone's rule for all instants after the
// last transition the file lists. The system's compiled zone files list
// transitions only up to 2037, so later wall times need this rule.
// Parsing and evaluation are pure; readZoneFileRule reads the system's zone
// file, the same data the time-zone library reads.
// Format: POSIX.1 TZ with the extensions of RFC 8536 section 3.3 (names in
// angle brackets, rule times from -167 to 167 hours).
#include <optional>
#include <string>
#include <string_view>

namespace sl::engine {

struct PosixTzDate {
    enum class Kind { Julian1, Julian0, MonthWeekDay };  // "Jn", "n", "Mm.w.d"
    Kind kind = Kind::MonthWeekDay;
    int day = 0;     // Jn: 1..365 (February 29 never counted); n: 0..365
    int month = 0;   // Mm.w.d: 1..12
    int week = 0;    // 1..5, 5 = the last such weekday of the month
    int weekday = 0; // 0 = Sunday
    long long seconds = 7200;  // local time of the change, seconds (default 02:00)
};

struct PosixTz {
    std::string standardName;      // "EST", "GMT", "+0330" (without the angle brackets)
    std::string dstName;           // "EDT", "BST"; empty without daylight time
    long long standardOffset = 0;  // seconds east of UTC
    bool hasDst = false;
    long long dstOffset = 0;       // seconds east of UTC
    PosixTzDate dstStart;          // in local standard time
    PosixTzDate dstEnd;            // in local daylight time
};

// nullopt when the text is not a rule string this reader understands (for
// instance an empty footer, which means "no rule").
std::optional<PosixTz> parsePosixTz(std::string_view text);

// Offset from UTC, seconds east, at the UTC instant (seconds since 1970).
long long posixTzOffset(const PosixTz& tz, long long utcSeconds);

// Offset, summer flag and abbreviation at the UTC instant, from the one
// change of the rule in force (posixTzOffset is its offset).
struct PosixTzState {
    long long offset = 0;  // seconds east of UTC
    bool isDst = false;
    std::string abbreviation;
};
PosixTzState posixTzState(const PosixTz& tz, long long utcSeconds);

// The rule string of the system's zone file for the IANA name (the file
// date/tz reads); nullopt when the zone has no file, the file is older than
// version 2 or its rule is empty or unreadable. Reads the file on every call:
// callers keep the answer.
std::optional<PosixTz> readZoneFileRule(std::string_view zone);

// readZoneFileRule, read once per zone name and kept (thread-safe).
const std::optional<PosixTz>& cachedZoneFileRule(std::string_view zone);

}  // namespace sl::engine
