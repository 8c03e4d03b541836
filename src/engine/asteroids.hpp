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
    bool retro = false;  // both table lookups at t +/- 12 h succeed and the later is behind
};

// In list order; an asteroid the table cannot serve at the instant is left
// out (so outside 1900-2100 the list is empty).
std::vector<AsteroidPoint> asteroidPositions(UtcMs t);

}  // namespace sl::engine
