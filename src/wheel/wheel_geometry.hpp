#pragma once
// Geometry of the chart wheel. Longitudes are ecliptic degrees; the
// Ascendant sits at nine o'clock and longitudes increase counter-clockwise,
// so houses 1-6 lie below the horizon. Screen coordinates are SVG user units
// (pixels at scale 1), y pointing down.
#include <vector>

namespace sl::wheel {

struct WheelGeometry {
    double size = 620;  // S: width and height of the drawing
    double cx = 310, cy = 310;
    double rim = 300;          // R = S/2 - 10: outer rim, ASC/MC dots
    double signInner = 262;    // D = R - 38: inner edge of the sign ring
    double signGlyph = 281;    // U = (R + D)/2
    double aspectDisc = 138;   // H = 0.46 R: aspect line ends, inner end of cusps
    double houseNumber = 156;  // P = H + 18
    double outerGlyph = 242;   // M = D - 20: outer-ring glyphs (bi-wheel)
    double outerInner = 226;   // F = D - 36: inner edge of the outer ring (bi-wheel)
    double natalGlyph = 222;   // G = D - 62 (bi-wheel) or D - 40
    double natalTick = 262;    // B = F (bi-wheel) or D
    double extraRing = 192;    // E = G - 22 (bi-wheel) or G - 30
    bool biWheel = false;
};

WheelGeometry wheelGeometry(double size, bool biWheel);

struct Point2 {
    double x = 0, y = 0;
};

// Point at `radius` for longitude `lon` with the given Ascendant, each
// coordinate rounded to two decimals.
Point2 wheelPoint(const WheelGeometry& g, double ascendant, double lon, double radius);

// Minimum angular spacing in degrees between glyphs of `fontSize` px on a
// circle of `radius` px: the angle subtended by 1.25 font sizes, clamped to
// [4, 14].
double minGlyphSpacing(double fontSize, double radius);

// Collision spreading of glyph positions. `rel` holds each body's longitude
// relative to the Ascendant; returns the display positions (same indexing)
// in [0, 360). Neighbours closer than `minSpacing` are pushed apart
// symmetrically, pass after pass (at most 80), treating the circle as closed
// (the last body pairs with the first across 360°). The circular order of the
// bodies is kept. Fewer than two bodies are returned unchanged (normalised).
std::vector<double> spreadPositions(const std::vector<double>& rel, double minSpacing);

// Rounds to two decimals, halves upwards (as a script engine's Math.round).
double round2(double v);

}  // namespace sl::wheel
