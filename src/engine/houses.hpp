#pragma once
// Obliquity, sidereal angle, Ascendant/Midheaven and the twelve house cusps.
// Degrees throughout; longitudes are ecliptic of date in [0, 360).
#include <array>
#include <string>
#include <string_view>

#include "engine/instant.hpp"

namespace sl::engine {

struct ChartAngles {
    double ascendant = 0;  // ecliptic longitude of the Ascendant
    double mc = 0;         // ecliptic longitude of the Midheaven
    double ramc = 0;       // right ascension of the meridian = local apparent sidereal time, degrees
    double obliquity = 0;  // true obliquity of date (nutation included), degrees
};

using Cusps = std::array<double, 12>;  // index 0 = cusp of house 1

// The six house systems by their stored names; the first is the default.
inline constexpr std::array<std::string_view, 6> kHouseSystems{
    "placidus", "koch", "regiomontanus", "porphyry", "equal", "whole-sign"};
inline constexpr std::string_view kDefaultHouseSystem = "placidus";
bool isHouseSystem(std::string_view name);

// Mean obliquity of the ecliptic (IAU 1980 series, no nutation), degrees:
// 23.439291111 - 0.0130041667 T - 0.00000016388 T^2 + 0.0000005036 T^3,
// T = julianCenturies(t).
double obliquityOfDate(UtcMs t);

// RAMC = 15 * Greenwich apparent sidereal time (library) + east longitude;
// MC and ASC from RAMC and the true obliquity of date (mean obliquity +
// nutation in obliquity, as Swiss Ephemeris' swe_houses: the apparent
// sidereal time already counts from the true equinox, so both belong to the
// same true equator); the Ascendant is put in the 180 deg that follow the MC.
// latitude north positive, longitude east positive.
ChartAngles chartAngles(UtcMs t, double latitude, double longitude);

// The same from a given RAMC and obliquity (no clock): for worked examples
// and derived charts.
ChartAngles anglesFromRamc(double ramc, double obliquity, double latitude);

// Ecliptic longitude of the ecliptic point with right ascension alpha.
double raToLongitude(double alpha, double obliquity);

struct HouseResult {
    std::string system;  // effective system: the requested one, or "whole-sign" after a fallback
    Cusps cusps{};
};

// Cusps in the requested system. A name outside the six is Placidus.
// Where a system is undefined the result is whole-sign and names
// "whole-sign": Placidus when an iterated point is circumpolar (possible only
// beyond |latitude| = 90 - obliquity, about 66.56 deg), Koch anywhere from
// that latitude on, Regiomontanus where the Midheaven culminates on or below
// the horizon (also only inside the polar circles). Koch and Regiomontanus
// cusps always run in zodiac order.
HouseResult houseCusps(const ChartAngles& angles, double latitude, std::string_view system);

// 0 deg of each sign, starting with the sign of the given longitude.
Cusps wholeSignCusps(double longitude);

// House 1..12 containing the longitude: a longitude on a cusp belongs to the
// house the cusp opens; a zero-width house never matches; 1 if none matches.
int houseOf(double longitude, const Cusps& cusps);

}  // namespace sl::engine
