#pragma once
// Chiron and the four major asteroids, from the second built-in daily table
// (so only between 1900-01-01T00:00Z and 2100-01-01T00:00Z).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/instant.hpp"

namespace sl::engine {

struct AsteroidDef {
    std::string_view key;
    std::string_view glyph;  // without U+FE0E
};

inline constexpr std::array<AsteroidDef, 5> kAsteroids{{
    {"Chiron", "\u26B7"}, {"Ceres", "\u26B3"}, {"Pallas", "\u26B4"}, {"Juno", "\u26B5"}, {"Vesta", "\u26B6"},
}};

struct AsteroidPoint {
    std::string key;
    std::string glyph;
    double lon = 0;  // apparent ecliptic longitude of date, degrees [0, 360)
    int sign = 0;
    double degInSign = 0;
    bool retro = false;  // the position 12 h later is behind the one 12 h earlier
};

// In list order, for instants in the table's span [1900-01-01T00:00Z,
// 2100-01-01T00:00Z] (outside it the list is empty). From the table, and from
// the library (swe_calc_ut, default flags) where the table's spline would
// need samples beyond its ends.
std::vector<AsteroidPoint> asteroidPositions(UtcMs t);

}  // namespace sl::engine
