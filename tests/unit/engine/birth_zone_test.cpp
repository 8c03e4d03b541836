// Birth-instant provenance: zone state at the instant and the clock-change
// cases localToUtc resolves silently. Reference offsets and abbreviations are
// the IANA tzdata's (files "northamerica" and "europe"); the charted instants
// are localToUtc's two-pass answers (see time_test.cpp).
#include "engine/birth_zone.hpp"
#include "engine/time.hpp"

#include <gtest/gtest.h>

namespace sl::engine {
namespace {

struct Case {
    const char *date, *time, *zone;
    const char* charted;      // ISO UTC of the charted instant
    const char* change;       // "", "gap", "overlap"
    const char* other;        // ISO UTC of the other reading, or nullptr
    const char* offset;       // formatted offset at the charted instant
    const char* abbreviation;
    const char* kind;
};

const Case kCases[] = {
    // New York 2021-03-14: 02:00 EST → 03:00 EDT, 02:30 never happened; the
    // two passes land on 06:30Z (01:30 EST), the other reading is 07:30Z.
    {"2021-03-14", "02:30", "America/New_York", "2021-03-14T06:30:00.000Z", "gap", "2021-03-14T07:30:00.000Z", "-05:00", "EST", "standard"},
    {"2021-03-14", "01:59", "America/New_York", "2021-03-14T06:59:00.000Z", "", nullptr, "-05:00", "EST", "standard"},
    {"2021-03-14", "03:00", "America/New_York", "2021-03-14T07:00:00.000Z", "", nullptr, "-04:00", "EDT", "daylight"},
    // New York 2021-11-07: 02:00 EDT → 01:00 EST, 01:30 happened twice.
    {"2021-11-07", "01:30", "America/New_York", "2021-11-07T05:30:00.000Z", "overlap", "2021-11-07T06:30:00.000Z", "-04:00", "EDT", "daylight"},
    {"2021-11-07", "00:59", "America/New_York", "2021-11-07T04:59:00.000Z", "", nullptr, "-04:00", "EDT", "daylight"},
    {"2021-11-07", "02:00", "America/New_York", "2021-11-07T07:00:00.000Z", "", nullptr, "-05:00", "EST", "standard"},
    // Berlin 2021: 02:00 CET → 03:00 CEST on 03-28; 03:00 CEST → 02:00 CET on 10-31.
    {"2021-03-28", "02:30", "Europe/Berlin", "2021-03-28T01:30:00.000Z", "gap", "2021-03-28T00:30:00.000Z", "+02:00", "CEST", "daylight"},
    {"2021-10-31", "02:30", "Europe/Berlin", "2021-10-31T01:30:00.000Z", "overlap", "2021-10-31T00:30:00.000Z", "+01:00", "CET", "standard"},
    {"2021-10-31", "03:00", "Europe/Berlin", "2021-10-31T02:00:00.000Z", "", nullptr, "+01:00", "CET", "standard"},
    // Amsterdam local mean time until 1937: +00:19:32, summer time (NST) 1930-05-15 … 10-05.
    {"1930-07-10", "12:00", "Europe/Amsterdam", "1930-07-10T10:40:28.000Z", "", nullptr, "+01:19:32", "NST", "daylight"},
    {"1930-01-10", "12:00", "Europe/Amsterdam", "1930-01-10T11:40:28.000Z", "", nullptr, "+00:19:32", "AMT", "standard"},
    // British Double Summer Time and US War Time.
    {"1944-07-01", "12:00", "Europe/London", "1944-07-01T10:00:00.000Z", "", nullptr, "+02:00", "BDST", "double-summer"},
    {"1943-07-01", "12:00", "America/New_York", "1943-07-01T16:00:00.000Z", "", nullptr, "-04:00", "EWT", "war"},
    // After 2037 the compiled files list no more transitions: offset,
    // abbreviation and summer flag all come from the zone's rule string
    // ("EST5EDT,M3.2.0,M11.1.0"; "<-04>4<-03>,M9.1.6/24,M4.1.6/24"; the
    // system's date command gives the same). The card said "EST (standard
    // time)" at -04:00 for July 2050 before.
    {"2050-07-01", "12:00", "America/New_York", "2050-07-01T16:00:00.000Z", "", nullptr, "-04:00", "EDT", "daylight"},
    {"2050-01-15", "12:00", "America/New_York", "2050-01-15T17:00:00.000Z", "", nullptr, "-05:00", "EST", "standard"},
    {"2050-03-13", "02:30", "America/New_York", "2050-03-13T06:30:00.000Z", "gap", "2050-03-13T07:30:00.000Z", "-05:00", "EST", "standard"},
    {"2050-11-06", "01:30", "America/New_York", "2050-11-06T05:30:00.000Z", "overlap", "2050-11-06T06:30:00.000Z", "-04:00", "EDT", "daylight"},
    {"2050-07-01", "12:00", "Europe/London", "2050-07-01T11:00:00.000Z", "", nullptr, "+01:00", "BST", "daylight"},
    {"2050-01-15", "12:00", "Australia/Sydney", "2050-01-15T01:00:00.000Z", "", nullptr, "+11:00", "AEDT", "daylight"},
    {"2050-01-15", "12:00", "America/Santiago", "2050-01-15T15:00:00.000Z", "", nullptr, "-03:00", "-03", "daylight"},
    {"2050-07-15", "12:00", "America/Santiago", "2050-07-15T16:00:00.000Z", "", nullptr, "-04:00", "-04", "standard"},
    {"2050-07-01", "12:00", "Asia/Tehran", "2050-07-01T08:30:00.000Z", "", nullptr, "+03:30", "+0330", "standard"},
    // No zone: the wall time is UTC, nothing to flag.
    {"1990-06-01", "12:00", "", "1990-06-01T12:00:00.000Z", "", nullptr, "+00:00", "UTC", "standard"},
};

TEST(BirthZone, DescribesTheZoneAndFlagsClockChanges) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time + " " + c.zone);
        const BirthZone z = describeBirthZone(c.date, std::string_view(c.time), c.zone);
        EXPECT_EQ(isoUtc(z.instant), c.charted);
        EXPECT_EQ(isoUtc(z.instant), isoUtc(localToUtc(c.date, std::string_view(c.time), c.zone)));
        EXPECT_EQ(clockChangeKey(z.clockChange), c.change);
        if (c.other) {
            ASSERT_TRUE(z.otherInstant.has_value());
            EXPECT_EQ(isoUtc(*z.otherInstant), c.other);
        } else {
            EXPECT_FALSE(z.otherInstant.has_value());
        }
        EXPECT_EQ(formatUtcOffset(z.offsetSeconds), c.offset);
        EXPECT_EQ(z.abbreviation, c.abbreviation);
        EXPECT_EQ(timeKindKey(z.kind), c.kind);
        EXPECT_EQ(z.isDst, std::string_view(c.kind) != "standard");
    }
}

TEST(BirthZone, OverlapSaysWhichOccurrenceWasCharted) {
    EXPECT_TRUE(describeBirthZone("2021-11-07", std::string_view("01:30"), "America/New_York").chartedEarlier);
    EXPECT_FALSE(describeBirthZone("2021-10-31", std::string_view("02:30"), "Europe/Berlin").chartedEarlier);
}

TEST(BirthZone, OffsetsWithSeconds) {
    EXPECT_EQ(formatUtcOffset(1172), "+00:19:32");
    EXPECT_EQ(formatUtcOffset(-17762), "-04:56:02");
    EXPECT_EQ(formatUtcOffset(19800), "+05:30");
    EXPECT_EQ(formatUtcOffset(0), "+00:00");
}

TEST(BirthZone, TzdataVersionIsTheSystemsRelease) {
    const std::string& v = tzdataVersion();
    ASSERT_FALSE(v.empty());
    EXPECT_NE(v, "unknown");  // Debian ships tzdata.zi with its version line
    EXPECT_EQ(v.size(), 5u) << v;  // "2025b"
}

}  // namespace
}  // namespace sl::engine
