#include "engine/chart_point.hpp"

#include <cmath>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"
#include "engine/ephemeris_tables.hpp"

namespace sl::engine {
namespace {

constexpr double kHalfDayMs = 43200000.0;

// Largest difference between a table lookup and the library longitude found
// by the engine tests over 1900-2100 is well below 0.005 deg (Mercury at
// perihelion, between samples; 4-decimal rounding adds 0.00005). Two lookups
// therefore decide the sign of lon(t+12h) - lon(t-12h) safely when it exceeds
// this margin; closer to a station the library decides.
constexpr double kTableSignMargin = 0.05;

int8_t tableMotionSign(const BodySeries& s, UtcMs t) {
    const auto before = tableLookup(s, t - kHalfDayMs);
    const auto after = tableLookup(s, t + kHalfDayMs);
    if (!before || !after) return 0;
    const double d = wrap180(after->lon - before->lon);
    if (d > kTableSignMargin) return 1;
    if (d < -kTableSignMargin) return -1;
    return 0;
}

}  // namespace

ChartPoint makePoint(std::string_view key, std::string_view glyph, double longitude) {
    ChartPoint p;
    p.key.assign(key);
    p.glyph.assign(glyph);
    p.longitude = norm360(longitude);
    p.sign = signIndex(p.longitude);
    p.degInSign = std::fmod(p.longitude, 30.0);
    p.retro = false;
    return p;
}

bool libraryRetrograde(Body body, UtcMs t) {
    return wrap180(tropicalLongitude(body, t + kHalfDayMs) - tropicalLongitude(body, t - kHalfDayMs)) <
           0.0;
}

BodyPositions bodyPositions(UtcMs t) {
    BodyPositions out;
    for (std::size_t i = 0; i < kBodies.size(); ++i) {
        const BodyDef& def = kBodies[i];
        ChartPoint& p = out[i];
        p.key.assign(def.key);
        p.glyph.assign(def.glyph);
        const BodySeries* series = def.body == Body::Moon ? nullptr : planetSeries(def.key);
        std::optional<TableSample> sample;
        if (series != nullptr) sample = tableLookup(*series, t);
        const double lon = sample ? sample->lon : tropicalLongitude(def.body, t);
        p.longitude = norm360(lon);
        p.sign = signIndex(p.longitude);
        p.degInSign = std::fmod(p.longitude, 30.0);
        if (def.body == Body::Sun || def.body == Body::Moon) {
            p.retro = false;
        } else {
            const int8_t s = series != nullptr ? tableMotionSign(*series, t) : 0;
            p.retro = s != 0 ? s < 0 : libraryRetrograde(def.body, t);
        }
    }
    return out;
}

}  // namespace sl::engine
