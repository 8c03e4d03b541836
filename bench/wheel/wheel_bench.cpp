// renderWheelSvg: time per drawing and size of the text, for a single natal
// wheel and for a bi-wheel with all nine extra points (the heaviest drawing
// the chart viewer asks for).
#include <benchmark/benchmark.h>

#include "engine/aspects.hpp"
#include "engine/chart.hpp"
#include "wheel/wheel_svg.hpp"

namespace {

using namespace sl;

// One table row for a planet: key, glyph, ecliptic longitude in degrees and whether it is
// retrograde.
struct Sample {
    const char* key;
    const char* glyph;
    double lon;
    bool retro;
};

// A chart with a Gemini stellium and a Capricorn cluster, so that spreading
// and leader lines are exercised.
engine::Chart natalChart() {
    // Filled by hand instead of computed, so the drawing's input is fixed and needs no ephemeris.
    engine::Chart c;
    c.angles.ascendant = 128.4;
    c.angles.mc = 22.7;
    // The first cusp repeats the ascendant (128.4) and the tenth the MC (22.7), and opposite cusps
    // lie 180 degrees apart, as 128.4 and 308.4 do. Change them together.
    const double cusps[12] = {128.4, 151.2, 177.9, 202.7, 231.0, 264.5, 308.4, 331.2, 357.9, 22.7, 51.0, 84.5};
    for (std::size_t i = 0; i < 12; ++i) c.cusps[i] = cusps[i];
    const Sample natal[] = {{"Sun", "\u2609", 70.5, false},     {"Moon", "\u263D", 296.2, false},
                            {"Mercury", "\u263F", 62.1, true},  {"Venus", "\u2640", 74.9, false},
                            {"Mars", "\u2642", 72.3, false},    {"Jupiter", "\u2643", 190.4, true},
                            {"Saturn", "\u2644", 280.7, true},  {"Uranus", "\u2645", 274.0, true},
                            {"Neptune", "\u2646", 283.9, true}, {"Pluto", "\u2647", 226.3, true}};
    for (const auto& s : natal) {
        auto p = engine::makePoint(s.key, s.glyph, s.lon);
        // makePoint is given only key, glyph and longitude, so the retrograde flag is set
        // afterwards.
        p.retro = s.retro;
        c.planets.push_back(p);
    }
    return c;
}

// Options for the two-ring drawing: ten transiting planets, nine extra points and the default
// aspect settings. Saturn at 357.7 and Neptune at 359.9 put a close pair right before the 0 degree
// wrap.
wheel::WheelOptions biWheelWithExtras() {
    wheel::WheelOptions o;
    const Sample transits[] = {{"Sun", "\u2609", 262.0, false},    {"Moon", "\u263D", 100.0, false},
                               {"Mercury", "\u263F", 250.1, true}, {"Venus", "\u2640", 300.9, false},
                               {"Mars", "\u2642", 297.3, false},   {"Jupiter", "\u2643", 110.4, true},
                               {"Saturn", "\u2644", 357.7, false}, {"Uranus", "\u2645", 58.0, true},
                               {"Neptune", "\u2646", 359.9, false}, {"Pluto", "\u2647", 302.3, false}};
    for (const auto& s : transits) {
        auto p = engine::makePoint(s.key, s.glyph, s.lon);
        p.retro = s.retro;
        o.transits.push_back(p);
    }
    // The nodes are opposite each other, 101.2 and 281.2. The first four points leave the last
    // field empty, while the five asteroids state true or false.
    o.extras = {{"fortune", "\u2297", 354.1, {}}, {"northNode", "\u260A", 101.2, {}},
                {"southNode", "\u260B", 281.2, {}}, {"lilith", "\u26B8", 160.0, {}},
                {"Chiron", "\u26B7", 20.3, true},   {"Ceres", "\u26B3", 140.8, false},
                {"Pallas", "\u26B4", 205.5, false}, {"Juno", "\u26B5", 330.2, true},
                {"Vesta", "\u26B6", 45.6, false}};
    o.aspectSettings = engine::defaultAspectSettings();
    return o;
}

// Chart and options are built by the caller before the loop, so only the drawing, and the release
// of its text, is timed.
void run(benchmark::State& state, const engine::Chart& chart, const wheel::WheelOptions& options) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto svg = wheel::renderWheelSvg(chart, options);
        bytes = svg.size();
        // Keeps the compiler from dropping a drawing whose text is otherwise used only for its
        // size.
        benchmark::DoNotOptimize(svg);
    }
    state.counters["svg_bytes"] = static_cast<double>(bytes);
}

// Leaves transits and extras empty, which makes this the single wheel; the aspect settings are the
// same defaults as in the bi-wheel.
void BM_NatalWheel(benchmark::State& state) {
    wheel::WheelOptions o;
    o.aspectSettings = engine::defaultAspectSettings();
    run(state, natalChart(), o);
}
BENCHMARK(BM_NatalWheel);

// Both temporaries live until run() returns, so its references stay valid through the loop.
void BM_BiWheelWithExtras(benchmark::State& state) { run(state, natalChart(), biWheelWithExtras()); }
BENCHMARK(BM_BiWheelWithExtras);

// Differs from BM_BiWheelWithExtras only in the focus, so the gap between the two figures is what
// focusing costs or saves.
void BM_BiWheelWithExtrasFocused(benchmark::State& state) {
    auto o = biWheelWithExtras();
    // Both rings contain a "Sun", so the key carries the ring's name as a prefix.
    o.focus = wheel::WheelFocus::body("natal:Sun");
    run(state, natalChart(), o);
}
BENCHMARK(BM_BiWheelWithExtrasFocused);

}  // namespace

BENCHMARK_MAIN();
