// The viewer's routes: the coordinate precondition and its alert, the
// relocation place, taps, extra points and harmonic steps.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "i18n/texts.hpp"
#include "ui/page_events.hpp"
#include "chart_viewer/viewer_actions.hpp"

namespace sl::workspace {
namespace {

struct NoServices : ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

store::Row row(std::string id, std::string name, std::optional<double> lat, std::optional<double> lon,
               store::CalendarDate born = {1988, 3, 21}) {
    auto cols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "id", "name", "birth_date", "birth_time", "birth_place", "timezone", "latitude", "longitude"});
    return store::Row(cols, {store::Value(id), store::Value(name), store::Value(born),
                             store::Value("14:30:00"), store::Value("Nowhere"), store::Value("Europe/Paris"),
                             store::Value(lat), store::Value(lon)});
}

class ViewerRoutes : public ::testing::Test {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    NoServices services;
    std::map<std::string, store::Row> rows;
    int lookups = 0;

    void SetUp() override {
        ws.edit([](WorkspaceState& s) { s.texts = i18n::textsFor("en"); });
        rows.emplace("jane", row("jane", "Jane", 48.85, 2.35));
        rows.emplace("nocoords", row("nocoords", "Lost", std::nullopt, std::nullopt));
        rows.emplace("found", row("found", "Found", std::nullopt, std::nullopt));
        // Beyond the ephemeris files (5400 BC .. 5400 AD).
        rows.emplace("far", row("far", "Far", 48.85, 2.35, {9000, 6, 1}));
        Shell shell{ws, screen, actions};
        ChartClientSource src;
        src.find = [this](const std::string& id) -> std::optional<store::Row> {
            auto it = rows.find(id);
            if (it == rows.end()) return std::nullopt;
            return it->second;
        };
        // Stands in for the geocoding look-up: only "found" gets a place.
        src.ensureCoordinates = [this](store::Row r) {
            ++lookups;
            if (r.text("id") == "found" && r.isNull("latitude")) {
                r.set("latitude", 41.0);
                r.set("longitude", 29.0);
            }
            return r;
        };
        registerChartViewer(shell, src);
    }

    ui::PageEvents post(std::string area, std::string action, std::multimap<std::string, std::string> fields) {
        ui::PageEvents events;
        Form form(fields);
        ActionContext cx(ws, services, events, form);
        (*actions.find(area, action))(cx);
        return events;
    }
    std::optional<ChartView> view() {
        return ws.read([](const WorkspaceState& s) { return s.slice<ChartViewerState>().view; });
    }
};

TEST_F(ViewerRoutes, MissingCoordinatesAlertAndOpenNothing) {
    auto ev = post("chart", "open", {{"kind", "natal"}, {"client", "nocoords"}});
    ASSERT_EQ(ev.list().size(), 1u);
    EXPECT_EQ(ev.list()[0].value, "Resolve Client Locations");
    EXPECT_FALSE(view());
    EXPECT_EQ(lookups, 1);  // the look-up is tried first

    // Synastry: either person without coordinates stops it.
    ev = post("chart", "open", {{"kind", "synastry"}, {"client", "jane"}, {"partner", "nocoords"}});
    EXPECT_EQ(ev.list().size(), 1u);
    EXPECT_FALSE(view());
}

// A chart the engine cannot compute says why, in an alert, and opens
// nothing (the log keeps the same reason).
TEST_F(ViewerRoutes, AChartThatCannotBeComputedAlertsTheReason) {
    ::testing::internal::CaptureStderr();
    auto ev = post("chart", "open", {{"kind", "natal"}, {"client", "far"}});
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(ev.list().size(), 1u);
    EXPECT_EQ(ev.list()[0].kind, ui::PageEvent::Kind::Alert);
    const std::string& text = ev.list()[0].value;
    EXPECT_TRUE(text.starts_with("The chart cannot be computed: ")) << text;
    EXPECT_GT(text.size(), std::string("The chart cannot be computed: ").size()) << "no reason given";
    EXPECT_NE(log.find("Chart computation failed: " + text.substr(text.find(": ") + 2)), std::string::npos) << log;
    EXPECT_FALSE(view());
}

TEST_F(ViewerRoutes, FoundCoordinatesOpenTheChart) {
    auto ev = post("chart", "open", {{"kind", "composite"}, {"client", "jane"}, {"partner", "found"}});
    EXPECT_TRUE(ev.empty());
    ASSERT_TRUE(view());
    EXPECT_EQ(view()->title, "Jane & Found · Composite");
}

TEST_F(ViewerRoutes, HeliocentricAndRelocationNeedNoBirthCoordinates) {
    auto ev = post("chart", "open", {{"kind", "heliocentric"}, {"client", "nocoords"}});
    EXPECT_TRUE(ev.empty());
    ASSERT_TRUE(view());
    EXPECT_EQ(view()->title, "Lost · Heliocentric");
    EXPECT_EQ(lookups, 0);

    ev = post("chart", "open", {{"kind", "relocation"}, {"client", "nocoords"}, {"label", "Tokyo, Japan"},
                                {"latitude", "35.68"}, {"longitude", "139.69"}});
    EXPECT_TRUE(ev.empty());
    EXPECT_EQ(view()->title, "Lost · Relocation (Tokyo, Japan)");
    EXPECT_DOUBLE_EQ(view()->derived.chart.latitude, 35.68);
    EXPECT_THROW(post("chart", "open", {{"kind", "relocation"}, {"client", "jane"}, {"latitude", "x"}}), BadRequest);
}

TEST_F(ViewerRoutes, BadRequestsAreRefused) {
    EXPECT_THROW(post("chart", "open", {{"kind", "tarot"}, {"client", "jane"}}), BadRequest);
    EXPECT_THROW(post("chart", "open", {{"kind", "natal"}, {"client", "nobody"}}), BadRequest);
    EXPECT_THROW(post("chart", "open", {{"kind", "synastry"}, {"client", "jane"}, {"partner", "jane"}}), BadRequest);
    EXPECT_THROW(post("chart", "open", {{"kind", "transit"}, {"client", "jane"}, {"date", "2026-02-30"}}), BadRequest);
    EXPECT_THROW(post("chart", "harmonic", {{"n", "five"}}), BadRequest);
    EXPECT_THROW(post("chart", "focus", {{"pattern", "{\"a\":1}"}}), BadRequest);
}

TEST_F(ViewerRoutes, TapsExtrasAndHarmonicSteps) {
    post("chart", "open", {{"kind", "transit"}, {"client", "jane"}, {"date", "2026-12-14"}});
    EXPECT_EQ(view()->title, "Jane · Transit Chart (2026-12-14)");
    const auto focus = [&] { return ws.read([](const WorkspaceState& s) { return s.slice<ChartViewerState>().focus; }); };
    post("chart", "focus", {{"body", "transit:Mars"}});
    ASSERT_TRUE(focus());
    EXPECT_EQ(focus()->id, "transit:Mars");
    post("chart", "focus", {{"body", "transit:Mars"}});
    EXPECT_FALSE(focus());
    post("chart", "focus", {{"a", "transit:Sun"}, {"b", "natal:Moon"}});
    EXPECT_EQ(focus()->type, "asp");
    post("chart", "focus", {});
    EXPECT_FALSE(focus());
    post("chart", "focus", {{"pattern", R"(["natal:Sun","natal:Moon","natal:Mars"])"}});
    EXPECT_EQ(focus()->bodies.size(), 3u);

    post("chart", "extra", {{"key", "lilith"}});
    EXPECT_EQ(ws.read([](const WorkspaceState& s) { return s.slice<ChartViewerState>().extras; }),
              std::vector<std::string>{"lilith"});

    post("chart", "open", {{"kind", "harmonic"}, {"client", "jane"}});
    post("chart", "harmonic", {{"n", "0"}});
    EXPECT_EQ(view()->title, "Jane · Harmonic (H1)");
    post("chart", "harmonic", {{"n", "9"}});
    EXPECT_EQ(view()->title, "Jane · Harmonic (H9)");

    // Close (the shell's dialog close) drops the view, focus and extras.
    ws.edit([&](WorkspaceState& s) { screen.dialog("chart-viewer")->close(s); });
    EXPECT_FALSE(view());
}

TEST_F(ViewerRoutes, SignForecastFields) {
    post("forecast", "open", {});
    post("forecast", "fields", {{"sign", "4"}, {"month", "6"}, {"year", "2025"}});
    post("forecast", "fields", {{"year", "abc"}});  // not a number: the year stays
    post("forecast", "fields", {{"year", "0"}});    // 0: the year stays
    post("forecast", "create", {});
    const auto st = ws.read([](const WorkspaceState& s) { return s.slice<SignForecastState>(); });
    ASSERT_TRUE(st.chart);
    EXPECT_EQ(st.chartYear, 2025);
    EXPECT_EQ(st.chart->angles.ascendant, 120);
    EXPECT_EQ(st.chart->birthUtc, "2025-06-01T12:00:00.000Z");
    EXPECT_THROW(post("forecast", "fields", {{"sign", "12"}}), BadRequest);
}

}  // namespace
}  // namespace sl::workspace
