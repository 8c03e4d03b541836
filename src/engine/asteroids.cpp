#include "engine/asteroids.hpp"

#include <cmath>

#include "engine/angles.hpp"
#include "engine/ephemeris_tables.hpp"

namespace sl::engine {

std::vector<AsteroidPoint> asteroidPositions(UtcMs t) {
    constexpr double kHalfDayMs = 43200000.0;
    std::vector<AsteroidPoint> out;
    for (const AsteroidDef& def : kAsteroids) {
        const BodySeries* s = asteroidSeries(def.key);
        if (s == nullptr) continue;
        const auto at = tableLookup(*s, t);
        if (!at) continue;
        const auto before = tableLookup(*s, t - kHalfDayMs);
        const auto after = tableLookup(*s, t + kHalfDayMs);
        AsteroidPoint p;
        p.key = def.key;
        p.glyph = def.glyph;
        p.lon = at->lon;
        p.sign = static_cast<int>(std::floor(p.lon / 30.0)) % 12;
        p.degInSign = std::fmod(p.lon, 30.0);
        p.retro = before && after && wrap180(after->lon - before->lon) < 0.0;
        out.push_back(std::move(p));
    }
    return out;
}

}  // namespace sl::engine
