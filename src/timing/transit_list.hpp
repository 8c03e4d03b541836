#pragma once
// The transit hit-list of a span: for one natal chart, every transit of the
// chosen transiting bodies to the chosen natal points in the chosen aspects,
// with the instant it enters orb, its exact instants (each pass of a
// retrograde loop; one to three passes grouped as one transit) and the
// instant it leaves orb, and whether it applies or separates at a given
// instant. Sorted by date.
//
// Angles are degrees, geocentric apparent ecliptic of date, tropical zodiac;
// instants are UTC milliseconds since 1970-01-01T00:00:00Z (engine::UtcMs).
//
// Method: each transiting body is sampled once a day (the built-in daily
// tables inside 1900-2100, the library outside) over the span widened by a
// margin that covers a slow body's time in orb; for each natal point and
// aspect angle (A and 360 - A) the wrapped difference
//   d(t) = wrap180(lon(t) - natal - angle)
// is followed from sample to sample. A sign change of d with both samples
// below 40 degrees is an exact pass; a sign change of |d| - orb is an orb
// boundary. Each instant is first halved down within its day on the
// interpolated tables, then polished with one Newton step on the library's
// positions, so the exact instants are Swiss Ephemeris' to well under a
// second (except within hours of a station, where the bisection result is
// kept when Newton would leave its bracket).
#include <optional>
#include <string>
#include <vector>

#include "engine/body.hpp"
#include "engine/instant.hpp"

namespace sl::timing {

// A natal point: a key ("Sun", "Asc", ...) and its longitude.
struct NatalPoint {
    std::string key;
    double longitude = 0;
};

// An aspect to look for, with its orb (degrees, > 0).
struct TransitAspect {
    std::string key;  // "conjunction" ...
    double degrees = 0;  // [0, 180]
    double orb = 1;
};

struct TransitListRequest {
    engine::UtcMs start = 0;
    engine::UtcMs end = 0;  // after start, at most kMaxSpanDays later
    std::vector<engine::Body> bodies;  // Sun, Mercury ... Pluto (no Moon, no Earth)
    std::vector<NatalPoint> natal;
    std::vector<TransitAspect> aspects;
    engine::UtcMs now = 0;  // the instant of "applying" / "separating"
};

// Ten years and the leap days within them.
inline constexpr int kMaxSpanDays = 3653;

enum class TransitPhase { NotInOrb, Applying, Separating };

struct TransitHitEntry {
    engine::Body body;
    std::string natal;    // NatalPoint::key
    double natalLongitude = 0;
    std::string aspect;   // TransitAspect::key
    double angle = 0;     // the aspect angle reached: A or 360 - A (waxing / waning side)
    double orb = 0;
    // Entering and leaving orb around the passes; nullopt when that lies
    // beyond the sampled margin (a slow body with a wide orb).
    std::optional<engine::UtcMs> enter;
    std::vector<engine::UtcMs> exact;  // 1 to 3, ascending
    std::vector<bool> exactRetrograde;  // per pass: the body moving backwards
    std::optional<engine::UtcMs> leave;
    TransitPhase phase = TransitPhase::NotInOrb;  // at request.now
};

// Every transit whose time in orb (enter .. leave) overlaps [start, end],
// sorted by its first date (enter, else its first pass), ties in request
// order (bodies, natal points, aspects). Throws std::invalid_argument for a
// bad request (span, bodies, orbs, angles).
std::vector<TransitHitEntry> transitHitList(const TransitListRequest& request);

}  // namespace sl::timing
