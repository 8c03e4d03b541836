#pragma once
// The chart wheel as a self-contained SVG document (text). Pure: the same
// chart and options always give the same text, byte for byte.
#include <optional>
#include <string>
#include <vector>

#include "engine/aspects.hpp"
#include "engine/chart.hpp"
#include "engine/chart_point.hpp"
#include "engine/extra_points.hpp"
#include "wheel/wheel_focus.hpp"

namespace sl::wheel {

struct WheelOptions {
    double size = 620;  // px, width and height of the square drawing
    // Accessible title; default "Natal chart wheel", or "Bi-wheel chart"
    // when an outer ring is given.
    std::optional<std::string> title;
    // Outer ring (transits, partner, progressed or directed bodies); a
    // non-empty list turns the drawing into a bi-wheel.
    std::vector<engine::ChartPoint> transits;
    // Prefix of the ids of the accessible title and description; must be
    // unique per drawing on one page.
    std::string idPrefix = "cw";
    // Which aspects are drawn and with which orbs; without settings every
    // aspect of the table is in use with its default orb.
    std::optional<engine::AspectSettings> aspectSettings;
    // Extra chart points on an inner ring (Fortune, nodes, Lilith, asteroids).
    std::vector<engine::ExtraPoint> extras;
    // The host's focus; unrelated bodies and lines get the class cw-dim.
    std::optional<WheelFocus> focus;
};

// Reads the chart's Ascendant and MC, its twelve cusps (house 1 first) and
// its planets (longitudes in degrees, ecliptic of date).
std::string renderWheelSvg(const engine::Chart& chart, const WheelOptions& options = {});

// Rows of the screen-reader table that accompanies the drawing: "Ascendant"
// and "Midheaven" with their sign names, one row per planet (whole degrees in
// sign, "° ", sign name, " (retrograde)"), then "Transit " + key per outer-ring
// body. Always English; not escaped (the page's HTML writer escapes).
struct WheelTableRow {
    std::string header;
    std::string cell;
};
std::vector<WheelTableRow> wheelTableRows(const engine::Chart& chart,
                                          const std::vector<engine::ChartPoint>& transits);

// Body identifier as written into data-body (before escaping).
std::string bodyId(std::string_view ring, std::string_view key);

}  // namespace sl::wheel
