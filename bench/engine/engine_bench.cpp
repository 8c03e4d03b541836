// Chart engine timings. Run (a quiet machine: `uptime` load below 2.5):
//   engine_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
// and read the medians:
//   BM_BodyPositions              bodyPositions inside the tables' span, with
//                                 the Moon (consecutive hours, as a scan)
//   BM_MoonLibraryCall            the Moon's library call alone, same instants
//   BM_BodyPositionsSameInstant   bodyPositions with the Moon served from the
//                                 library's cache of its last result: the
//                                 cost of bodyPositions minus the Moon
//   BM_NineTableLookups, BM_EightCrossingFlagsRandom   its parts
//   BM_BodyPositionsRandom, BM_MoonLibraryCallRandom   random instants
//                                 1900-2100 (the difference is bodyPositions
//                                 minus the Moon at random instants)
//   BM_ComputeChartPlacidusRandom a natal chart, Placidus, random instants
//   BM_FindPatternsTenBodies      the pattern search on ten bodies
//   BM_LocalToUtc/<year>          a birth wall time in Europe/London to UTC,
//                                 one year (2021: the zone file's listed
//                                 transitions; 2050: its closing rule string)
//   BM_LongRunDateOrder / Shuffled  bodyPositions five days apart, in date
//                                 order and shuffled (per instant: items/s)
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chart.hpp"
#include "engine/chart_point.hpp"
#include "engine/ephemeris.hpp"
#include "engine/ephemeris_tables.hpp"
#include "engine/patterns.hpp"
#include "engine/time.hpp"

namespace {

using namespace sl::engine;

constexpr double kSpanMs = 73049.0 * kDayMs;

std::vector<UtcMs> randomInstants(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(kTableEpochMs, kTableEpochMs + kSpanMs);
    std::vector<UtcMs> v(n);
    for (auto& t : v) t = std::floor(u(rng));
    return v;
}

// bodyPositions at instants close together (consecutive hours), as in a
// time-map scan: tables for nine bodies, the Moon from the library.
void BM_BodyPositions(benchmark::State& state) {
    UtcMs t = 946728000000.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bodyPositions(t));
        t += 3600000.0;
    }
}
BENCHMARK(BM_BodyPositions);

// The Moon's library call alone at the same instants, to subtract.
void BM_MoonLibraryCall(benchmark::State& state) {
    UtcMs t = 946728000000.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tropicalLongitude(Body::Moon, t));
        t += 3600000.0;
    }
}
BENCHMARK(BM_MoonLibraryCall);

// The same instant again and again: the library answers the Moon from its
// cache of the last result (no computation), everything else runs as usual.
void BM_BodyPositionsSameInstant(benchmark::State& state) {
    const UtcMs t = 946728000000.0;
    for (auto _ : state) benchmark::DoNotOptimize(bodyPositions(t));
}
BENCHMARK(BM_BodyPositionsSameInstant);

// The eight retrograde flags from the crossing table at random instants.
void BM_EightCrossingFlagsRandom(benchmark::State& state) {
    const auto instants = randomInstants(4096, 11);
    std::size_t i = 0;
    for (auto _ : state) {
        const UtcMs t = instants[i++ % instants.size()];
        for (Body b : {Body::Mercury, Body::Venus, Body::Mars, Body::Jupiter, Body::Saturn,
                       Body::Uranus, Body::Neptune, Body::Pluto})
            benchmark::DoNotOptimize(tableRetrograde(b, t));
    }
}
BENCHMARK(BM_EightCrossingFlagsRandom);

// The nine table lookups alone.
void BM_NineTableLookups(benchmark::State& state) {
    static const char* keys[] = {"Sun", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"};
    const BodySeries* series[9];
    for (int i = 0; i < 9; ++i) series[i] = planetSeries(keys[i]);
    UtcMs t = 946728000000.0;
    for (auto _ : state) {
        for (const BodySeries* s : series) benchmark::DoNotOptimize(tableLookup(*s, t));
        t += 3600000.0;
    }
}
BENCHMARK(BM_NineTableLookups);

// The same two at random instants 1900-2100 (the library reloads file
// segments on big jumps).
void BM_BodyPositionsRandom(benchmark::State& state) {
    const auto instants = randomInstants(4096, 11);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(bodyPositions(instants[i++ % instants.size()]));
}
BENCHMARK(BM_BodyPositionsRandom);

void BM_MoonLibraryCallRandom(benchmark::State& state) {
    const auto instants = randomInstants(4096, 11);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tropicalLongitude(Body::Moon, instants[i++ % instants.size()]));
}
BENCHMARK(BM_MoonLibraryCallRandom);

void BM_ComputeChartPlacidusRandom(benchmark::State& state) {
    const auto instants = randomInstants(4096, 11);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(computeChart(instants[i++ % instants.size()], 51.5, -0.12, "placidus"));
    }
}
BENCHMARK(BM_ComputeChartPlacidusRandom);

void BM_FindPatternsTenBodies(benchmark::State& state) {
    const Chart c = computeChart(644230800000.0, 41.0, 29.0);
    for (auto _ : state) benchmark::DoNotOptimize(findPatterns(c.planets));
}
BENCHMARK(BM_FindPatternsTenBodies);

void BM_LocalToUtc(benchmark::State& state) {
    std::vector<std::string> dates;
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 28; d += 3) dates.push_back(fmt::format("{}-{:02}-{:02}", state.range(0), m, d));
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(localToUtc(dates[i++ % dates.size()], std::string_view("14:30"), "Europe/London"));
}
BENCHMARK(BM_LocalToUtc)->Arg(2021)->Arg(2050);

// A long run: instants five days apart from 1900-01-01, visited in date
// order or shuffled, reported per instant. 14610 instants stay inside the
// tables' span (to 2099-12-27); 20000 reach 2173, where the last 5390 come
// from the library alone (nine positions and sixteen calls for the flags).
void runLong(benchmark::State& state, bool shuffled) {
    std::vector<UtcMs> instants(static_cast<std::size_t>(state.range(0)));
    for (std::size_t k = 0; k < instants.size(); ++k) instants[k] = kTableEpochMs + static_cast<double>(k) * 5 * kDayMs;
    if (shuffled) std::shuffle(instants.begin(), instants.end(), std::mt19937(5));
    for (auto _ : state)
        for (UtcMs t : instants) benchmark::DoNotOptimize(bodyPositions(t));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(instants.size()));
}
void BM_LongRunDateOrder(benchmark::State& state) { runLong(state, false); }
void BM_LongRunShuffled(benchmark::State& state) { runLong(state, true); }
BENCHMARK(BM_LongRunDateOrder)->Arg(14610)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongRunShuffled)->Arg(14610)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
