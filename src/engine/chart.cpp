#include "engine/chart.hpp"

#include "engine/time.hpp"

namespace sl::engine {

Chart computeChart(UtcMs t, double latitude, double longitude, std::string_view system) {
    Chart c;
    c.birthUtc = isoUtc(t);
    c.latitude = latitude;
    c.longitude = longitude;
    c.angles = chartAngles(t, latitude, longitude);
    const BodyPositions bodies = bodyPositions(t);
    c.planets.assign(bodies.begin(), bodies.end());
    HouseResult h = houseCusps(c.angles, latitude, system);
    c.houseSystem = std::move(h.system);
    c.cusps = h.cusps;
    return c;
}

}  // namespace sl::engine
