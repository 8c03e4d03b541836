#pragma once
// Where a birth instant comes from: the zone's state at the instant and
// whether the wall time was unambiguous. localToUtc resolves a skipped or a
// repeated wall time silently (two passes); this says which case it was and
// which instant was charted, so the astrologer can judge the chart.
#include <optional>
#include <string>
#include <string_view>

#include "engine/instant.hpp"

namespace sl::engine {

enum class ClockChange {
    None,     // the wall time occurred exactly once
    Gap,      // the wall time never occurred (clocks jumped over it)
    Overlap,  // the wall time occurred twice (clocks were turned back over it)
};
std::string_view clockChangeKey(ClockChange c);  // "" / "gap" / "overlap"

// Kind of time in force: standard, daylight saving (one hour ahead), double
// summer time (two hours ahead of standard, e.g. British Double Summer Time
// 1941–47) or war/peace time (the US and Canada 1942–45, all-year daylight
// time named "… War Time" / "… Peace Time").
enum class TimeKind { Standard, Daylight, DoubleSummer, War };
std::string_view timeKindKey(TimeKind k);  // "standard" / "daylight" / "double-summer" / "war"

struct BirthZone {
    std::string zone;          // IANA name as stored; "" when none
    bool known = false;        // false: no or unknown zone, the wall time was read as UTC
    UtcMs instant = 0;         // the charted instant (localToUtc's answer)
    int offsetSeconds = 0;     // UTC offset at the instant, east positive (LMT has seconds)
    bool isDst = false;        // any summer/war time in force
    TimeKind kind = TimeKind::Standard;
    std::string abbreviation;  // "BST", "EWT", "LMT", or a numeric "+0330" as tzdata writes it
    ClockChange clockChange = ClockChange::None;
    // For a gap or an overlap: the other reading of the wall time. For an
    // overlap, the instant that was not charted (the other occurrence); for a
    // gap, the instant the wall time would give with the offset in force
    // after the change (the charted one uses the offset before it, or vice
    // versa as the two passes fall).
    std::optional<UtcMs> otherInstant;
    bool chartedEarlier = false;  // overlap: the charted instant is the first occurrence
};

// date "YYYY-MM-DD", time "HH:MM" (absent/empty = 12:00), IANA zone; the same
// reading localToUtc does. A date that is not a number gives a NaN instant.
BirthZone describeBirthZone(std::string_view date, std::optional<std::string_view> time, std::string_view zone);

// The system tzdata's release ("2025b"), read once from the zoneinfo folder;
// "unknown" when it does not say.
const std::string& tzdataVersion();

// "+01:00", "-04:56:02": an offset as ±HH:MM, with seconds when not whole
// minutes.
std::string formatUtcOffset(int offsetSeconds);

}  // namespace sl::engine
