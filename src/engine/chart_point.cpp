#include "engine/chart_point.hpp"

#include <array>
#include <cmath>
#include <stdexcept>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"
#include "engine/ephemeris_tables.hpp"

namespace sl::engine {
namespace {

constexpr double kHalfDayMs = 43200000.0;

// First-table series by body (nullptr for the Moon), looked up once.
const std::array<const BodySeries*, kChartBodyCount>& seriesByBody() {
    static const auto table = [] {
        std::array<const BodySeries*, kChartBodyCount> s{};
        for (std::size_t i = 0; i < kBodies.size(); ++i)
            s[i] = kBodies[i].body == Body::Moon ? nullptr : planetSeries(kBodies[i].key);
        return s;
    }();
    return table;
}

}  // namespace

ChartPoint makePoint(std::string_view key, std::string_view glyph, double longitude) {
    ChartPoint p;
    p.key.assign(key);
    p.glyph.assign(glyph);
    p.longitude = norm360(longitude);
    p.sign = signIndex(p.longitude);
    p.degInSign = degreesInSign(p.longitude);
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
    const auto& seriesOf = seriesByBody();
    for (std::size_t i = 0; i < kBodies.size(); ++i) {
        const BodyDef& def = kBodies[i];
        ChartPoint& p = out[i];
        p.key.assign(def.key);
        p.glyph.assign(def.glyph);
        const BodySeries* series = seriesOf[i];
        std::optional<TableSample> sample;
        if (series != nullptr) sample = tableLookup(*series, t);
        const double lon = sample ? sample->lon : tropicalLongitude(def.body, t);
        p.longitude = norm360(lon);
        p.sign = signIndex(p.longitude);
        p.degInSign = degreesInSign(p.longitude);
        if (def.body == Body::Sun || def.body == Body::Moon) {
            p.retro = false;
        } else {
            const std::optional<bool> fromTable = tableRetrograde(def.body, t);
            p.retro = fromTable ? *fromTable : libraryRetrograde(def.body, t);
        }
    }
    return out;
}

}  // namespace sl::engine
