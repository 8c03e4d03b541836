/*
 * Works out the age in whole years between two UTC dates and advances the Ascendant's sign by that
 * many places to find the ruler of the year. The two lookup tables share one sign index, 0 to 11.
 */
#include "timing/profection.hpp"

#include <array>
#include <chrono>
#include <cmath>

#include "engine/angles.hpp"

namespace sl::timing {

namespace {

constexpr std::array<std::string_view, 12> kRulers{
    "Mars", "Venus", "Mercury", "Moon", "Sun", "Mercury",
    "Venus", "Mars", "Jupiter", "Saturn", "Saturn", "Jupiter"};

constexpr std::array<std::string_view, 12> kSignNames{
    "Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo",
    "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"};

// The remainder of a negative int is negative in C++, so 12 is added before folding again: -1
// gives 11.
int mod12(int v) { return ((v % 12) + 12) % 12; }

// UTC calendar date of an instant; floor (not truncation) so that instants
// before 1970 fall on the right day.
std::chrono::year_month_day utcDate(engine::UtcMs ms) {
    using namespace std::chrono;
    const auto wholeMs = static_cast<long long>(std::floor(ms));
    return year_month_day{floor<days>(sys_time<milliseconds>{milliseconds{wholeMs}})};
}

}  // namespace

std::string_view traditionalRuler(int sign) { return kRulers[static_cast<std::size_t>(mod12(sign))]; }

std::string_view signName(int sign) { return kSignNames[static_cast<std::size_t>(mod12(sign))]; }

Profection computeProfection(double ascendant, engine::UtcMs natalUtc, engine::UtcMs atUtc) {
    const auto birth = utcDate(natalUtc);
    const auto at = utcDate(atUtc);
    int years = int(at.year()) - int(birth.year());
    const unsigned bm = unsigned(birth.month()), am = unsigned(at.month());
    // Before the birthday the running year is not yet complete: 10 May 2000 to 9 May 2024 gives
    // 23.
    if (am < bm || (am == bm && unsigned(at.day()) < unsigned(birth.day()))) --years;

    Profection p;
    p.age = years < 0 ? 0 : years;
    p.house = p.age % 12 + 1;
    // With the Ascendant in sign 3 and age 30, this gives 9, whose ruler is Saturn; the house is
    // 7.
    p.sign = (engine::signIndex(ascendant) + p.age) % 12;
    p.timeLord = traditionalRuler(p.sign);
    return p;
}

}  // namespace sl::timing
