#include "engine/chart_point.hpp"

#include <cmath>
#include <stdexcept>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"
#include "engine/ephemeris_tables.hpp"

namespace sl::engine {
namespace {

constexpr double kHalfDayMs = 43200000.0;

// Away from the first and last day (where the clamped end neighbours make
// the spline coarse) a table lookup stays within 0.002 deg of the library
// over 1900-2100, and the 24-hour difference lon(t + 12 h) - lon(t - 12 h)
// taken from two lookups stays within 0.0016 deg of the library's (checked
// at one random instant of every day for Mercury ... Pluto; the largest
// values come from small kinks in the library's own output). So when the
// table difference exceeds this margin its sign is the library's; closer to
// a station, or near the ends of the span, the library decides.
constexpr double kTableSignMargin = 0.01;

int8_t tableMotionSign(const BodySeries& s, UtcMs t) {
    const double first = (t - kHalfDayMs - kTableEpochMs) / (kDayMs * s.stepDays);
    const double last = (t + kHalfDayMs - kTableEpochMs) / (kDayMs * s.stepDays);
    if (!(first >= 1.0) || !(last < s.n - 2.0)) return 0;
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
    if (!std::isfinite(t)) throw std::invalid_argument("bodyPositions: instant is not a finite number");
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
