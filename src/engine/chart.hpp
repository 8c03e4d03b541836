#pragma once
// The chart record every consumer reads, and the natal chart assembly.
#include <string>
#include <string_view>
#include <vector>

#include "engine/chart_point.hpp"
#include "engine/houses.hpp"
#include "engine/instant.hpp"

namespace sl::engine {

// An immutable value: derived charts are new records built from copies.
struct Chart {
    std::string birthUtc;   // ISO UTC with milliseconds; empty for a composite chart
    double latitude = 0;    // degrees north; 0 for charts without a place
    double longitude = 0;   // degrees east
    ChartAngles angles;
    std::vector<ChartPoint> planets;  // the ten bodies in body order (nine for heliocentric)
    std::string houseSystem;          // effective system ("whole-sign" after a fallback)
    Cusps cusps{};                    // house 1 first
    // false for a chart without a horizon (heliocentric): its angles and
    // cusps are placeholders that nothing draws or lists.
    bool houses = true;
};

// Natal (and relocated, return) chart: angles at the place, bodyPositions at
// the instant, cusps in the requested system (a fallback is reported in
// houseSystem). A non-finite instant throws std::invalid_argument.
Chart computeChart(UtcMs t, double latitude, double longitude,
                   std::string_view system = kDefaultHouseSystem);

}  // namespace sl::engine
