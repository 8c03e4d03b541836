#include "engine/asteroids.hpp"

#include <cmath>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"
#include "engine/ephemeris_tables.hpp"

namespace sl::engine {

std::vector<AsteroidPoint> asteroidPositions(UtcMs t) {
    constexpr double kHalfDayMs = 43200000.0;
    std::vector<AsteroidPoint> out;
    if (!(t >= kTableEpochMs && t <= kTableEndMs)) return out;
    for (std::size_t k = 0; k < kAsteroids.size(); ++k) {
        const AsteroidDef& def = kAsteroids[k];
        const BodySeries* s = asteroidSeries(def.key);
        if (s == nullptr) continue;
        // The table, or the library where the table's spline cannot reach
        // (its first and last day, and the half day beyond either end that
        // the motion test looks at).
        auto lonAt = [&](UtcMs x) {
            const auto sample = tableLookup(*s, x);
            return sample ? sample->lon : asteroidPosition(static_cast<Asteroid>(k), x).lon;
        };
        AsteroidPoint p;
        p.key = def.key;
        p.glyph = def.glyph;
        p.lon = lonAt(t);
        p.sign = static_cast<int>(std::floor(p.lon / 30.0)) % 12;
        p.degInSign = std::fmod(p.lon, 30.0);
        p.retro = wrap180(lonAt(t + kHalfDayMs) - lonAt(t - kHalfDayMs)) < 0.0;
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace sl::engine
