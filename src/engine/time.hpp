#pragma once
// Civil time to UTC instants, through the system's IANA tzdata (Howard
// Hinnant's date/tz on /usr/share/zoneinfo, which keeps the pre-1970 history
// and local mean time offsets birth charts need).
#include <optional>
#include <string>
#include <string_view>

#include "engine/instant.hpp"

namespace sl::engine {

// UTC milliseconds of the proleptic Gregorian calendar fields, read as UTC.
// Out-of-range month/day/hour/minute values roll over (2021-13-01 is
// 2022-01-01), as the JavaScript Date.UTC convention the stored data follows.
UtcMs utcFromFields(long long year, long long month, long long day, long long hour,
                    long long minute, long long second = 0);

// Birth date + wall-clock time + IANA zone -> UTC instant.
//  date: "YYYY-MM-DD" (anything from a 'T' on is ignored); a missing or
//        non-numeric month or day counts as 1.
//  time: "HH:MM" or "HH:MM:SS" (a fraction after the seconds is ignored);
//        absent or empty -> "12:00"; non-numeric fields count as 0.
//  zone: IANA name; absent, empty or unknown -> the wall time is taken as UTC.
// The offset is applied in exactly two passes (no convergence test): a
// skipped wall time lands after the gap, a repeated one on its first or
// second occurrence as the passes fall (see tests for the clock-change cases).
// Returns NaN when the year is not a number; use parseCivilDate to validate.
UtcMs localToUtc(std::string_view date, std::optional<std::string_view> time,
                 std::string_view zone);

// Offset of the zone from UTC at the instant, minutes, east positive; may be
// fractional for local mean time (Europe/Amsterdam 1936: +19.5333).
// Computed by rendering the instant in the zone to whole seconds and reading
// those fields back as UTC. 0 for an unknown or empty zone name.
// After the last transition the compiled zone file lists (2037 for zones
// with daylight time) the file's closing rule string decides, so daylight
// time continues in 2038 and later.
double tzOffsetMinutes(UtcMs t, std::string_view zone);

// True when the zone name is in the system tzdata.
bool isKnownZone(std::string_view zone);

// Julian centuries of 36525 days since J2000.0, straight from the UTC instant
// (no Delta T): T = (t / 86400000 + 2440587.5 - 2451545) / 36525.
double julianCenturies(UtcMs t);

// Julian day (UT) of the instant.
inline double julianDayUt(UtcMs t) { return t / kDayMs + 2440587.5; }

struct CivilDate {
    int year;
    int month;
    int day;
};

// Strict "YYYY-MM-DD" check (a real calendar day); for input validation.
std::optional<CivilDate> parseCivilDate(std::string_view text);

// ISO 8601 UTC text with milliseconds: 1990-06-01T09:00:00.000Z.
std::string isoUtc(UtcMs t);

// Parses the form isoUtc writes (also without milliseconds or 'Z'); nullopt
// when the text is not such a timestamp.
std::optional<UtcMs> parseIsoUtc(std::string_view text);

}  // namespace sl::engine
