#pragma once
// Chart points and analyses beside the wheel: lunar nodes, Black Moon
// Lilith, sect, Part of Fortune, essential dignities, element/modality/
// polarity balance, chart shape and planetary midpoints. Longitudes are
// degrees of the ecliptic of date in [0, 360).
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chart_point.hpp"
#include "engine/instant.hpp"

namespace sl::engine {

// Mean ascending lunar node, ecliptic and equinox of date (nutation
// included): Swiss Ephemeris' SE_MEAN_NODE. The South Node is the opposite
// point.
double meanNode(UtcMs t);

// The osculating ("true") ascending node: SE_TRUE_NODE.
double trueNode(UtcMs t);

// Black Moon Lilith, the mean lunar apogee as astrologers use it: Swiss
// Ephemeris' SE_MEAN_APOG, the apogee of the mean lunar orbit projected onto
// the ecliptic. (The bare mean perigee + 180 of Meeus 47.7 stays in the plane
// of the lunar orbit and is 4-7' off in longitude.)
double blackMoonLilith(UtcMs t);

struct Sect {
    bool diurnal = false;
    std::string_view sectLight;  // "Sun" or "Moon"
};

// Day chart when the Sun lies on the MC's side of the Ascendant-Descendant
// axis; a Sun exactly on the Ascendant counts as below (night).
Sect sectOf(double sun, double ascendant, double mc);

// Day: ASC + Moon - Sun; night: ASC + Sun - Moon.
double partOfFortune(double ascendant, double sun, double moon, bool diurnal);

// "domicile", "exaltation", "detriment", "fall" (first match in that order),
// or nullopt; keys outside Sun ... Pluto have none.
std::optional<std::string_view> dignityOf(std::string_view bodyKey, int sign);

struct Balance {
    std::array<int, 4> elements{};    // Fire, Earth, Air, Water
    std::array<int, 3> modalities{};  // Cardinal, Fixed, Mutable
    std::array<int, 2> polarities{};  // Positive, Negative
};
Balance balanceOf(std::span<const ChartPoint> points);

struct ChartShape {
    std::string kind;                   // "bundle", "bowl", "bucket", "seesaw", "locomotive", "splash", "splay"
    std::optional<std::string> handle;  // body key, bucket only
};
// Jones shapes from the gaps between the points (the chart's planets only).
ChartShape chartShape(std::span<const ChartPoint> points);

// Midpoint of the shorter arc; for points exactly opposite it is a + 90.
double midpointOf(double a, double b);

struct Midpoint {
    std::string aKey, bKey, aGlyph, bGlyph;
    double longitude = 0;
    int sign = 0;
    double degInSign = 0;
};
// Every pair i < j of the points, sorted by longitude ascending.
std::vector<Midpoint> midpointList(std::span<const ChartPoint> points);

}  // namespace sl::engine
