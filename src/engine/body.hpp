#pragma once
// The chart bodies in the fixed body order (Sun ... Pluto), plus Earth for
// heliocentric charts. The order of the first ten is the order of every chart
// list, grid and search.
#include <array>
#include <string_view>

namespace sl::engine {

enum class Body { Sun, Moon, Mercury, Venus, Mars, Jupiter, Saturn, Uranus, Neptune, Pluto, Earth };

inline constexpr int kChartBodyCount = 10;

struct BodyDef {
    Body body;
    std::string_view key;
    std::string_view glyph;  // one character, UTF-8, without U+FE0E
};

inline constexpr std::array<BodyDef, kChartBodyCount> kBodies{{
    {Body::Sun, "Sun", "\u2609"},         {Body::Moon, "Moon", "\u263D"},
    {Body::Mercury, "Mercury", "\u263F"}, {Body::Venus, "Venus", "\u2640"},
    {Body::Mars, "Mars", "\u2642"},       {Body::Jupiter, "Jupiter", "\u2643"},
    {Body::Saturn, "Saturn", "\u2644"},   {Body::Uranus, "Uranus", "\u2645"},
    {Body::Neptune, "Neptune", "\u2646"}, {Body::Pluto, "Pluto", "\u2647"},
}};

}  // namespace sl::engine
