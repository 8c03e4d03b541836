#include "engine/chart_points.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"
#include "engine/time.hpp"

namespace sl::engine {
namespace {

struct DignityRow {
    std::string_view key;
    std::array<int, 2> domicile;  // -1 = none
    int exaltation;               // -1 = none
};

constexpr std::array<DignityRow, 10> kDignities{{
    {"Sun", {4, -1}, 0},
    {"Moon", {3, -1}, 1},
    {"Mercury", {2, 5}, 5},
    {"Venus", {1, 6}, 11},
    {"Mars", {0, 7}, 9},
    {"Jupiter", {8, 11}, 3},
    {"Saturn", {9, 10}, 6},
    {"Uranus", {10, -1}, -1},
    {"Neptune", {11, -1}, -1},
    {"Pluto", {7, -1}, -1},
}};

}  // namespace

double meanNode(UtcMs t) { return lunarPointLongitude(LunarPoint::MeanNode, t); }

double trueNode(UtcMs t) { return lunarPointLongitude(LunarPoint::TrueNode, t); }

double blackMoonLilith(UtcMs t) { return lunarPointLongitude(LunarPoint::MeanApogee, t); }

Sect sectOf(double sun, double ascendant, double mc) {
    const bool above = (norm360(sun - ascendant) < 180.0) == (norm360(mc - ascendant) < 180.0);
    return {above, above ? "Sun" : "Moon"};
}

double partOfFortune(double ascendant, double sun, double moon, bool diurnal) {
    return diurnal ? norm360(ascendant + moon - sun) : norm360(ascendant + sun - moon);
}

std::optional<std::string_view> dignityOf(std::string_view key, int sign) {
    for (const DignityRow& r : kDignities) {
        if (r.key != key) continue;
        for (int d : r.domicile)
            if (d >= 0 && d == sign) return "domicile";
        if (r.exaltation >= 0 && r.exaltation == sign) return "exaltation";
        for (int d : r.domicile)
            if (d >= 0 && (d + 6) % 12 == sign) return "detriment";
        if (r.exaltation >= 0 && (r.exaltation + 6) % 12 == sign) return "fall";
        return std::nullopt;
    }
    return std::nullopt;
}

Balance balanceOf(std::span<const ChartPoint> points) {
    Balance b;
    for (const ChartPoint& p : points) {
        const int s = ((p.sign % 12) + 12) % 12;
        b.elements[s % 4] += 1;
        b.modalities[s % 3] += 1;
        b.polarities[s % 2] += 1;
    }
    return b;
}

ChartShape chartShape(std::span<const ChartPoint> points) {
    const std::size_t n = points.size();
    if (n < 2) return {"splay", std::nullopt};
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return norm360(points[a].longitude) < norm360(points[b].longitude);
    });
    std::vector<double> lon(n), gap(n);
    for (std::size_t i = 0; i < n; ++i) lon[i] = norm360(points[order[i]].longitude);
    for (std::size_t i = 0; i < n; ++i) gap[i] = (i + 1 < n ? lon[i + 1] : lon[0] + 360.0) - lon[i];
    std::vector<std::size_t> byGap(n);
    std::iota(byGap.begin(), byGap.end(), 0);
    std::stable_sort(byGap.begin(), byGap.end(),
                     [&](std::size_t a, std::size_t b) { return gap[a] > gap[b]; });
    const std::size_t p1 = byGap[0], p2 = byGap[1];
    const double g1 = gap[p1], g2 = gap[p2];
    const double span = 360.0 - g1;
    if (span <= 120.0) return {"bundle", std::nullopt};
    if (span <= 180.0) return {"bowl", std::nullopt};
    const std::size_t lo = std::min(p1, p2), hi = std::max(p1, p2);
    const bool adjacent = hi - lo == 1;
    const bool wrapping = lo == 0 && hi == n - 1;
    if (g1 >= 110.0 && (adjacent || wrapping) && g2 >= 40.0) {
        // Gap i runs from position i to i + 1: the shared point ends the
        // earlier gap and starts the later one.
        const std::size_t handlePos = adjacent ? hi : 0;
        return {"bucket", points[order[handlePos]].key};
    }
    if (g2 >= 90.0) return {"seesaw", std::nullopt};
    if (g1 >= 110.0) return {"locomotive", std::nullopt};
    if (g1 <= 60.0) return {"splash", std::nullopt};
    return {"splay", std::nullopt};
}

double midpointOf(double a, double b) { return norm360(a + wrap180(b - a) / 2.0); }

std::vector<Midpoint> midpointList(std::span<const ChartPoint> points) {
    std::vector<Midpoint> out;
    out.reserve(points.size() * (points.size() - (points.empty() ? 0 : 1)) / 2);
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            Midpoint m;
            m.aKey = points[i].key;
            m.bKey = points[j].key;
            m.aGlyph = points[i].glyph;
            m.bGlyph = points[j].glyph;
            m.longitude = midpointOf(points[i].longitude, points[j].longitude);
            m.sign = signIndex(m.longitude);
            m.degInSign = std::fmod(m.longitude, 30.0);
            out.push_back(std::move(m));
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Midpoint& a, const Midpoint& b) { return a.longitude < b.longitude; });
    return out;
}

}  // namespace sl::engine
