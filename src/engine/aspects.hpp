#pragma once
// The ten aspects, the astrologer's per-aspect settings, the matching rule,
// the aspect finder between two point lists and the aspect grid of a chart.
#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chart_point.hpp"

namespace sl::engine {

struct AspectDef {
    double deg;              // exact angle, degrees
    double orb;              // default orb, degrees
    std::string_view color;  // "#RRGGBB"
    std::string_view key;    // "conjunction" ...
    bool major;
    std::string_view symbol;  // one character, without U+FE0E
    std::string_view label;   // English label
};

// Table order matters: matching takes the first row that fits.
inline constexpr std::array<AspectDef, 10> kAspects{{
    {0, 8, "#C99A75", "conjunction", true, "\u260C", "Conjunction"},
    {60, 5, "#4A5C50", "sextile", true, "\u26B9", "Sextile"},
    {90, 6, "#C0573E", "square", true, "\u25A1", "Square"},
    {120, 7, "#4A5C50", "trine", true, "\u25B3", "Trine"},
    {180, 8, "#C0573E", "opposition", true, "\u260D", "Opposition"},
    {30, 2, "#4A5C50", "semisextile", false, "\u26BA", "Semisextile"},
    {45, 2, "#C0573E", "semisquare", false, "\u2220", "Semisquare"},
    {72, 2, "#C99A75", "quintile", false, "Q", "Quintile"},
    {135, 2, "#C0573E", "sesquiquadrate", false, "\u26BC", "Sesquiquadrate"},
    {150, 3, "#5C6460", "quincunx", false, "\u26BB", "Quincunx"},
}};

const AspectDef* aspectByKey(std::string_view key);

struct AspectSettingEntry {
    std::optional<double> orb;  // degrees; absent = the aspect's default orb
    bool enabled = true;
};

// Aspect key -> entry. A key without an entry is enabled with its default orb.
using AspectSettings = std::map<std::string, AspectSettingEntry, std::less<>>;

// Every aspect with its default orb, enabled when major.
AspectSettings defaultAspectSettings();

// Stored entries laid over the defaults: a stored entry replaces the default
// entry of its key; keys missing from the store keep their defaults.
AspectSettings overlayAspectSettings(const AspectSettings& stored);

// Changes one entry: the given fields are merged into the key's entry (a key
// without an entry starts as it counts: enabled, default orb). Unknown aspect keys are ignored
// and return false. Persisting the whole map is the caller's part.
bool mergeAspectEntry(AspectSettings& settings, std::string_view key, std::optional<double> orb,
                      std::optional<bool> enabled);

// Unsigned angular distance in [0, 180].
double separation(double a, double b);

// First usable aspect in table order with |separation - deg| <= orb; nullptr
// when none fits. Only one aspect is ever reported for a pair.
const AspectDef* matchAspect(double a, double b, const AspectSettings& settings);

struct AspectHit {
    std::string a, b;  // point keys: a from the first list, b from the second
    std::string aGlyph, bGlyph;
    std::string aspect;  // aspect key
    std::string symbol;
    std::string color;
    double orb = 0;  // |separation - deg|, degrees
};

// Every pair (listA[i], listB[j]) that forms an aspect, sorted by orb
// ascending; equal orbs keep discovery order (listA outer, listB inner).
std::vector<AspectHit> findAspects(std::span<const ChartPoint> listA, std::span<const ChartPoint> listB,
                                   const AspectSettings& settings);

struct AspectCell {
    std::string aspect;
    std::string symbol;
    std::string color;
    double orb = 0;
};

// Lower-triangular grid: grid[i][j] for j < i holds the aspect of points i and
// j; cells with j >= i are empty. grid has one row per point.
using AspectGrid = std::vector<std::vector<std::optional<AspectCell>>>;
AspectGrid aspectGrid(std::span<const ChartPoint> points, const AspectSettings& settings);

// The settings resolved into table order, for tight loops: orb of a usable
// aspect, or a negative number for a disabled one.
using ResolvedOrbs = std::array<double, kAspects.size()>;
ResolvedOrbs resolveOrbs(const AspectSettings& settings);
int matchAspectIndex(double a, double b, const ResolvedOrbs& orbs);  // -1 = none

}  // namespace sl::engine
