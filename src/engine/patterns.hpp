#pragma once
// Multi-body aspect configurations (Grand Cross, T-Square, Yod, Kite ...).
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/aspects.hpp"
#include "engine/chart_point.hpp"

namespace sl::engine {

struct ChartPattern {
    std::string kind;  // "grand-cross", "t-square", ... (kPatternKinds)
    std::vector<std::string> bodies;
    std::optional<std::string> apex;  // t-square, thors-hammer, kite, yod
    std::optional<int> element;       // grand-trine, kite: 0 Fire .. 3 Water, when all three trine members agree
    std::optional<int> sign;          // stellium: 0..11
};

struct PatternKindDef {
    std::string_view kind;
    std::string_view label;  // English label
};

// In ranking order: the result list is sorted by this index.
inline constexpr std::array<PatternKindDef, 10> kPatternKinds{{
    {"grand-cross", "Grand Cross"},
    {"grand-quintile", "Grand Quintile"},
    {"t-square", "T-Square"},
    {"thors-hammer", "Thor's Hammer"},
    {"grand-trine", "Grand Trine"},
    {"kite", "Kite"},
    {"mystic-rectangle", "Mystic Rectangle"},
    {"cradle", "Cradle"},
    {"yod", "Yod"},
    {"stellium", "Stellium"},
}};

// Rank of a kind (0 grand-cross ... 9 stellium); 10 for an unknown kind.
int patternRank(std::string_view kind);

// Exhaustive search over the aspect relation of the points under the
// settings (patterns of disabled aspects are never found), except that a
// Yod's two quincunxes always use a fixed 3 deg orb. Sorted by rank; a kind
// keeps discovery order.
std::vector<ChartPattern> findPatterns(std::span<const ChartPoint> points,
                                       const AspectSettings& settings = defaultAspectSettings());

}  // namespace sl::engine
