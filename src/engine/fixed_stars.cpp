#include "engine/fixed_stars.hpp"

#include <algorithm>
#include <cmath>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"

namespace sl::engine {

const std::array<FixedStarDef, 30> kFixedStars{{
    {"Algol", ",bePer", 47.0422, 40.9556, 2.1},          {"Alcyone", ",etTau", 56.8711, 24.1051, 2.9},
    {"Hamal", ",alAri", 31.7934, 23.4624, 2},            {"Aldebaran", ",alTau", 68.9802, 16.5093, 0.9},
    {"Rigel", ",beOri", 78.6345, -8.2017, 0.1},          {"Capella", ",alAur", 79.1723, 45.998, 0.1},
    {"Bellatrix", ",gaOri", 81.2828, 6.3497, 1.6},       {"Betelgeuse", ",alOri", 88.7929, 7.4071, 0.5},
    {"Sirius", ",alCMa", 101.2872, -16.7161, -1.5},      {"Castor", ",alGem", 113.6495, 31.8883, 1.6},
    {"Pollux", ",beGem", 116.3289, 28.0262, 1.1},        {"Procyon", ",alCMi", 114.8255, 5.225, 0.4},
    {"Alphard", ",alHya", 141.8968, -8.6586, 2},         {"Regulus", ",alLeo", 152.0929, 11.9672, 1.4},
    {"Denebola", ",beLeo", 177.2649, 14.572, 2.1},       {"Vindemiatrix", ",epVir", 195.5443, 10.9591, 2.8},
    {"Algorab", ",deCrv", 187.4661, -16.5157, 2.9},      {"Spica", ",alVir", 201.2983, -11.1613, 1},
    {"Arcturus", ",alBoo", 213.9154, 19.1824, 0},        {"Zubenelgenubi", ",al-2Lib", 222.7196, -16.0418, 2.8},
    {"Zubeneschamali", ",beLib", 229.2517, -9.3829, 2.6}, {"Antares", ",alSco", 247.3519, -26.432, 1.1},
    {"Vega", ",alLyr", 279.2347, 38.7837, 0},            {"Altair", ",alAql", 297.6958, 8.8683, 0.8},
    {"Deneb", ",alCyg", 310.358, 45.2803, 1.3},          {"Deneb Algedi", ",deCap", 326.7603, -16.1273, 2.9},
    {"Fomalhaut", ",alPsA", 344.4127, -29.6222, 1.2},    {"Markab", ",alPeg", 346.1902, 15.2053, 2.5},
    {"Scheat", ",bePeg", 345.9436, 28.0828, 2.4},        {"Achernar", ",alEri", 24.4285, -57.2367, 0.5},
}};

std::vector<FixedStar> fixedStarPositions(UtcMs t) {
    std::vector<FixedStar> out;
    out.reserve(kFixedStars.size());
    for (const FixedStarDef& s : kFixedStars) {
        const double lon = fixedStarLongitude(s.catalogue, t);
        out.push_back({std::string(s.name), lon, static_cast<int>(std::floor(lon / 30.0)) % 12,
                       std::fmod(lon, 30.0), s.mag});
    }
    return out;
}

std::vector<FixedStarContact> fixedStarContacts(std::span<const ChartPoint> bodies, const ChartAngles& angles,
                                                std::span<const FixedStar> stars, double orb) {
    std::vector<FixedStarContact> out;
    auto scan = [&](std::string_view key, std::string_view glyph, double lon) {
        for (const FixedStar& s : stars) {
            const double d = std::abs(wrap180(lon - s.lon));
            if (d <= orb) out.push_back({std::string(key), std::string(glyph), s.name, d});
        }
    };
    for (const ChartPoint& p : bodies) scan(p.key, p.glyph, p.longitude);
    scan("ASC", "Asc", angles.ascendant);
    scan("MC", "MC", angles.mc);
    std::stable_sort(out.begin(), out.end(),
                     [](const FixedStarContact& a, const FixedStarContact& b) { return a.orb < b.orb; });
    return out;
}

}  // namespace sl::engine
