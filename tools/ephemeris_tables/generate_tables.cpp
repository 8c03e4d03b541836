// Build-time generator of the two built-in daily ephemeris tables and of the
// retrograde crossing table.
//
// Daily tables: for every day 1900-01-01 .. 2100-01-01 at 00:00 UT (73050
// samples) it asks Swiss Ephemeris (swe_calc_ut, default flags: apparent
// geocentric position, true ecliptic and equinox of date) for Sun, Mercury ...
// Pluto and for Chiron, Ceres, Pallas, Juno, Vesta, rounds longitude and
// latitude to four decimals and writes them as int32 ten-thousandths of a
// degree.
//
// Crossing table: the engine's retrograde test is the sign of
//   g(t) = wrap180(L(t + 12 h) - L(t - 12 h)),   retro = g(t) < 0,
// with L the library longitude exactly as the engine's tropicalLongitude
// computes it (same flags, same UTC-milliseconds-to-Julian-day conversion,
// same norm360/wrap180). For Mercury ... Pluto and every t in
// [1900-01-01T00:00Z, 2100-01-01T00:00Z] this tool records the flag at the
// start and every instant where it changes, so the engine needs no library
// call for it inside the span. How the changes are found:
//   1. Coarse: g at every noon comes for free from the daily samples
//      (L(noon + 12 h) - L(noon - 12 h) = next midnight - this midnight), plus
//      g at the two span ends.
//   2. Candidate intervals: between two coarse nodes the flag can change only
//      if it differs at the ends, or if both |g| values are within the
//      largest change of g over a day nearby (doubled: the three adjacent
//      daily differences bound the slope of g, which varies over weeks, not
//      hours). Only then can g reach zero inside. The two half-day intervals
//      at the span ends are always candidates.
//   3. Fine: each run of candidate intervals is sampled with the library on a
//      1-hour grid (longitudes shared between samples 24 h apart).
//      At its crossings g moves through zero at no less than 3.3e-4 deg/day
//      per day (Pluto; Neptune 5.2e-4, Uranus 7.9e-4, Saturn 1.6e-3, Jupiter
//      3.0e-3, Mars 1.2e-2, Venus 3.8e-2, Mercury 7.4e-2 over 1900-2100, as
//      this tool prints), while the short-period wiggles in g - the
//      fortnightly nutation term (0.2" in longitude) and, for the near
//      planets, the Earth's monthly motion about the Earth-Moon barycentre -
//      bend it by about 1e-5 deg/day per day at Pluto's distance and 3e-4 at
//      Venus' closest stations, each well below that body's own slope. So g
//      is monotonic through each crossing and two crossings within one hour
//      do not occur; each is bracketed by two adjacent samples. A crossing
//      flatter than kMinSlope fails the build rather than risk a missed pair.
//   4. Refinement: regula falsi (Illinois variant, with a bisection step every
//      fourth iteration) on whole UTC milliseconds until the bracket is 1 ms
//      wide; the recorded instant is the first whole millisecond with the new
//      flag.
//
// File layout (little-endian):
//   "SLEPH002", int32 bodies (14), int32 samples (73050),
//   per body: lon[samples], lat[samples]                 (int32)
//   "SLRETRO1", int32 bodies (8, Mercury ... Pluto), int32 0,
//   per body: int32 retroAtStart (0/1), int32 count, int64 crossing[count]
//            (UTC milliseconds since 1970-01-01, ascending)
// A result that did not come from the Swiss Ephemeris files (the library's
// Moshier fallback) fails the build.
//
// Usage: ephemeris_tables_gen <ephemeris dir> <output file>
#include <swephexp.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/angles.hpp"
#include "engine/instant.hpp"

namespace {

using sl::engine::norm360;
using sl::engine::wrap180;

constexpr int kSamples = 73050;
constexpr double kJdEpoch = 2415020.5;       // 1900-01-01T00:00:00 UT
constexpr double kEpochMs = -2208988800000.0;  // the same instant, UTC ms
constexpr double kEndMs = kEpochMs + (kSamples - 1) * sl::engine::kDayMs;
constexpr double kHalfDayMs = 43200000.0;
constexpr double kFineStepMs = sl::engine::kHourMs;
constexpr int kHalfDaySteps = 12;  // fine steps in 12 h
constexpr double kMinSlope = 1e-4;  // deg/day per day, see step 3 above

struct Entry {
    int ipl;
    const char* name;
};
constexpr Entry kBodies[] = {
    {SE_SUN, "Sun"},         {SE_MERCURY, "Mercury"}, {SE_VENUS, "Venus"},
    {SE_MARS, "Mars"},       {SE_JUPITER, "Jupiter"}, {SE_SATURN, "Saturn"},
    {SE_URANUS, "Uranus"},   {SE_NEPTUNE, "Neptune"}, {SE_PLUTO, "Pluto"},
    {SE_CHIRON, "Chiron"},   {SE_CERES, "Ceres"},     {SE_PALLAS, "Pallas"},
    {SE_JUNO, "Juno"},       {SE_VESTA, "Vesta"},
};
constexpr int kBodyCount = sizeof kBodies / sizeof kBodies[0];
constexpr int kFirstRetroBody = 1;  // Mercury
constexpr int kLastRetroBody = 8;   // Pluto
constexpr int kRetroBodyCount = kLastRetroBody - kFirstRetroBody + 1;

const char* g_epheDir = "";
long g_fineCalls = 0;

std::int32_t fixed4(double deg, bool isLongitude) {
    auto v = static_cast<std::int32_t>(std::llround(deg * 10000.0));
    if (isLongitude && v >= 3600000) v -= 3600000;
    if (isLongitude && v < 0) v += 3600000;
    return v;
}

[[noreturn]] void failCalc(const char* name, double jd, const char* serr) {
    std::fprintf(stderr, "%s at JD %.6f: Swiss Ephemeris files in %s not usable: %s\n", name, jd,
                 g_epheDir, serr);
    std::exit(1);
}

void calcAtJd(const Entry& e, double jd, double xx[6]) {
    char serr[AS_MAXCH] = {0};
    const int32 ret = swe_calc_ut(jd, e.ipl, SEFLG_SWIEPH, xx, serr);
    if (ret < 0 || (ret & SEFLG_SWIEPH) == 0) failCalc(e.name, jd, serr);
}

// The engine's tropicalLongitude: the same Julian day from UTC milliseconds
// (julianDayUt) and the same fold, so the values agree to the bit.
double libraryLongitude(const Entry& e, double tMs) {
    double xx[6];
    calcAtJd(e, tMs / sl::engine::kDayMs + 2440587.5, xx);
    ++g_fineCalls;
    return norm360(xx[0]);
}

// The engine's retrograde test quantity at t (whole milliseconds).
double motion(const Entry& e, double tMs) {
    return wrap180(libraryLongitude(e, tMs + kHalfDayMs) - libraryLongitude(e, tMs - kHalfDayMs));
}

bool retro(double g) { return g < 0.0; }

// First whole millisecond in (lo, hi] whose flag is that of hi; flags at lo
// and hi differ.
std::int64_t refineCrossing(const Entry& e, std::int64_t lo, double glo, std::int64_t hi, double ghi) {
    const bool loRetro = retro(glo);
    int side = 0;
    for (int iter = 0; hi - lo > 1; ++iter) {
        std::int64_t m;
        if (iter % 4 == 3 || glo == ghi) {
            m = lo + (hi - lo) / 2;
        } else {
            const double x = static_cast<double>(lo) +
                             static_cast<double>(hi - lo) * (glo / (glo - ghi));
            m = std::llround(x);
        }
        if (m <= lo) m = lo + 1;
        if (m >= hi) m = hi - 1;
        const double gm = motion(e, static_cast<double>(m));
        if (retro(gm) == loRetro) {
            lo = m;
            glo = gm;
            if (side == -1) ghi /= 2;  // Illinois: the stale end pulls less
            side = -1;
        } else {
            hi = m;
            ghi = gm;
            if (side == +1) glo /= 2;
            side = +1;
        }
        if (iter > 200) throw std::runtime_error("crossing refinement does not converge");
    }
    return hi;
}

struct Crossings {
    bool retroAtStart = false;
    std::vector<std::int64_t> at;
    double minSlope = 1e9;  // smallest |dg/dt| at a crossing, degrees per day per day
};

// dayLon[k]: the library longitude (norm360) at midnight k of the span.
Crossings findCrossings(const Entry& e, const std::vector<double>& dayLon) {
    // Coarse nodes: the span start, every noon, the span end.
    const int nodes = kSamples + 1;
    std::vector<double> t(nodes), g(nodes);
    t[0] = kEpochMs;
    g[0] = motion(e, kEpochMs);
    for (int k = 0; k + 1 < kSamples; ++k) {
        t[k + 1] = kEpochMs + k * sl::engine::kDayMs + kHalfDayMs;
        g[k + 1] = wrap180(dayLon[k + 1] - dayLon[k]);
    }
    t[nodes - 1] = kEndMs;
    g[nodes - 1] = motion(e, kEndMs);

    // Candidate intervals [t[i], t[i + 1]].
    const int intervals = nodes - 1;
    std::vector<char> candidate(intervals, 0);
    candidate[0] = candidate[intervals - 1] = 1;
    for (int i = 1; i + 1 < intervals; ++i) {
        double slope = 0;  // largest daily change of g around the interval
        for (int j = i - 1; j <= i + 1; ++j)
            if (j >= 1 && j + 1 < intervals) slope = std::fmax(slope, std::fabs(g[j + 1] - g[j]));
        const double bound = 2.0 * slope;
        candidate[i] = retro(g[i]) != retro(g[i + 1]) ||
                       (std::fabs(g[i]) <= bound && std::fabs(g[i + 1]) <= bound);
    }

    Crossings out;
    out.retroAtStart = retro(g[0]);
    bool state = out.retroAtStart;
    std::vector<double> lon;
    for (int i = 0; i < intervals;) {
        if (!candidate[i]) {
            ++i;
            continue;
        }
        int j = i;
        while (j < intervals && candidate[j]) ++j;
        // Window [t[i], t[j]] on the fine grid; longitudes from 12 h before
        // its start to 12 h after its end.
        const double from = t[i];
        const int steps = static_cast<int>(std::llround((t[j] - from) / kFineStepMs));
        lon.resize(static_cast<std::size_t>(steps) + 1 + 2 * kHalfDaySteps);
        for (std::size_t s = 0; s < lon.size(); ++s)
            lon[s] = libraryLongitude(e, from - kHalfDayMs + static_cast<double>(s) * kFineStepMs);
        double prevT = from;
        double prevG = wrap180(lon[2 * kHalfDaySteps] - lon[0]);
        if (retro(prevG) != state)
            throw std::runtime_error(std::string(e.name) + ": flag changed between windows");
        for (int s = 1; s <= steps; ++s) {
            const double ts = from + s * kFineStepMs;
            const double gs = wrap180(lon[static_cast<std::size_t>(s) + 2 * kHalfDaySteps] - lon[s]);
            if (retro(gs) != state) {
                out.minSlope = std::fmin(out.minSlope, std::fabs(gs - prevG) * 24.0);
                out.at.push_back(refineCrossing(e, static_cast<std::int64_t>(prevT), prevG,
                                                static_cast<std::int64_t>(ts), gs));
                state = retro(gs);
            }
            prevT = ts;
            prevG = gs;
        }
        i = j;
    }
    if (out.minSlope < kMinSlope)
        throw std::runtime_error(std::string(e.name) + ": a station too flat to bracket safely");
    if (state != retro(g[nodes - 1]))
        throw std::runtime_error(std::string(e.name) + ": flag at the span end disagrees");
    return out;
}

template <class T>
bool put(std::FILE* f, const T* v, std::size_t n) {
    return std::fwrite(v, sizeof(T), n, f) == n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <ephemeris dir> <output file>\n", argv[0]);
        return 2;
    }
    g_epheDir = argv[1];
    swe_set_ephe_path(argv[1]);
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::int32_t> data(static_cast<std::size_t>(kBodyCount) * 2 * kSamples);
    std::vector<Crossings> crossings;
    std::vector<double> dayLon(kSamples);
    try {
        // Body by body, days in order: each body's file segments load once.
        for (int b = 0; b < kBodyCount; ++b) {
            std::int32_t* lon = data.data() + static_cast<std::size_t>(b) * 2 * kSamples;
            std::int32_t* lat = lon + kSamples;
            for (int k = 0; k < kSamples; ++k) {
                double xx[6];
                calcAtJd(kBodies[b], kJdEpoch + k, xx);
                dayLon[k] = norm360(xx[0]);
                lon[k] = fixed4(xx[0], true);
                lat[k] = fixed4(xx[1], false);
            }
            if (b >= kFirstRetroBody && b <= kLastRetroBody)
                crossings.push_back(findCrossings(kBodies[b], dayLon));
        }
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "ephemeris_tables_gen: %s\n", ex.what());
        return 1;
    }

    const std::string tmp = std::string(argv[2]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (f == nullptr) {
        std::perror(tmp.c_str());
        return 1;
    }
    const std::int32_t header[2] = {kBodyCount, kSamples};
    bool ok = put(f, "SLEPH002", 8) && put(f, header, 2) && put(f, data.data(), data.size());
    const std::int32_t retroHeader[2] = {kRetroBodyCount, 0};
    ok = ok && put(f, "SLRETRO1", 8) && put(f, retroHeader, 2);
    for (const Crossings& c : crossings) {
        const std::int32_t head[2] = {c.retroAtStart ? 1 : 0, static_cast<std::int32_t>(c.at.size())};
        ok = ok && put(f, head, 2) && put(f, c.at.data(), c.at.size());
    }
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    swe_close();

    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("ephemeris tables: %d bodies x %d days; retrograde crossings:", kBodyCount, kSamples);
    for (int b = 0; b < kRetroBodyCount; ++b)
        std::printf(" %s %zu (slope >= %.1e deg/day/day)", kBodies[kFirstRetroBody + b].name,
                    crossings[b].at.size(), crossings[b].minSlope);
    std::printf("; %ld extra library calls; %.1f s\n", g_fineCalls, secs);
    return 0;
}
