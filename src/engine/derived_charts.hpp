#pragma once
// Charts derived from natal data: transits, returns, progressions, solar-arc
// directions, synastry, composite, draconic, heliocentric, harmonic and
// relocated charts, and the monthly sign forecast. Pure computations; the
// titles and subtitles are composed by the chart viewer, which owns the
// interface texts.
//
// Instants are UTC milliseconds; longitudes degrees of the ecliptic of date.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/aspects.hpp"
#include "engine/chart.hpp"
#include "engine/chart_point.hpp"
#include "engine/instant.hpp"

namespace sl::engine {

// One tropical year of 365.24219 days, in ms.
inline constexpr double kTropicalYearMs = 31556925216.0;
// One sidereal month of 27.321661 days, in ms.
inline constexpr double kSiderealMonthMs = 2360591510.4;
// Mean daily motions used by the return searches, degrees per day.
inline constexpr double kSunMeanMotion = 0.98564736;
inline constexpr double kMoonMeanMotion = 13.176358;

// Secondary progression, "a day for a year": birth + (now - birth) / one
// tropical year x one day, proportionally (also before the birth).
UtcMs progressedInstant(UtcMs birth, UtcMs now);

// The solar arc: progressed Sun (library) minus natal Sun, folded to [0, 360).
double solarArc(UtcMs birth, double natalSun, UtcMs now);

// Every natal planet moved forward by the arc; no retrograde flags.
std::vector<ChartPoint> solarArcPoints(const Chart& natal, double arc);

// Instant of the Sun's return to natalSun in the given UTC year: starts at the
// birth instant's UTC month, day, hour and minute in that year (29 February
// rolls to 1 March in a common year) and takes exactly eight Newton steps
// with the Sun's mean motion.
UtcMs solarReturnInstant(UtcMs birth, double natalSun, int year);

// The next return of the Moon to natalMoon: sixteen Newton steps with the
// Moon's mean motion from `now`; when that lands more than one second in the
// past (the search fell back to the last return) the search is run once more
// from one sidereal month after it.
UtcMs lunarReturnInstant(double natalMoon, UtcMs now);

// Midpoint chart of two natal charts: planets and angles are the
// shorter-arc midpoints of the pairs, the obliquity their mean. Cusps: the
// midpoints of the pairs when both charts have the same system other than
// whole-sign; otherwise (a partner's quadrant houses fell back inside a polar
// circle, or both are whole-sign) whole-sign houses from the composite
// Ascendant. No instant (birthUtc empty) and no place.
Chart compositeChart(const Chart& a, const Chart& b);

// The zodiac re-zeroed on the natal mean North Node: every planet, the
// angles and the cusps minus the node (0 when the chart has no valid
// instant); retrograde flags, RAMC, obliquity, system, instant and place kept.
Chart draconicChart(const Chart& natal);

// The nine bodies Mercury, Venus, Earth, Mars ... Pluto seen from the Sun
// (library geometric heliocentric longitudes of date, no tables); no angles,
// whole-sign houses from 0 Aries, no place.
Chart heliocentricChart(UtcMs t);

// Harmonic number in use: round(n) clamped to 1..32 (NaN gives 1).
int harmonicNumber(double n);

// The Nth harmonic: every planet longitude, the Ascendant and the MC times n
// (folded), no retrograde flags, whole-sign houses from the new Ascendant;
// RAMC, obliquity, instant and place kept.
Chart harmonicChart(const Chart& natal, double n);

// The harmonic controls' step ("-"/"+"): the current number plus delta,
// clamped to 1..32.
int harmonicStep(int current, int delta);

// Monthly forecast for a sign (0 Aries ... 11 Pisces): the bodies of the 1st
// of the month at 12:00 UTC, whole-sign houses from the sign (Ascendant at
// 0 deg of the sign, MC 270 deg further), a fixed obliquity of 23.4367, no
// place. Month 1..12; out-of-range months roll over like calendar fields.
UtcMs signForecastInstant(int month, int year);
Chart signForecastChart(int sign, int month, int year);

// ---- chart kinds of the viewer -------------------------------------------

// Birth data of one person: the UTC birth instant (localToUtc of the stored
// date, time and zone) and the birthplace.
struct BirthData {
    UtcMs birth = 0;
    double latitude = 0;
    double longitude = 0;
};

enum class ChartKind {
    Natal,
    Transit,
    SolarReturn,
    LunarReturn,
    Progressed,
    SolarArc,
    Synastry,
    Composite,
    Draconic,
    Heliocentric,
    Harmonic,
    Relocation,
};

// A derived chart ready for the viewer, without texts.
struct DerivedChart {
    ChartKind kind = ChartKind::Natal;
    Chart chart;                        // the inner wheel
    std::vector<ChartPoint> transits;   // the outer ring; empty for a single wheel
    // Present only for synastry: A's planets against B's bodies, A first.
    std::optional<std::vector<AspectHit>> aspects;
    std::optional<std::string> frame;   // "draconic", "heliocentric", "harmonic"
    std::optional<Chart> harmonicBase;  // the natal chart a harmonic view steps from
    int harmonic = 0;                   // n of a harmonic view, else 0
    bool relocated = false;
    // The instant the title speaks of: the transit instant, the lunar return;
    // the progressed instant for a progression; else the birth instant.
    UtcMs instant = 0;
};

// Natal chart: computeChart(birth, birthplace, house system).
DerivedChart natalChart(const BirthData& person, std::string_view system);
// Natal chart with the bodies at `t` on the outer ring.
DerivedChart transitChart(const BirthData& person, std::string_view system, UtcMs t);
// The transit instant for a calendar day: 12:00 UTC of that date.
UtcMs transitNoon(int year, int month, int day);
DerivedChart solarReturnChart(const BirthData& person, std::string_view system, int year);
DerivedChart lunarReturnChart(const BirthData& person, std::string_view system, UtcMs now);
DerivedChart progressedChart(const BirthData& person, std::string_view system, UtcMs now);
DerivedChart solarArcChart(const BirthData& person, std::string_view system, UtcMs now);
// A's natal chart with B's bodies (each with its retrograde flag) outside.
DerivedChart synastryChart(const BirthData& a, const BirthData& b, std::string_view system,
                           const AspectSettings& settings);
DerivedChart compositeOf(const BirthData& a, const BirthData& b, std::string_view system);
DerivedChart draconicOf(const BirthData& person, std::string_view system);
// Needs no place: the birthplace is not read.
DerivedChart heliocentricOf(const BirthData& person);
DerivedChart harmonicOf(const BirthData& person, std::string_view system, double n);
// The harmonic view moved to another number, from its stored natal chart.
DerivedChart withHarmonic(const DerivedChart& view, double n);
// Houses and angles for the place; the birth instant is the person's.
DerivedChart relocationChart(UtcMs birth, double latitude, double longitude, std::string_view system);

}  // namespace sl::engine
