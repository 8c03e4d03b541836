// Server time to open a client's natal chart in the viewer with every panel:
// the POST /act/chart/open handler (client row, chart, profection) and the
// re-rendering of the dialog region the answer carries (wheel SVG, fixed
// stars, declinations, asteroids, releasing, patterns, grid …). The client
// row comes from memory instead of the database (one indexed SELECT).
//   build/bench/viewer/viewer_bench
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/ephemeris.hpp"
#include "i18n/texts.hpp"
#include "ui/page_events.hpp"
#include "chart_viewer/viewer_actions.hpp"

namespace {

using namespace sl;
using namespace sl::workspace;

// Native services that do nothing. The two save calls return false as a value rather than an
// error, so a handler sees no failure.
struct NoServices : ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

// Values belong to the column names by position, so both lists must keep the same order and
// length. Coordinates are included, which lets the fixture skip looking them up.
store::Row client() {
    auto cols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "id", "name", "birth_date", "birth_time", "birth_place", "timezone", "latitude", "longitude"});
    return store::Row(cols, {store::Value("c1"), store::Value("Jane Doe"), store::Value(store::CalendarDate{1988, 3, 21}),
                             store::Value("14:30:00"), store::Value("Paris, France"), store::Value("Europe/Paris"),
                             store::Value(48.8566), store::Value(2.3522)});
}

// The viewer's actions and regions in one process, without HTTP or a database. The workspace lives
// as long as the fixture, so what one post changes is there for the next.
struct Fixture {
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    NoServices services;
    Fixture() {
        (void)engine::initEphemeris();
        ws.edit([](WorkspaceState& s) { s.texts = i18n::textsFor("en"); });
        Shell shell{ws, screen, actions};
        ChartClientSource src;
        // The id is ignored: "c1" and "c2" both give the row from client().
        src.find = [](const std::string&) { return std::optional<store::Row>(client()); };
        src.ensureCoordinates = [](store::Row r) { return r; };
        registerChartViewer(shell, src);
    }
    // Runs the action's handler, then renders the regions gathered in its context into one buffer
    // and returns the size of that HTML. `area` and `action` must name a registered action,
    // because the result of find() is dereferenced directly.
    std::size_t post(std::string area, std::string action, std::multimap<std::string, std::string> fields) {
        ui::PageEvents events;
        Form form(fields);
        ActionContext cx(ws, services, events, form);
        (*actions.find(area, action))(cx);
        ui::Html h;
        ws.read([&](const WorkspaceState& s) {
            for (Region r : cx.regions()) screen.renderRegion(h, r, s);
        });
        return h.str().size();
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so ephemeris set-up
// and registration are not timed. All three benchmarks share this one instance and its state.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_OpenNatalChartViewer(benchmark::State& state) {
    Fixture& f = fixture();
    std::size_t bytes = 0;
    // Each pass repeats the same request; the counter reports the size of the last answer.
    for (auto _ : state) bytes = f.post("chart", "open", {{"kind", "natal"}, {"client", "c1"}});
    state.counters["html_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_OpenNatalChartViewer)->Unit(benchmark::kMillisecond);

void BM_TapPlanet(benchmark::State& state) {
    Fixture& f = fixture();
    // Opens the chart outside the loop, so that only the focus action and its rendering are timed.
    f.post("chart", "open", {{"kind", "natal"}, {"client", "c1"}});
    for (auto _ : state) benchmark::DoNotOptimize(f.post("chart", "focus", {{"body", "natal:Sun"}}));
}
BENCHMARK(BM_TapPlanet)->Unit(benchmark::kMillisecond);

// Partner "c2" resolves to the same row as "c1", so both people have identical birth data.
void BM_OpenSynastryViewer(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.post("chart", "open", {{"kind", "synastry"}, {"client", "c1"}, {"partner", "c2"}}));
}
BENCHMARK(BM_OpenSynastryViewer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
