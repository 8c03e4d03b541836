#include "timing/transit_list.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"
#include "engine/ephemeris_tables.hpp"

namespace sl::timing {
namespace {

using engine::Body;
using engine::kDayMs;
using engine::UtcMs;

// Days sampled beyond each end of the span: enough to reach back to the
// entering of orb of a transit in orb at the start (and on to the leaving
// of one in orb at the end) for orbs of a few degrees, and to see the whole
// retrograde loop a pass at either end belongs to.
int marginDays(Body b) {
    switch (b) {
        case Body::Sun: return 40;
        case Body::Mercury: return 120;
        case Body::Venus: return 200;
        case Body::Mars: return 300;
        case Body::Jupiter: return 500;
        case Body::Saturn: return 700;
        case Body::Uranus: return 1100;
        case Body::Neptune: return 1800;
        case Body::Pluto: return 2200;
        default: throw std::invalid_argument("transit list: not a transiting body");
    }
}

const engine::BodySeries* seriesOf(Body b) {
    for (const auto& def : engine::kBodies)
        if (def.body == b) return engine::planetSeries(def.key);
    return nullptr;
}

// A transiting body's positions: interpolated daily table where it holds,
// else the library.
struct Track {
    Body body;
    const engine::BodySeries* series;

    double fast(UtcMs t) const {
        if (series)
            if (auto s = engine::tableLookup(*series, t)) return s->lon;
        return engine::tropicalLongitude(body, t);
    }
    double exact(UtcMs t) const { return engine::tropicalLongitude(body, t); }
};

constexpr double kCrossingGuardDeg = 40.0;
constexpr int kHalvings = 27;  // a day down to about 0.64 ms
constexpr double kHourMs = 3600000.0;

// The instant in [lo, hi] where f changes sign (f(lo) and f(hi) of opposite
// sign or zero), halved on the table positions.
template <class Fast>
UtcMs bisectFast(UtcMs lo, UtcMs hi, Fast&& fast) {
    const bool loNeg = fast(lo) < 0;
    for (int i = 0; i < kHalvings; ++i) {
        const UtcMs mid = (lo + hi) / 2;
        if ((fast(mid) < 0) == loNeg)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

// One instant found on the tables, to be polished on the library's
// positions: where the body's longitude reaches `target`.
struct Polish {
    UtcMs at;
    double target;        // degrees
    std::size_t hit;      // index into the body's candidates
    int slot;             // 0..2: pass; 3: enter; 4: leave
};

UtcMs& slotOf(TransitHitEntry& h, int slot) {
    if (slot < 3) return h.exact[std::size_t(slot)];
    return slot == 3 ? *h.enter : *h.leave;
}

// One Newton step on the library's longitude with the rate of the tables
// over two hours. One step is enough: the table positions are good to
// 0.00005 deg and their rate to about one part in 10^4, so the step leaves
// about 10^-4 of its own (seconds-sized) correction. Near a station, where
// the rate vanishes or the step would leave the hour, the table instant is
// kept.
UtcMs polish(const Track& track, UtcMs first, double target) {
    const double rate = engine::wrap180(track.fast(first + kHourMs) - track.fast(first - kHourMs)) / (2 * kHourMs);
    if (!(std::fabs(rate) > 1e-14)) return first;
    const UtcMs next = first - engine::wrap180(track.exact(first) - target) / rate;
    if (!std::isfinite(next) || std::fabs(next - first) > kHourMs) return first;
    return next;
}

struct Pass {
    int interval;  // sample index l: the pass lies in [l, l + 1]
    bool retro;
};

void validate(const TransitListRequest& r) {
    if (!std::isfinite(r.start) || !std::isfinite(r.end) || !(r.end > r.start))
        throw std::invalid_argument("transit list: the span must end after it starts");
    if (r.end - r.start > kMaxSpanDays * kDayMs)
        throw std::invalid_argument("transit list: the span is longer than ten years");
    if (!std::isfinite(r.now)) throw std::invalid_argument("transit list: \"now\" is not an instant");
    for (Body b : r.bodies) marginDays(b);  // throws for the Moon and Earth
    for (const auto& p : r.natal)
        if (!std::isfinite(p.longitude)) throw std::invalid_argument("transit list: natal point without a longitude");
    for (const auto& a : r.aspects) {
        if (!(a.degrees >= 0 && a.degrees <= 180))
            throw std::invalid_argument("transit list: aspect angle outside 0..180");
        if (!(a.orb > 0 && a.orb <= 20)) throw std::invalid_argument("transit list: orb outside (0, 20] degrees");
    }
}

}  // namespace

std::vector<TransitHitEntry> transitHitList(const TransitListRequest& request) {
    validate(request);
    std::vector<TransitHitEntry> out;
    std::vector<double> lon, d;
    std::vector<Pass> passes;
    std::vector<TransitHitEntry> candidates;
    std::vector<Polish> jobs;
    for (Body body : request.bodies) {
        const Track track{body, seriesOf(body)};
        const int margin = marginDays(body);
        const UtcMs t0 = std::floor(request.start / kDayMs) * kDayMs - margin * kDayMs;
        const int n = int(std::ceil((request.end - t0) / kDayMs)) + margin + 1;
        auto at = [&](int i) { return t0 + i * kDayMs; };
        lon.resize(std::size_t(n));
        for (int i = 0; i < n; ++i) lon[std::size_t(i)] = track.fast(at(i));
        d.resize(std::size_t(n));
        candidates.clear();
        jobs.clear();

        for (const NatalPoint& point : request.natal) {
            for (const TransitAspect& aspect : request.aspects) {
                const double angles[2] = {aspect.degrees, 360.0 - aspect.degrees};
                const int sides = (aspect.degrees == 0 || aspect.degrees == 180) ? 1 : 2;
                for (int side = 0; side < sides; ++side) {
                    const double aim = point.longitude + angles[side];
                    const double orb = aspect.orb;
                    auto fastD = [&](UtcMs t) { return engine::wrap180(track.fast(t) - aim); };
                    for (int i = 0; i < n; ++i) d[std::size_t(i)] = engine::wrap180(lon[std::size_t(i)] - aim);

                    passes.clear();
                    for (int l = 0; l + 1 < n; ++l) {
                        const double c = d[std::size_t(l)], p = d[std::size_t(l) + 1];
                        if ((c < 0) != (p < 0) && std::fabs(c) < kCrossingGuardDeg &&
                            std::fabs(p) < kCrossingGuardDeg)
                            passes.push_back({l, p < c});
                    }
                    // A retrograde pass binds the direct passes on either
                    // side of it into one loop: D R D, at most three.
                    for (std::size_t g = 0; g < passes.size();) {
                        std::size_t e = g + 1;
                        while (e < passes.size() && e - g < 3 && passes[e].retro != passes[e - 1].retro)
                            ++e;
                        // The samples out of orb on either side: the last
                        // before the first pass, the first after the last
                        // (-1 or n when beyond the margin).
                        int i = passes[g].interval;
                        while (i >= 0 && std::fabs(d[std::size_t(i)]) <= orb) --i;
                        int j = passes[e - 1].interval + 1;
                        while (j < n && std::fabs(d[std::size_t(j)]) <= orb) ++j;
                        // Wholly outside the span even by whole days: no
                        // instant needs solving.
                        if (at(std::min(j, n - 1)) < request.start || at(std::max(i, 0)) > request.end) {
                            g = e;
                            continue;
                        }
                        TransitHitEntry hit;
                        hit.body = body;
                        hit.natal = point.key;
                        hit.natalLongitude = point.longitude;
                        hit.aspect = aspect.key;
                        hit.angle = angles[side];
                        hit.orb = orb;
                        const std::size_t index = candidates.size();
                        for (std::size_t k = g; k < e; ++k) {
                            const int l = passes[k].interval;
                            const UtcMs t = bisectFast(at(l), at(l + 1), fastD);
                            jobs.push_back({t, aim, index, int(hit.exact.size())});
                            hit.exact.push_back(t);
                            hit.exactRetrograde.push_back(passes[k].retro);
                        }
                        auto fastG = [&](UtcMs t) { return std::fabs(fastD(t)) - orb; };
                        // The edge's own longitude: aim - orb or aim + orb.
                        auto edge = [&](UtcMs t) { return aim + (fastD(t) < 0 ? -orb : orb); };
                        if (i >= 0) {
                            const UtcMs t = bisectFast(at(i), std::min(at(i + 1), hit.exact.front()), fastG);
                            hit.enter = t;
                            jobs.push_back({t, edge(t), index, 3});
                        }
                        if (j < n) {
                            const UtcMs t = bisectFast(std::max(at(j - 1), hit.exact.back()), at(j), fastG);
                            hit.leave = t;
                            jobs.push_back({t, edge(t), index, 4});
                        }
                        candidates.push_back(std::move(hit));
                        g = e;
                    }
                }
            }
        }
    // The library in date order: it reads its file segments sequentially.
        std::sort(jobs.begin(), jobs.end(), [](const Polish& x, const Polish& y) { return x.at < y.at; });
        for (const Polish& job : jobs) slotOf(candidates[job.hit], job.slot) = polish(track, job.at, job.target);
        for (TransitHitEntry& hit : candidates) {
            const UtcMs from = hit.enter.value_or(hit.exact.front());
            const UtcMs to = hit.leave.value_or(hit.exact.back());
            if (to < request.start || from > request.end) continue;
            if (request.now >= from && request.now <= to) {
                const double aim = hit.natalLongitude + hit.angle;
                const double x = engine::wrap180(track.exact(request.now) - aim);
                if (std::fabs(x) <= hit.orb) {
                    const double rate =
                        engine::wrap180(track.fast(request.now + kHourMs) - track.fast(request.now - kHourMs));
                    hit.phase = x * rate < 0 ? TransitPhase::Applying : TransitPhase::Separating;
                }
            }
            out.push_back(std::move(hit));
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const TransitHitEntry& a, const TransitHitEntry& b) {
        return a.enter.value_or(a.exact.front()) < b.enter.value_or(b.exact.front());
    });
    return out;
}

}  // namespace sl::timing
