#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/angles.hpp"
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
    {"1990-06-01", "14:30:45", "Europe/Istanbul", "1990-06-01T11:30:00.000Z", "seconds are ignored"},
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
    EXPECT_EQ(tzOffsetMinutes(0, "No/Such_Zone"), 0.0);
    EXPECT_EQ(tzOffsetMinutes(0, ""), 0.0);
    EXPECT_TRUE(isKnownZone("Europe/Istanbul"));
    EXPECT_FALSE(isKnownZone("Europe/Atlantis"));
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
