#include "timing/profection.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using sl::timing::computeProfection;

// UTC milliseconds of a calendar date and time.
double utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0) {
    using namespace std::chrono;
    const sys_days date{year{y} / month{m} / day{d}};
    return double(duration_cast<milliseconds>(date.time_since_epoch() + hours{hh} + minutes{mm}).count());
}

struct AgeCase {
    const char* name;
    double natal;
    double at;
    int age;
    int house;
};

// Ages counted by hand from the calendar dates (birthday not yet reached
// means one year less); house = age mod 12 + 1.
TEST(Profection, AgeFromCalendarFieldsOnly) {
    const AgeCase cases[] = {
        {"day before the 38th birthday", utc(1988, 3, 21), utc(2026, 3, 20, 23, 59), 37, 2},
        {"38th birthday", utc(1988, 3, 21), utc(2026, 3, 21), 38, 3},
        {"time of day ignored: late birth, early on the birthday", utc(1988, 3, 21, 23, 30),
         utc(2026, 3, 21, 0, 5), 38, 3},
        {"earlier month", utc(1988, 3, 21), utc(2026, 2, 28), 37, 2},
        {"later month, earlier day", utc(1988, 3, 21), utc(2026, 4, 1), 38, 3},
        {"birth before 1970", utc(1950, 7, 1, 6), utc(1960, 6, 30, 23), 9, 10},
        {"birth before 1970, birthday", utc(1950, 7, 1, 6), utc(1960, 7, 1), 10, 11},
        {"29 February birth, 28 February", utc(2000, 2, 29), utc(2001, 2, 28), 0, 1},
        {"29 February birth, 1 March", utc(2000, 2, 29), utc(2001, 3, 1), 1, 2},
        {"at the birth", utc(1988, 3, 21), utc(1988, 3, 21), 0, 1},
        {"before the birth: never negative", utc(1988, 3, 21), utc(1980, 1, 1), 0, 1},
        {"twelve years: back to the first house", utc(2000, 1, 1), utc(2012, 1, 1), 12, 1},
    };
    for (const auto& c : cases) {
        const auto p = computeProfection(0.0, c.natal, c.at);
        EXPECT_EQ(p.age, c.age) << c.name;
        EXPECT_EQ(p.house, c.house) << c.name;
    }
}

TEST(Profection, SignAndLordOfTheYear) {
    // Ascendant 15° Leo (sign 4), age 30: (4 + 30) mod 12 = 10, Aquarius,
    // ruled by Saturn in the traditional scheme.
    const auto p = computeProfection(135.0, utc(1990, 1, 1), utc(2020, 6, 1));
    EXPECT_EQ(p.age, 30);
    EXPECT_EQ(p.house, 7);
    EXPECT_EQ(p.sign, 10);
    EXPECT_EQ(p.timeLord, "Saturn");

    // Ascendant given outside [0, 360) is folded: -10° is 20° Pisces (11);
    // age 1 profects to Aries, ruled by Mars.
    const auto q = computeProfection(-10.0, utc(1990, 1, 1), utc(1991, 1, 1));
    EXPECT_EQ(q.sign, 0);
    EXPECT_EQ(q.timeLord, "Mars");
}

TEST(Profection, TraditionalRulers) {
    const char* expected[] = {"Mars", "Venus", "Mercury", "Moon", "Sun", "Mercury",
                              "Venus", "Mars", "Jupiter", "Saturn", "Saturn", "Jupiter"};
    for (int s = 0; s < 12; ++s) EXPECT_EQ(sl::timing::traditionalRuler(s), expected[s]) << s;
}

}  // namespace
