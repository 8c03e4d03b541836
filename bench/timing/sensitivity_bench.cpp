// The "If the birth time is off by …" panel: one scan of the window around a
// birth, as the viewer computes it on every draw of a natal chart.
#include <benchmark/benchmark.h>

#include "engine/time.hpp"
#include "timing/birth_time_sensitivity.hpp"

namespace {

void BM_Sensitivity(benchmark::State& state) {
    sl::timing::SensitivityInput in;
    in.birth = sl::engine::localToUtc("1990-06-15", std::string_view("12:00"), "Europe/London");
    in.latitude = 51.5074;
    in.longitude = -0.1278;
    in.houseSystem = "placidus";
    in.profectionAt = sl::engine::utcFromFields(2026, 12, 15, 12, 0);
    in.windowMinutes = static_cast<int>(state.range(0));
    std::size_t changes = 0;
    for (auto _ : state) {
        auto list = sl::timing::birthTimeSensitivity(in);
        changes = list.size();
        benchmark::DoNotOptimize(list);
    }
    state.counters["changes"] = static_cast<double>(changes);
}
BENCHMARK(BM_Sensitivity)->Arg(5)->Arg(15)->Arg(30)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond);

}  // namespace
