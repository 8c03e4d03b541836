#include "wheel/wheel_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "engine/angles.hpp"

namespace sl::wheel {

WheelGeometry wheelGeometry(double size, bool biWheel) {
    WheelGeometry g;
    g.size = size;
    g.cx = size / 2;
    g.cy = size / 2;
    g.rim = size / 2 - 10;
    g.signInner = g.rim - 38;
    g.signGlyph = (g.rim + g.signInner) / 2;
    g.aspectDisc = 0.46 * g.rim;
    g.houseNumber = g.aspectDisc + 18;
    g.outerGlyph = g.signInner - 20;
    g.outerInner = g.signInner - 36;
    g.natalGlyph = biWheel ? g.signInner - 62 : g.signInner - 40;
    g.natalTick = biWheel ? g.outerInner : g.signInner;
    g.extraRing = biWheel ? g.natalGlyph - 22 : g.natalGlyph - 30;
    g.biWheel = biWheel;
    return g;
}

double round2(double v) { return std::floor(100.0 * v + 0.5) / 100.0; }

Point2 wheelPoint(const WheelGeometry& g, double ascendant, double lon, double radius) {
    const double theta = (180.0 + engine::norm360(lon - ascendant)) * std::numbers::pi / 180.0;
    return {round2(g.cx + radius * std::cos(theta)), round2(g.cy - radius * std::sin(theta))};
}

double minGlyphSpacing(double fontSize, double radius) {
    const double deg = 1.25 * fontSize / radius * 180.0 / std::numbers::pi;
    return std::clamp(deg, 4.0, 14.0);
}

std::vector<double> spreadPositions(const std::vector<double>& rel, double minSpacing) {
    const std::size_t n = rel.size();
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = engine::norm360(rel[i]);
    if (n < 2) return out;

    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so equal longitudes keep their list order.
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return out[a] < out[b]; });
    std::vector<double> v(n);
    for (std::size_t k = 0; k < n; ++k) v[k] = out[order[k]];

    constexpr double kEps = 1e-6;
    for (int pass = 0; pass < 80; ++pass) {
        bool moved = false;
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t next = (k + 1) % n;
            const double gap = next == 0 ? v[0] + 360.0 - v[k] : v[next] - v[k];
            if (gap < minSpacing - kEps) {
                const double half = (minSpacing - gap) / 2;
                v[k] -= half;
                v[next] += half;
                moved = true;
            }
        }
        if (!moved) break;
    }
    for (std::size_t k = 0; k < n; ++k) out[order[k]] = engine::norm360(v[k]);
    return out;
}

}  // namespace sl::wheel
