#pragma once
// The two built-in daily ephemeris tables: apparent geocentric ecliptic
// longitude and latitude of date (degrees, four decimals), one sample per day
// at 00:00 UT from 1900-01-01 to 2100-01-01 inclusive (73050 samples).
// Table one: Sun, Mercury ... Pluto (no Moon). Table two: Chiron, Ceres,
// Pallas, Juno, Vesta. Generated at build time from the Swiss Ephemeris data
// (tools/ephemeris_tables) and linked into the program as read-only data:
// nothing is parsed at run time.
//
// Beside them, from the same generator run, the retrograde crossing table
// (see tableRetrograde).
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/body.hpp"
#include "engine/instant.hpp"

namespace sl::engine {

// 1900-01-01T00:00:00Z, the instant of sample 0.
inline constexpr UtcMs kTableEpochMs = -2208988800000.0;
inline constexpr int kTableSamples = 73050;
// 2100-01-01T00:00:00Z, the instant of the last sample.
inline constexpr UtcMs kTableEndMs = kTableEpochMs + (kTableSamples - 1) * kDayMs;

// One body's samples as integer ten-thousandths of a degree.
struct BodySeries {
    const std::int32_t* lon = nullptr;
    const std::int32_t* lat = nullptr;
    int n = 0;
    double stepDays = 1.0;
};

struct TableSample {
    double lon;  // degrees [0, 360)
    double lat;  // degrees
};

// Uniform Catmull-Rom spline through p1 (u = 0) and p2 (u = 1).
double catmullRom(double p0, double p1, double p2, double p3, double u);

// Interpolated position at the instant; nullopt outside [sample 0, sample
// n-1] and strictly inside the first or the last interval, where the four
// samples the spline needs are not all in the table (callers ask the
// library there). Four samples around the instant (clamped only on a sample
// itself, where they do not matter), the
// three neighbours' longitudes unwrapped against the second so a crossing
// of 0 deg interpolates continuously; the result is folded into [0, 360).
// Latitude is interpolated without unwrapping.
std::optional<TableSample> tableLookup(const BodySeries& series, UtcMs t);

// Series of the first table by key ("Sun", "Mercury" ... "Pluto") and of the
// second ("Chiron", "Ceres", "Pallas", "Juno", "Vesta"); nullptr for any
// other key (the Moon included).
const BodySeries* planetSeries(std::string_view key);
const BodySeries* asteroidSeries(std::string_view key);

// The instants at which the library's retrograde test
//   wrap180(tropicalLongitude(body, t + 12 h) - tropicalLongitude(body, t - 12 h)) < 0
// changes value, for t in [kTableEpochMs, kTableEndMs]. Found at build time
// with Swiss Ephemeris (the library itself, not the tables; see
// tools/ephemeris_tables): every change is located to the whole UTC
// millisecond, `at[i]` being the first whole millisecond with the new value.
// Sorted ascending; Mercury has about 1260 of them, the others 190-400.
struct RetroCrossings {
    const std::int64_t* at = nullptr;  // UTC milliseconds since 1970-01-01
    int count = 0;
    bool retroAtStart = false;  // the test's value at kTableEpochMs
};

// Crossings of Mercury ... Pluto; nullptr for the Sun, the Moon and Earth.
const RetroCrossings* retroCrossings(Body body);

// The library's retrograde test at t from the crossing table: the value at
// the start flipped once per crossing at or before t (binary search; no
// library call, no allocation). Equal to the library's answer except within
// 1 ms of a crossing, where rounding in the library's own arithmetic decides;
// at a crossing's recorded millisecond and the one before it, exactly the
// library's. nullopt outside
// [kTableEpochMs, kTableEndMs] (and for a NaN instant) and for bodies without
// a table (the Sun and the Moon never retrograde; Earth has no geocentric
// position): the caller asks the library there.
std::optional<bool> tableRetrograde(Body body, UtcMs t);

}  // namespace sl::engine
