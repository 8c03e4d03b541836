#pragma once
// The one adapter to the planetary-position library (Swiss Ephemeris, Debian
// libswe with the swe-standard-data files). Every position here comes from the
// library, never from the built-in daily tables.
//
// Frame of every geocentric position: apparent (light time, annual
// aberration, gravitational deflection), geocentric, true ecliptic and equinox
// of date (nutation included), degrees. Instants are UTC milliseconds; the
// library applies Delta T itself (swe_calc_ut).
//
// Threads: Debian's libswe keeps its state per thread. Every function below
// points the calling thread's context at the data directory before its first
// calculation, so callers on any thread need do nothing.
//
// Failure: initEphemeris() reports missing data files once at start. After
// that, a calculation that the data files cannot serve (an instant outside
// 5400 BC .. 5400 AD, or files removed while running) throws EphemerisError;
// the library's lower-precision Moshier fallback is never used silently.
#include <expected>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/body.hpp"
#include "engine/instant.hpp"

namespace sl::engine {

struct EphemerisError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Directory of the Swiss Ephemeris data files. Chosen once: the override
// passed to initEphemeris, else $STARLEDGER_EPHE_PATH, else $SE_EPHE_PATH,
// else the Debian directory /usr/share/libswe/ephe.
std::string ephemerisPath();

// Sets the data directory (optional override) and checks that the planetary,
// lunar and asteroid files are found and used for 1900..2100. Call once at
// start, before other threads compute positions. Error text names the
// directory and what is missing.
std::expected<void, std::string> initEphemeris(std::optional<std::string> pathOverride = std::nullopt);

struct EclipticPosition {
    double lon;  // degrees [0, 360)
    double lat;  // degrees
};

// Apparent geocentric ecliptic longitude of date, [0, 360). Sun ... Pluto;
// Earth is rejected (std::invalid_argument).
double tropicalLongitude(Body body, UtcMs t);

// Apparent geocentric ecliptic longitude and latitude of date.
EclipticPosition eclipticPosition(Body body, UtcMs t);

// Heliocentric geometric ecliptic longitude of date (true equinox), [0, 360),
// for Mercury ... Pluto and Earth; the Sun and Moon are rejected.
double heliocentricLongitude(Body body, UtcMs t);

// Asteroids in the library's main-belt file (seas_*.se1).
enum class Asteroid { Chiron, Ceres, Pallas, Juno, Vesta };
EclipticPosition asteroidPosition(Asteroid a, UtcMs t);

// Points of the lunar orbit, as Swiss Ephemeris computes them (swe_calc_ut
// with SE_MEAN_NODE, SE_TRUE_NODE, SE_MEAN_APOG and the default flags): the
// mean and the osculating ("true") ascending node, and the mean apogee (Black
// Moon Lilith) projected from the lunar orbit onto the ecliptic. Longitude of
// the true ecliptic and equinox of date (nutation included), [0, 360).
enum class LunarPoint { MeanNode, TrueNode, MeanApogee };
double lunarPointLongitude(LunarPoint point, UtcMs t);

// Apparent geocentric ecliptic longitude of date, [0, 360), of a star in
// the library's catalogue sefstars.txt (swe_fixstar2_ut, default flags), by
// traditional name or "," + Bayer designation (",alLeo"). A name the
// catalogue lacks, or a missing catalogue, throws EphemerisError.
double fixedStarLongitude(std::string_view catalogueName, UtcMs t);

// The Vertex (the western intersection of the prime vertical with the
// ecliptic) and the East Point (equatorial Ascendant: the ecliptic point
// rising on the celestial equator's east point, right ascension RAMC + 90)
// for a sidereal angle, geographic latitude and obliquity, degrees: Swiss
// Ephemeris' swe_houses_armc, ascmc[SE_VERTEX] and ascmc[SE_EQUASC]. Defined
// at every latitude (the equal-house call never falls back).
struct HorizonPoints {
    double vertex;
    double eastPoint;
};
HorizonPoints horizonPoints(double ramc, double latitude, double obliquity);

// Greenwich apparent sidereal time, hours [0, 24): Swiss Ephemeris'
// swe_sidtime, bit for bit, but cheaper right after a position at the same
// instant (the nutation is shared). NaN for a non-finite instant.
double greenwichSiderealHours(UtcMs t);

// Nutation in longitude and true obliquity of date, degrees.
struct Nutation {
    double dpsi;
    double trueObliquity;
    double meanObliquity;
};
Nutation nutation(UtcMs t);

// Earth's barycentric velocity, equatorial J2000 (ICRF) frame, AU per day;
// for annual aberration of star positions.
struct Vec3 {
    double x, y, z;
};
Vec3 earthVelocityJ2000(UtcMs t);

}  // namespace sl::engine
