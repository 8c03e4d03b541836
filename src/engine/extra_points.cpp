#include "engine/extra_points.hpp"

#include "engine/angles.hpp"
#include "engine/asteroids.hpp"
#include "engine/chart_points.hpp"
#include "engine/ephemeris.hpp"
#include "engine/time.hpp"

namespace sl::engine {

std::vector<ExtraPoint> wheelExtras(const Chart& chart, bool synastryOrSpecialFrame) {
    std::vector<ExtraPoint> out;
    if (synastryOrSpecialFrame || chart.birthUtc.empty()) return out;
    const auto t = parseIsoUtc(chart.birthUtc);
    if (!t) return out;
    const ChartPoint* sun = nullptr;
    const ChartPoint* moon = nullptr;
    for (const ChartPoint& p : chart.planets) {
        if (p.key == "Sun") sun = &p;
        if (p.key == "Moon") moon = &p;
    }
    if (sun != nullptr && moon != nullptr) {
        const Sect sect = sectOf(sun->longitude, chart.angles.ascendant, chart.angles.mc);
        const double node = meanNode(*t);
        const HorizonPoints hp = horizonPoints(chart.angles.ramc, chart.latitude, chart.angles.obliquity);
        const double lons[kExtraPoints.size()] = {
            partOfFortune(chart.angles.ascendant, sun->longitude, moon->longitude, sect.diurnal),
            node,
            norm360(node + 180.0),
            blackMoonLilith(*t),
            trueNode(*t),
            hp.vertex,
            norm360(hp.vertex + 180.0),
            hp.eastPoint};
        for (std::size_t i = 0; i < kExtraPoints.size(); ++i)
            out.push_back({std::string(kExtraPoints[i].key), std::string(kExtraPoints[i].glyph), lons[i],
                           std::nullopt});
    }
    for (const AsteroidPoint& a : asteroidPositions(*t))
        out.push_back({a.key, a.glyph, 30.0 * a.sign + a.degInSign, a.retro});
    return out;
}

}  // namespace sl::engine
