// The transit hit-list of one client over ten years: every transiting body
// (Sun, Mercury ... Pluto) to the ten natal bodies in the five major
// aspects with a one-degree orb.
#include <benchmark/benchmark.h>

#include "engine/chart_point.hpp"
#include "engine/ephemeris.hpp"
#include "engine/time.hpp"
#include "timing/transit_list.hpp"

namespace {

using sl::engine::Body;

void BM_TransitHitListTenYears(benchmark::State& state) {
    if (!sl::engine::initEphemeris()) {
        state.SkipWithError("ephemeris data missing");
        return;
    }
    sl::timing::TransitListRequest r;
    r.start = sl::engine::utcFromFields(2027, 1, 1, 0, 0);
    r.end = sl::engine::utcFromFields(2037, 1, 1, 0, 0);
    r.now = r.start;
    r.bodies = {Body::Sun, Body::Mercury, Body::Venus, Body::Mars, Body::Jupiter,
                Body::Saturn, Body::Uranus, Body::Neptune, Body::Pluto};
    for (const auto& p : sl::engine::bodyPositions(sl::engine::utcFromFields(1990, 6, 15, 12, 0)))
        r.natal.push_back({p.key, p.longitude});
    r.aspects = {{"conjunction", 0, 1}, {"sextile", 60, 1}, {"square", 90, 1}, {"trine", 120, 1},
                 {"opposition", 180, 1}};
    std::size_t transits = 0;
    for (auto _ : state) {
        auto list = sl::timing::transitHitList(r);
        transits = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["transits"] = static_cast<double>(transits);
}
BENCHMARK(BM_TransitHitListTenYears)->Unit(benchmark::kMillisecond);

}  // namespace
