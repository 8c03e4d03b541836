#include "engine/chart.hpp"

#include <iterator>

#include "engine/time.hpp"

namespace sl::engine {

Chart computeChart(UtcMs t, double latitude, double longitude, std::string_view system) {
    Chart c;
    c.birthUtc = isoUtc(t);
    c.latitude = latitude;
    c.longitude = longitude;
    // Positions first: the Moon's library call leaves the instant's nutation
    // in the library's cache, which the sidereal time of the angles reuses.
    BodyPositions bodies = bodyPositions(t);
    c.planets.assign(std::make_move_iterator(bodies.begin()), std::make_move_iterator(bodies.end()));
    c.angles = chartAngles(t, latitude, longitude);
    HouseResult h = houseCusps(c.angles, latitude, system);
    c.houseSystem = std::move(h.system);
    c.cusps = h.cusps;
    return c;
}

}  // namespace sl::engine
