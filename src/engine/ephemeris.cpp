#include "engine/ephemeris.hpp"

#include <swephexp.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>

#include "engine/angles.hpp"
#include "engine/time.hpp"

#ifndef SL_SWE_DEFAULT_EPHE_DIR
#define SL_SWE_DEFAULT_EPHE_DIR "/usr/share/libswe/ephe"
#endif

namespace sl::engine {
namespace {

std::mutex g_pathMutex;
std::string g_path;  // guarded by g_pathMutex
std::atomic<int> g_pathGeneration{0};

// This thread's library context: pointed at the data directory before its
// first calculation, and closed when the thread ends so the data files it
// opened do not stay open (a worker thread per scan would leak them).
struct ThreadContext {
    int generation = -1;
    ~ThreadContext() {
        if (generation >= 0) swe_close();
    }
};
thread_local ThreadContext t_context;

std::string defaultPath() {
    for (const char* var : {"STARLEDGER_EPHE_PATH", "SE_EPHE_PATH"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != '\0') return v;
    }
    return SL_SWE_DEFAULT_EPHE_DIR;
}

// Points this thread's library context at the data directory, once per thread
// and again after initEphemeris changed the directory.
void ensureThreadReady() {
    const int gen = g_pathGeneration.load(std::memory_order_acquire);
    if (t_context.generation == gen) return;
    std::string path = ephemerisPath();
    swe_set_ephe_path(path.c_str());
    t_context.generation = gen;
}

int32 sweBody(Body b) {
    switch (b) {
        case Body::Sun: return SE_SUN;
        case Body::Moon: return SE_MOON;
        case Body::Mercury: return SE_MERCURY;
        case Body::Venus: return SE_VENUS;
        case Body::Mars: return SE_MARS;
        case Body::Jupiter: return SE_JUPITER;
        case Body::Saturn: return SE_SATURN;
        case Body::Uranus: return SE_URANUS;
        case Body::Neptune: return SE_NEPTUNE;
        case Body::Pluto: return SE_PLUTO;
        case Body::Earth: return SE_EARTH;
    }
    throw std::invalid_argument("unknown body");
}

int32 sweAsteroid(Asteroid a) {
    switch (a) {
        case Asteroid::Chiron: return SE_CHIRON;
        case Asteroid::Ceres: return SE_CERES;
        case Asteroid::Pallas: return SE_PALLAS;
        case Asteroid::Juno: return SE_JUNO;
        case Asteroid::Vesta: return SE_VESTA;
    }
    throw std::invalid_argument("unknown asteroid");
}

// One library call; anything but a Swiss-Ephemeris-file result is an error.
void calc(int32 ipl, UtcMs t, int32 extraFlags, double out[6]) {
    if (!std::isfinite(t)) throw std::invalid_argument("ephemeris: instant is not a finite number");
    ensureThreadReady();
    char serr[AS_MAXCH] = {0};
    const int32 flags = SEFLG_SWIEPH | extraFlags;
    const int32 ret = swe_calc_ut(julianDayUt(t), ipl, flags, out, serr);
    if (ret < 0) throw EphemerisError(std::string("Swiss Ephemeris: ") + serr);
    if (ipl != SE_ECL_NUT && (ret & SEFLG_SWIEPH) == 0)
        throw EphemerisError(std::string("Swiss Ephemeris data files not usable (") +
                             ephemerisPath() + "): " + serr);
}

}  // namespace

std::string ephemerisPath() {
    std::lock_guard lock(g_pathMutex);
    if (g_path.empty()) g_path = defaultPath();
    return g_path;
}

std::expected<void, std::string> initEphemeris(std::optional<std::string> pathOverride) {
    if (pathOverride && !pathOverride->empty()) {
        std::lock_guard lock(g_pathMutex);
        g_path = *pathOverride;
        g_pathGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    const std::string path = ephemerisPath();
    // One instant near each end of the built-in tables' span and J2000: the
    // planet, moon and asteroid files must all serve them.
    struct Probe {
        int32 ipl;
        const char* what;
    };
    const Probe probes[] = {{SE_SUN, "planetary file sepl_*.se1"},
                            {SE_MOON, "lunar file semo_*.se1"},
                            {SE_PLUTO, "planetary file sepl_*.se1"},
                            {SE_CHIRON, "asteroid file seas_*.se1"},
                            {SE_VESTA, "asteroid file seas_*.se1"}};
    for (double t : {-2208988800000.0, 946728000000.0, 4102444800000.0}) {
        for (const Probe& p : probes) {
            double xx[6];
            try {
                calc(p.ipl, t, 0, xx);
            } catch (const EphemerisError& e) {
                return std::unexpected("Swiss Ephemeris " + std::string(p.what) + " not found in " +
                                       path + " (set STARLEDGER_EPHE_PATH): " + e.what());
            }
        }
    }
    // The star catalogue is read (and indexed) by the library on the first
    // star computed; here only its presence is checked, so that a start
    // that computes no star (the chart command) does not pay for reading it.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path) / "sefstars.txt", ec))
        return std::unexpected("Swiss Ephemeris star catalogue sefstars.txt not found in " + path +
                               " (set STARLEDGER_EPHE_PATH)");
    return {};
}

EclipticPosition eclipticPosition(Body body, UtcMs t) {
    if (body == Body::Earth) throw std::invalid_argument("geocentric Earth has no position");
    double xx[6];
    calc(sweBody(body), t, 0, xx);
    return {norm360(xx[0]), xx[1]};
}

double tropicalLongitude(Body body, UtcMs t) { return eclipticPosition(body, t).lon; }

double heliocentricLongitude(Body body, UtcMs t) {
    if (body == Body::Sun || body == Body::Moon)
        throw std::invalid_argument("heliocentric longitude of the Sun or Moon");
    double xx[6];
    calc(sweBody(body), t, SEFLG_HELCTR | SEFLG_TRUEPOS, xx);
    return norm360(xx[0]);
}

EclipticPosition asteroidPosition(Asteroid a, UtcMs t) {
    double xx[6];
    calc(sweAsteroid(a), t, 0, xx);
    return {norm360(xx[0]), xx[1]};
}

double lunarPointLongitude(LunarPoint point, UtcMs t) {
    const int32 ipl = point == LunarPoint::MeanNode ? SE_MEAN_NODE
                      : point == LunarPoint::TrueNode ? SE_TRUE_NODE
                                                      : SE_MEAN_APOG;
    double xx[6];
    calc(ipl, t, 0, xx);
    return norm360(xx[0]);
}

double fixedStarLongitude(std::string_view catalogueName, UtcMs t) {
    if (!std::isfinite(t)) throw std::invalid_argument("ephemeris: instant is not a finite number");
    ensureThreadReady();
    // The library writes the star's full name back into the buffer.
    char star[2 * SE_MAX_STNAME + 1] = {0};
    if (catalogueName.size() >= SE_MAX_STNAME) throw EphemerisError("fixed star name too long");
    catalogueName.copy(star, catalogueName.size());
    char serr[AS_MAXCH] = {0};
    double xx[6];
    if (swe_fixstar2_ut(star, julianDayUt(t), SEFLG_SWIEPH, xx, serr) < 0)
        throw EphemerisError(std::string("Swiss Ephemeris fixed star: ") + serr);
    return norm360(xx[0]);
}

HorizonPoints horizonPoints(double ramc, double latitude, double obliquity) {
    double cusps[13], ascmc[10];
    swe_houses_armc(ramc, latitude, obliquity, 'E', cusps, ascmc);
    return {norm360(ascmc[SE_VERTEX]), norm360(ascmc[SE_EQUASC])};
}

// swe_sidtime(jd) would recompute Delta T, the nutation series and the
// obliquity on every call. SE_ECL_NUT hands back the same true obliquity and
// nutation in longitude (the identical IAU series at the identical
// ephemeris time) from the library's per-instant cache, which a position
// at the same instant has already filled; swe_sidtime0 then adds the same
// mean sidereal time and equation of the equinoxes. The result is
// swe_sidtime's to the bit (checked in the engine tests).
double greenwichSiderealHours(UtcMs t) {
    if (!std::isfinite(t)) return std::numeric_limits<double>::quiet_NaN();
    double xx[6];
    calc(SE_ECL_NUT, t, 0, xx);
    return swe_sidtime0(julianDayUt(t), xx[0], xx[2]);
}

Nutation nutation(UtcMs t) {
    double xx[6];
    calc(SE_ECL_NUT, t, 0, xx);
    // SE_ECL_NUT: true obliquity, mean obliquity, nutation in longitude, in obliquity.
    return {xx[2], xx[0], xx[1]};
}

Vec3 earthVelocityJ2000(UtcMs t) {
    double xx[6];
    calc(SE_EARTH, t,
         SEFLG_BARYCTR | SEFLG_J2000 | SEFLG_EQUATORIAL | SEFLG_XYZ | SEFLG_SPEED | SEFLG_TRUEPOS |
             SEFLG_NONUT,
         xx);
    return {xx[3], xx[4], xx[5]};
}

}  // namespace sl::engine
