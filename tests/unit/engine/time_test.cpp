#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <date/tz.h>

#include "engine/angles.hpp"
#include "engine/posix_tz.hpp"
#include "engine/time.hpp"

namespace sl::engine {
namespace {

struct UtcCase {
    const char* date;
    const char* time;  // nullptr = absent
    const char* zone;
    const char* expected;  // ISO UTC
    const char* why;
};

// Expected instants follow from the zones' rules in the IANA tzdata.
const UtcCase kCases[] = {
    {"1990-06-01", "12:00", "Europe/Istanbul", "1990-06-01T09:00:00.000Z", "Istanbul summer time 1990, +03"},
    {"1990-06-01", "14:30:45", "Europe/Istanbul", "1990-06-01T11:30:45.000Z", "seconds are kept"},
    {"1990-06-01", "14:30:59", "Europe/Istanbul", "1990-06-01T11:30:59.000Z", "the last second of the minute"},
    {"1990-06-01", "14:30:00", "Europe/Istanbul", "1990-06-01T11:30:00.000Z", "zero seconds"},
    {"1990-06-01", nullptr, "Europe/Istanbul", "1990-06-01T09:00:00.000Z", "absent time is 12:00"},
    {"1990-06-01", "", "Europe/Istanbul", "1990-06-01T09:00:00.000Z", "empty time is 12:00"},
    {"1990-06-01T00:00:00.000Z", "12:00", "Europe/Istanbul", "1990-06-01T09:00:00.000Z", "date cut at T"},
    {"1990-06-01", "12:00", "Mars/Olympus_Mons", "1990-06-01T12:00:00.000Z", "unknown zone: wall time as UTC"},
    {"1990-06-01", "12:00", "", "1990-06-01T12:00:00.000Z", "empty zone: wall time as UTC"},
    {"1990-06-01", "12:00", "../../etc/passwd", "1990-06-01T12:00:00.000Z", "malformed zone name"},
    // Clock changes, two fixed passes.
    {"2021-03-14", "02:30", "America/New_York", "2021-03-14T06:30:00.000Z", "skipped hour"},
    {"2021-03-28", "02:30", "Europe/Berlin", "2021-03-28T01:30:00.000Z", "skipped hour"},
    {"2021-11-07", "01:30", "America/New_York", "2021-11-07T05:30:00.000Z", "repeated hour, first occurrence"},
    {"2021-10-31", "02:30", "Europe/Berlin", "2021-10-31T01:30:00.000Z", "repeated hour, second occurrence"},
    // Local mean time of Amsterdam until 1937-07-01: +00:19:32 (tzdata "europe").
    {"1936-05-10", "12:00", "Europe/Amsterdam", "1936-05-10T11:40:28.000Z", "Amsterdam mean time +00:19:32"},
    {"1936-07-01", "12:00", "Europe/Amsterdam", "1936-07-01T10:40:28.000Z", "Amsterdam summer time NST +01:19:32"},
    // Pre-1970 rules: New York EST 1950-01-15, India +05:30, Kathmandu +05:45 (tzdata).
    {"1950-01-15", "08:15", "America/New_York", "1950-01-15T13:15:00.000Z", "EST 1950"},
    {"1965-08-15", "06:00", "Asia/Kolkata", "1965-08-15T00:30:00.000Z", "IST +05:30"},
    {"2000-01-01", "00:00", "Asia/Kathmandu", "1999-12-31T18:15:00.000Z", "+05:45"},
    {"1944-07-01", "12:00", "Europe/London", "1944-07-01T10:00:00.000Z", "British double summer time +02"},
    // After 2037, the last year the compiled zone files list: the files' rule
    // strings (London GMT0BST,M3.5.0/1,M10.5.0; New York EST5EDT,M3.2.0,
    // M11.1.0; Sydney AEST-10AEDT,M10.1.0,M4.1.0/3). Python's zoneinfo agrees.
    {"2037-07-01", "12:00", "Europe/London", "2037-07-01T11:00:00.000Z", "BST, last listed year"},
    {"2038-07-01", "12:00", "Europe/London", "2038-07-01T11:00:00.000Z", "BST 2038"},
    {"2038-01-15", "12:00", "Europe/London", "2038-01-15T12:00:00.000Z", "GMT 2038"},
    {"2050-07-01", "12:00", "Europe/London", "2050-07-01T11:00:00.000Z", "BST 2050"},
    {"2050-01-15", "12:00", "Europe/London", "2050-01-15T12:00:00.000Z", "GMT 2050"},
    {"2100-07-01", "12:00", "Europe/London", "2100-07-01T11:00:00.000Z", "BST 2100"},
    {"2100-01-15", "12:00", "Europe/London", "2100-01-15T12:00:00.000Z", "GMT 2100"},
    {"2038-07-01", "12:00", "America/New_York", "2038-07-01T16:00:00.000Z", "EDT 2038"},
    {"2038-01-15", "12:00", "America/New_York", "2038-01-15T17:00:00.000Z", "EST 2038"},
    {"2050-07-01", "12:00", "America/New_York", "2050-07-01T16:00:00.000Z", "EDT 2050"},
    {"2050-01-15", "12:00", "America/New_York", "2050-01-15T17:00:00.000Z", "EST 2050"},
    {"2100-07-01", "12:00", "America/New_York", "2100-07-01T16:00:00.000Z", "EDT 2100"},
    {"2100-01-15", "12:00", "America/New_York", "2100-01-15T17:00:00.000Z", "EST 2100"},
    {"2038-07-01", "12:00", "Australia/Sydney", "2038-07-01T02:00:00.000Z", "AEST 2038 (southern winter)"},
    {"2038-01-15", "12:00", "Australia/Sydney", "2038-01-15T01:00:00.000Z", "AEDT 2038 (southern summer)"},
    {"2050-07-01", "12:00", "Australia/Sydney", "2050-07-01T02:00:00.000Z", "AEST 2050"},
    {"2050-01-15", "12:00", "Australia/Sydney", "2050-01-15T01:00:00.000Z", "AEDT 2050"},
    {"2100-07-01", "12:00", "Australia/Sydney", "2100-07-01T02:00:00.000Z", "AEST 2100"},
    {"2100-01-15", "12:00", "Australia/Sydney", "2100-01-15T01:00:00.000Z", "AEDT 2100"},
    // Change days after 2037, same two passes as above.
    {"2038-03-28", "00:59", "Europe/London", "2038-03-28T00:59:00.000Z", "last minute of GMT, 2038-03-28"},
    {"2038-03-28", "02:00", "Europe/London", "2038-03-28T01:00:00.000Z", "first minute of BST"},
    {"2038-03-28", "01:30", "Europe/London", "2038-03-28T01:30:00.000Z", "skipped hour lands after the gap"},
    {"2050-11-06", "01:30", "America/New_York", "2050-11-06T05:30:00.000Z", "repeated hour, first occurrence"},
    {"2050-04-03", "03:30", "Australia/Sydney", "2050-04-02T17:30:00.000Z", "AEST again after 03:00 AEDT"},
    {"2050-10-02", "03:00", "Australia/Sydney", "2050-10-01T16:00:00.000Z", "AEDT from 02:00 AEST"},
    // Rule strings with the RFC 8536 extensions: negative "daylight" time
    // (Dublin: IST-1GMT0,M10.5.0,M3.5.0/1), a negative change time (Nuuk:
    // <-02>2<-01>,M3.5.0/-1,M10.5.0/0), a change hour past 24 (Jerusalem:
    // IST-2IDT,M3.4.4/26,M10.5.0).
    {"2060-01-15", "12:00", "Europe/Dublin", "2060-01-15T12:00:00.000Z", "Dublin winter GMT"},
    {"2060-07-01", "12:00", "Europe/Dublin", "2060-07-01T11:00:00.000Z", "Dublin summer IST"},
    {"2060-07-01", "12:00", "America/Nuuk", "2060-07-01T13:00:00.000Z", "Nuuk summer -01"},
    {"2060-03-27", "22:59", "America/Nuuk", "2060-03-28T00:59:00.000Z", "Nuuk: -02 until Saturday 23:00"},
    {"2060-03-28", "00:00", "America/Nuuk", "2060-03-28T01:00:00.000Z", "Nuuk: -01 from then"},
    {"2060-03-26", "01:59", "Asia/Jerusalem", "2060-03-25T23:59:00.000Z", "IST until Friday 02:00"},
    {"2060-03-26", "03:00", "Asia/Jerusalem", "2060-03-26T00:00:00.000Z", "IDT from then"},
};

TEST(LocalToUtc, ReproducesTzdataOffsets) {
    for (const UtcCase& c : kCases) {
        const auto t = localToUtc(c.date, c.time ? std::optional<std::string_view>(c.time) : std::nullopt, c.zone);
        EXPECT_EQ(isoUtc(t), c.expected) << c.why << " (" << c.date << " " << (c.time ? c.time : "-") << " " << c.zone << ")";
    }
}

TEST(LocalToUtc, MissingPartsDefault) {
    // Missing month/day become 1, non-numeric hours/minutes 0.
    EXPECT_EQ(isoUtc(localToUtc("2001", "10:20", "")), "2001-01-01T10:20:00.000Z");
    EXPECT_EQ(isoUtc(localToUtc("2001-05", "xx:yy", "")), "2001-05-01T00:00:00.000Z");
    EXPECT_EQ(isoUtc(localToUtc("2001-05-07", "7", "")), "2001-05-07T07:00:00.000Z");
    EXPECT_TRUE(std::isnan(localToUtc("nonsense", "10:00", "")));
}

TEST(TzOffsetMinutes, HistoricAndUnknown) {
    // zdump -v Europe/Amsterdam: 1936 AMT gmtoff=1172 s (+00:19:32).
    EXPECT_NEAR(tzOffsetMinutes(utcFromFields(1936, 5, 10, 12, 0), "Europe/Amsterdam"), 19.0 + 32.0 / 60.0, 1e-9);
    // zdump: from 1937-07-01 gmtoff=1200 s (+00:20).
    EXPECT_NEAR(tzOffsetMinutes(utcFromFields(1938, 1, 10, 12, 0), "Europe/Amsterdam"), 20.0, 1e-9);
    EXPECT_NEAR(tzOffsetMinutes(utcFromFields(2021, 7, 1, 0, 0), "America/New_York"), -240.0, 1e-9);
    // Both sides of London's first change after the listed years:
    // 2038-03-28T01:00:00Z.
    EXPECT_EQ(tzOffsetMinutes(utcFromFields(2038, 3, 28, 1, 0) - 1000, "Europe/London"), 0.0);
    EXPECT_EQ(tzOffsetMinutes(utcFromFields(2038, 3, 28, 1, 0), "Europe/London"), 60.0);
    EXPECT_EQ(tzOffsetMinutes(0, "No/Such_Zone"), 0.0);
    EXPECT_EQ(tzOffsetMinutes(0, ""), 0.0);
    EXPECT_TRUE(isKnownZone("Europe/Istanbul"));
    EXPECT_FALSE(isKnownZone("Europe/Atlantis"));
}

// Every zone whose compiled transitions run out in 2037: its closing rule
// string must give the same offsets as the listed transitions of 2036 and
// 2037 (which tzdata compiled from the same rules), one second before and at
// each change and in the middle of each period.
TEST(PosixTz, RuleStringsReproduceTheLastListedYears) {
    using namespace std::chrono;
    const date::sys_seconds from = date::sys_days{date::year{2036} / 1 / 1};
    std::set<std::string> compared;
    for (const date::time_zone& tz : date::get_tzdb().zones) {
        const auto last = tz.get_info(date::sys_days{date::year{2100} / 1 / 1});
        if (date::year_month_day{floor<date::days>(last.begin)}.year() != date::year{2037}) continue;
        const auto rule = readZoneFileRule(tz.name());
        ASSERT_TRUE(rule.has_value()) << tz.name();
        compared.insert(std::string(tz.name()));
        for (auto info = tz.get_info(from);; info = tz.get_info(info.end)) {
            const long long begin = std::max(info.begin, from).time_since_epoch().count();
            EXPECT_EQ(posixTzOffset(*rule, begin), info.offset.count()) << tz.name() << " at " << begin;
            EXPECT_EQ(posixTzOffset(*rule, begin - 1), tz.get_info(date::sys_seconds{seconds{begin - 1}}).offset.count())
                << tz.name() << " before " << begin;
            if (info.begin == last.begin) break;
            const long long mid = begin + (info.end.time_since_epoch().count() - begin) / 2;
            EXPECT_EQ(posixTzOffset(*rule, mid), info.offset.count()) << tz.name() << " at " << mid;
        }
    }
    for (const char* zone : {"Europe/London", "America/New_York", "Australia/Sydney", "Europe/Dublin", "America/Nuuk"})
        EXPECT_TRUE(compared.contains(zone)) << zone;
}

TEST(PosixTz, ParsesTheRuleForms) {
    const auto london = parsePosixTz("GMT0BST,M3.5.0/1,M10.5.0");
    ASSERT_TRUE(london);
    EXPECT_EQ(london->standardOffset, 0);
    EXPECT_EQ(london->dstOffset, 3600);
    EXPECT_EQ(london->dstStart.seconds, 3600);
    EXPECT_EQ(london->dstEnd.seconds, 7200);  // default 02:00
    const auto lordHowe = parsePosixTz("<+1030>-10:30<+11>-11,M10.1.0,M4.1.0");
    ASSERT_TRUE(lordHowe);
    EXPECT_EQ(lordHowe->standardOffset, 37800);
    EXPECT_EQ(lordHowe->dstOffset, 39600);
    const auto tokyo = parsePosixTz("JST-9");
    ASSERT_TRUE(tokyo);
    EXPECT_FALSE(tokyo->hasDst);
    EXPECT_EQ(posixTzOffset(*tokyo, 4102444800), 32400);
    // "Jn" never counts February 29, "n" does: J60 is March 1, 59 is Feb 29
    // of the leap year 2040 (daylight time from then to the year's end).
    const long long feb29 = 2214086400;  // 2040-02-29T00:00:00Z
    EXPECT_EQ(posixTzOffset(*parsePosixTz("AAA0BBB,J60/0,J365/0"), feb29), 0);
    EXPECT_EQ(posixTzOffset(*parsePosixTz("AAA0BBB,J60/0,J365/0"), feb29 + 86400), 3600);
    EXPECT_EQ(posixTzOffset(*parsePosixTz("AAA0BBB,59/0,J365/0"), feb29 - 1), 0);
    EXPECT_EQ(posixTzOffset(*parsePosixTz("AAA0BBB,59/0,J365/0"), feb29), 3600);
    for (const char* bad : {"", "GMT", "X0", "GMT0BST", "GMT0BST,M3.5.0", "GMT0BST,M13.5.0,M10.5.0",
                            "GMT0BST,M3.6.0,M10.5.0", "GMT0BST,M3.5.7,M10.5.0", "GMT0BST,J0,J365",
                            "GMT0BST,M3.5.0/168,M10.5.0", "<+01-1", "GMT0BST,M3.5.0,M10.5.0x"})
        EXPECT_FALSE(parsePosixTz(bad)) << bad;
    EXPECT_FALSE(readZoneFileRule("../../etc/passwd"));
    EXPECT_FALSE(readZoneFileRule("No/Such_Zone"));
}

TEST(JulianCenturies, FromUtcWithoutDeltaT) {
    // J2000.0 = JD 2451545.0 = 2000-01-01T12:00:00Z.
    EXPECT_NEAR(julianCenturies(946728000000.0), 0.0, 1e-15);
    EXPECT_NEAR(julianCenturies(946728000000.0 + 36525.0 * kDayMs), 1.0, 1e-12);
}

TEST(Angles, FoldsAndSigns) {
    EXPECT_EQ(wrap180(-180), 180);
    EXPECT_EQ(wrap180(540), 180);
    EXPECT_EQ(wrap180(181), -179);
    EXPECT_EQ(norm360(-30), 330);
    EXPECT_EQ(norm360(720), 0);
    EXPECT_EQ(norm360(-1e-20), 0);  // folds to 360 in floating point; stays in [0, 360)
    EXPECT_EQ(signIndex(359.999), 11);
    EXPECT_EQ(signIndex(-0.5), 11);
    EXPECT_EQ(signIndex(30), 1);
}

// The folds' fast paths give the bits of their fmod definitions.
TEST(Angles, FastFoldsEqualTheirFmodDefinitions) {
    auto norm360Def = [](double x) {
        const double r = std::fmod(std::fmod(x, 360.0) + 360.0, 360.0);
        return r == 360.0 ? 0.0 : r;
    };
    std::vector<double> xs{0.0, -0.0, 1e-300, -1e-300, 1e-20, -1e-20, 30.0, 359.99999999999994,
                           360.0, -360.0, -359.99999999999994, 719.9999999999999, 720.0, -720.0,
                           std::nextafter(30.0, 0.0), std::nextafter(360.0, 0.0), 1e17, -1e17};
    std::mt19937_64 rng(360);
    std::uniform_real_distribution<double> wide(-1000.0, 1000.0);
    std::uniform_int_distribution<int> k(-24, 24);
    for (int i = 0; i < 200000; ++i) xs.push_back(wide(rng));
    // Neighbours of multiples of 30, where a quotient may round.
    for (int i = 0; i < 2000; ++i) {
        double x = 30.0 * k(rng);
        for (int step = 0; step < 3; ++step) {
            xs.push_back(x);
            xs.push_back(std::nextafter(x, -1e9));
            x = std::nextafter(x, 1e9);
        }
    }
    for (double x : xs) {
        const double n = norm360(x);
        ASSERT_EQ(std::bit_cast<std::uint64_t>(n), std::bit_cast<std::uint64_t>(norm360Def(x))) << x;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(degreesInSign(n)),
                  std::bit_cast<std::uint64_t>(std::fmod(n, 30.0))) << x;
    }
    EXPECT_TRUE(std::isnan(norm360(std::nan(""))));
}

TEST(IsoUtc, RoundTrips) {
    for (double t : {0.0, -2208988800000.0, 4102444800000.0, 644230800123.0, -1.0}) {
        const auto back = parseIsoUtc(isoUtc(t));
        ASSERT_TRUE(back.has_value()) << isoUtc(t);
        EXPECT_EQ(*back, t);
    }
    EXPECT_EQ(isoUtc(-1.0), "1969-12-31T23:59:59.999Z");
    EXPECT_FALSE(parseIsoUtc("").has_value());
    EXPECT_FALSE(parseIsoUtc("1990-02-30T00:00:00.000Z").has_value());
    EXPECT_FALSE(parseIsoUtc("yesterday").has_value());
    EXPECT_FALSE(parseCivilDate("1990-13-01").has_value());
    EXPECT_TRUE(parseCivilDate("2000-02-29").has_value());
    EXPECT_FALSE(parseCivilDate("1900-02-29").has_value());
}

}  // namespace
}  // namespace sl::engine
