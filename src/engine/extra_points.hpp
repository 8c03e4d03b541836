#pragma once
// Optional points plotted on the wheel's inner ring: Part of Fortune, the
// mean lunar nodes, Black Moon Lilith and the asteroids.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chart.hpp"

namespace sl::engine {

struct ExtraPoint {
    std::string key;    // a kExtraPoints key ("fortune", "northNode", …) or an asteroid key
    std::string glyph;  // without U+FE0E
    double longitude = 0;
    std::optional<bool> retro;  // asteroids only
};

struct ExtraPointDef {
    std::string_view key;
    std::string_view glyph;
    std::string_view label;    // English label
    std::string_view textKey;  // its label in the language tables
};

// The nodes are the mean nodes; the true (osculating) node is a point of its
// own beside them. Vertex, Anti-Vertex and East Point come from the chart's
// RAMC, latitude and obliquity.
inline constexpr std::array<ExtraPointDef, 8> kExtraPoints{{
    {"fortune", "\u2297", "Part of Fortune", "pointFortune"},
    {"northNode", "\u260A", "North Node", "pointNorthNode"},
    {"southNode", "\u260B", "South Node", "pointSouthNode"},
    {"lilith", "\u26B8", "Black Moon Lilith", "pointLilith"},
    {"trueNode", "\u260A", "True Node", "pointTrueNode"},
    {"vertex", "Vx", "Vertex", "pointVertex"},
    {"antiVertex", "AVx", "Anti-Vertex", "pointAntiVertex"},
    {"eastPoint", "EP", "East Point", "pointEastPoint"},
}};

// The wheel extras of a chart view: the kExtraPoints in their order (only
// when the chart has both a Sun and a Moon), then each asteroid
// (longitude = 30 * sign + degInSign, with its retro flag). Empty when the
// view shows synastry or a special frame (draconic, heliocentric, harmonic),
// or when birthUtc is empty or not a timestamp.
std::vector<ExtraPoint> wheelExtras(const Chart& chart, bool synastryOrSpecialFrame);

}  // namespace sl::engine
