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
    std::string key;    // "fortune", "northNode", "southNode", "lilith", or an asteroid key
    std::string glyph;  // without U+FE0E
    double longitude = 0;
    std::optional<bool> retro;  // asteroids only
};

struct ExtraPointDef {
    std::string_view key;
    std::string_view glyph;
    std::string_view label;  // English label
};

inline constexpr std::array<ExtraPointDef, 4> kExtraPoints{{
    {"fortune", "\u2297", "Part of Fortune"},
    {"northNode", "\u260A", "North Node"},
    {"southNode", "\u260B", "South Node"},
    {"lilith", "\u26B8", "Black Moon Lilith"},
}};

// The wheel extras of a chart view: [fortune, northNode, southNode, lilith]
// (only when the chart has both a Sun and a Moon), then each asteroid
// (longitude = 30 * sign + degInSign, with its retro flag). Empty when the
// view shows synastry or a special frame (draconic, heliocentric, harmonic),
// or when birthUtc is empty or not a timestamp.
std::vector<ExtraPoint> wheelExtras(const Chart& chart, bool synastryOrSpecialFrame);

}  // namespace sl::engine
