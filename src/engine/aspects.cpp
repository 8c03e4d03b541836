#include "engine/aspects.hpp"

#include <algorithm>
#include <cmath>

#include "engine/angles.hpp"

namespace sl::engine {

const AspectDef* aspectByKey(std::string_view key) {
    for (const AspectDef& d : kAspects)
        if (d.key == key) return &d;
    return nullptr;
}

AspectSettings defaultAspectSettings() {
    AspectSettings s;
    for (const AspectDef& d : kAspects) s.emplace(std::string(d.key), AspectSettingEntry{d.orb, d.major});
    return s;
}

AspectSettings overlayAspectSettings(const AspectSettings& stored) {
    AspectSettings s = defaultAspectSettings();
    for (const auto& [key, entry] : stored) s.insert_or_assign(key, entry);
    return s;
}

bool mergeAspectEntry(AspectSettings& settings, std::string_view key, std::optional<double> orb,
                      std::optional<bool> enabled) {
    const AspectDef* def = aspectByKey(key);
    if (def == nullptr) return false;
    auto it = settings.find(key);
    if (it == settings.end()) it = settings.emplace(std::string(key), AspectSettingEntry{def->orb, true}).first;
    if (orb) it->second.orb = *orb;
    if (enabled) it->second.enabled = *enabled;
    return true;
}

double separation(double a, double b) {
    const double d = std::abs(norm360(a - b));
    return d > 180.0 ? 360.0 - d : d;
}

ResolvedOrbs resolveOrbs(const AspectSettings& settings) {
    ResolvedOrbs orbs{};
    for (std::size_t i = 0; i < kAspects.size(); ++i) {
        const AspectDef& d = kAspects[i];
        const auto it = settings.find(d.key);
        if (it == settings.end())
            orbs[i] = d.orb;
        else
            orbs[i] = it->second.enabled ? it->second.orb.value_or(d.orb) : -1.0;
    }
    return orbs;
}

int matchAspectIndex(double a, double b, const ResolvedOrbs& orbs) {
    const double sep = separation(a, b);
    for (std::size_t i = 0; i < kAspects.size(); ++i)
        if (orbs[i] >= 0.0 && std::abs(sep - kAspects[i].deg) <= orbs[i]) return static_cast<int>(i);
    return -1;
}

const AspectDef* matchAspect(double a, double b, const AspectSettings& settings) {
    const int i = matchAspectIndex(a, b, resolveOrbs(settings));
    return i < 0 ? nullptr : &kAspects[static_cast<std::size_t>(i)];
}

std::vector<AspectHit> findAspects(std::span<const ChartPoint> listA, std::span<const ChartPoint> listB,
                                   const AspectSettings& settings) {
    const ResolvedOrbs orbs = resolveOrbs(settings);
    std::vector<AspectHit> hits;
    for (const ChartPoint& pa : listA) {
        for (const ChartPoint& pb : listB) {
            const int i = matchAspectIndex(pa.longitude, pb.longitude, orbs);
            if (i < 0) continue;
            const AspectDef& d = kAspects[static_cast<std::size_t>(i)];
            hits.push_back({pa.key, pb.key, pa.glyph, pb.glyph, std::string(d.key), std::string(d.symbol),
                            std::string(d.color), std::abs(separation(pa.longitude, pb.longitude) - d.deg)});
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const AspectHit& x, const AspectHit& y) { return x.orb < y.orb; });
    return hits;
}

AspectGrid aspectGrid(std::span<const ChartPoint> points, const AspectSettings& settings) {
    const ResolvedOrbs orbs = resolveOrbs(settings);
    AspectGrid grid(points.size(), std::vector<std::optional<AspectCell>>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const int k = matchAspectIndex(points[i].longitude, points[j].longitude, orbs);
            if (k < 0) continue;
            const AspectDef& d = kAspects[static_cast<std::size_t>(k)];
            grid[i][j] = AspectCell{std::string(d.key), std::string(d.symbol), std::string(d.color),
                                    std::abs(separation(points[i].longitude, points[j].longitude) - d.deg)};
        }
    }
    return grid;
}

}  // namespace sl::engine
