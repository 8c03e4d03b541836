#pragma once
// Annual profection: each year of life activates the next house (and sign)
// counted from the Ascendant; the sign's traditional ruler is the "Lord of the
// Year". Pure calendar arithmetic on UTC instants.
#include <string_view>

#include "engine/instant.hpp"

namespace sl::timing {

// Traditional (pre-telescopic) ruler of each sign, 0 = Aries ... 11 = Pisces.
// Also the time-lord of a zodiacal-releasing period.
std::string_view traditionalRuler(int sign);

// English sign name, 0 = Aries ... 11 = Pisces.
std::string_view signName(int sign);

struct Profection {
    int age = 0;       // whole years, never negative
    int house = 1;     // 1..12
    int sign = 0;      // 0..11, the profected sign
    std::string_view timeLord;  // ruler of `sign`, e.g. "Saturn"
};

// Age counts UTC calendar fields only (year, month, day of month; the time of
// day is ignored); an instant before the birth gives age 0, house 1.
// ascendant: natal Ascendant longitude in degrees (any value, folded).
// natalUtc, atUtc: UTC milliseconds since the Unix epoch.
Profection computeProfection(double ascendant, engine::UtcMs natalUtc, engine::UtcMs atUtc);

}  // namespace sl::timing
