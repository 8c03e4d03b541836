// The chart viewer's titles, panel conditions, state changes and markup.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/time.hpp"
#include "i18n/texts.hpp"
#include "chart_viewer/viewer_model.hpp"

namespace sl::workspace {
namespace {

using engine::ChartKind;

store::Row clientRow(std::string id, std::string name, store::CalendarDate date, std::string time,
                     std::string place, std::string zone, std::optional<double> lat, std::optional<double> lon) {
    auto cols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "id", "name", "birth_date", "birth_time", "birth_place", "timezone", "latitude", "longitude"});
    return store::Row(cols, {store::Value(id), store::Value(name), store::Value(date), store::Value(time),
                             store::Value(place), store::Value(zone), store::Value(lat), store::Value(lon)});
}

ChartPerson jane() {
    return chartPersonFrom(clientRow("a1", "Jane Doe", {1988, 3, 21}, "14:30:00", "Paris, France", "Europe/Paris",
                                     48.8566, 2.3522));
}
ChartPerson omar() {
    return chartPersonFrom(clientRow("b2", "Omar <B>", {1990, 7, 4}, "06:05:00", "Istanbul, Türkiye", "Europe/Istanbul",
                                     41.0082, 28.9784));
}

ui::Texts english() { return i18n::textsFor("en"); }

ChartContext context() {
    ChartContext cx;
    cx.now = engine::utcFromFields(2026, 12, 14, 9, 30);
    cx.localYear = 2026;
    cx.houseSystem = "placidus";
    cx.aspects = engine::defaultAspectSettings();
    return cx;
}

ChartView view(ChartKind kind) {
    ChartRequest r;
    r.kind = kind;
    r.a = jane();
    if (needsPartner(kind)) r.b = omar();
    if (kind == ChartKind::Relocation) r.place = ChartPlace{"New York, United States", 40.7128, -74.006};
    return buildChartView(r, context(), english());
}

TEST(ChartPerson, SubtitleAndBirthInstant) {
    const ChartPerson p = jane();
    EXPECT_EQ(clientSubtitle(p, english()), "March 21, 1988 · 14:30:00 · Paris, France");
    // Paris was on CET (UTC+1) in March 1988 (tzdata): 14:30 local = 13:30 UTC.
    EXPECT_EQ(engine::isoUtc(birthInstant(p)), "1988-03-21T13:30:00.000Z");
}

TEST(ChartView, TitlesAndSubtitlesOfEveryKind) {
    const std::string sub = "March 21, 1988 · 14:30:00 · Paris, France";
    const std::string subB = "July 4, 1990 · 06:05:00 · Istanbul, Türkiye";
    struct Case {
        ChartKind kind;
        std::string title;
        std::string subtitle;
        bool profection;
    } cases[] = {
        {ChartKind::Natal, "Jane Doe · Natal", sub, true},
        {ChartKind::Transit, "Jane Doe · Transit Chart (2026-12-14)", sub, true},
        {ChartKind::SolarReturn, "Jane Doe · Solar Return 2026", sub, false},
        {ChartKind::Progressed, "Jane Doe · Progressed (2026)", sub, true},
        {ChartKind::SolarArc, "Jane Doe · Solar Arc (2026)", sub, true},
        {ChartKind::Synastry, "Jane Doe ✦ Omar <B> · Synastry",
         "Jane Doe: " + sub + "  ✦  Omar <B>: " + subB, false},
        {ChartKind::Composite, "Jane Doe & Omar <B> · Composite", "Jane Doe: " + sub + "  ·  Omar <B>: " + subB,
         false},
        {ChartKind::Draconic, "Jane Doe · Draconic", sub, false},
        {ChartKind::Heliocentric, "Jane Doe · Heliocentric", sub, false},
        {ChartKind::Harmonic, "Jane Doe · Harmonic (H5)", sub, false},
        {ChartKind::Relocation, "Jane Doe · Relocation (New York, United States)",
         sub + " → New York, United States", false},
    };
    for (const Case& c : cases) {
        const ChartView v = view(c.kind);
        EXPECT_EQ(v.title, c.title);
        EXPECT_EQ(v.subtitle.value_or(""), c.subtitle) << c.title;
        EXPECT_EQ(v.profection.has_value(), c.profection) << c.title;
    }
    // The lunar return's date is the UTC date of the return found.
    const ChartView lunar = view(ChartKind::LunarReturn);
    EXPECT_EQ(lunar.title, "Jane Doe · Lunar Return (" + engine::isoUtc(lunar.derived.instant).substr(0, 10) + ")");
    EXPECT_GE(lunar.derived.instant, context().now - 1000);
    // Opened from an outreach opportunity: noon UTC of the given day.
    ChartRequest r;
    r.kind = ChartKind::Transit;
    r.a = jane();
    r.transitAt = engine::transitNoon(2027, 1, 3);
    EXPECT_EQ(buildChartView(r, context(), english()).title, "Jane Doe · Transit Chart (2027-01-03)");
}

// Tromso, 1990-12-21 12:00: the Midheaven culminates below the horizon, so
// Placidus, Koch and Regiomontanus are undefined and the chart has
// whole-sign houses; the subtitle says so. Porphyry and whole-sign itself,
// or Regiomontanus at Paris, say nothing.
TEST(ChartView, SubtitleNamesAHouseSystemThatFellBack) {
    ChartRequest r;
    r.kind = ChartKind::Natal;
    r.a = chartPersonFrom(clientRow("t1", "Tove", {1990, 12, 21}, "12:00:00", "Tromsø, Norway", "Europe/Oslo",
                                    69.65, 18.96));
    struct Case {
        const char* system;
        const char* note;  // nullptr: none
    };
    for (const Case& c : {Case{"koch", "Whole Sign houses: Koch is undefined at this latitude"},
                          Case{"regiomontanus", "Whole Sign houses: Regiomontanus is undefined at this latitude"},
                          Case{"placidus", "Whole Sign houses: Placidus (default) is undefined at this latitude"},
                          Case{"porphyry", nullptr}, Case{"whole-sign", nullptr}}) {
        ChartContext cx = context();
        cx.houseSystem = c.system;
        const ChartView v = buildChartView(r, cx, english());
        if (c.note) {
            EXPECT_EQ(v.derived.chart.houseSystem, "whole-sign") << c.system;
            EXPECT_EQ(v.houseNote, c.note) << c.system;
        } else {
            EXPECT_FALSE(v.houseNote) << c.system;
        }
    }
    r.a = jane();
    ChartContext cx = context();
    cx.houseSystem = "regiomontanus";
    EXPECT_FALSE(buildChartView(r, cx, english()).houseNote);
    r.kind = ChartKind::Harmonic;  // whole-sign by definition
    EXPECT_FALSE(buildChartView(r, cx, english()).houseNote);
}

TEST(ChartView, ProfectionCountsFromTheNatalAscendant) {
    const ChartView v = view(ChartKind::Natal);
    ASSERT_TRUE(v.profection);
    EXPECT_EQ(v.profection->age, 38);  // 21 March 1988 -> 14 December 2026
    EXPECT_EQ(v.profection->house, 38 % 12 + 1);
}

TEST(HarmonicTitle, ReplacesTheHarmonicNumber) {
    EXPECT_EQ(withHarmonicTitle("Jane · Harmonic (H5)", 12), "Jane · Harmonic (H12)");
    EXPECT_EQ(withHarmonicTitle("A (Hx) · Harmonic (H32)", 1), "A (Hx) · Harmonic (H1)");
    EXPECT_EQ(withHarmonicTitle("No number here", 7), "No number here");
}

TEST(ViewerState, ViewChangesClearFocusAndExtras) {
    ChartViewerState st;
    st.open(view(ChartKind::Harmonic));
    st.requestFocus(wheel::WheelFocus::body("natal:Sun"));
    st.toggleExtra("fortune");
    ASSERT_TRUE(st.focus);
    st.setHarmonic(0);  // "-" at H1 and anything below clamp to H1
    EXPECT_EQ(st.view->derived.harmonic, 1);
    EXPECT_EQ(st.view->title, "Jane Doe · Harmonic (H1)");
    EXPECT_FALSE(st.focus);
    EXPECT_TRUE(st.extras.empty());
    st.setHarmonic(40);
    EXPECT_EQ(st.view->title, "Jane Doe · Harmonic (H32)");

    st.requestFocus(wheel::WheelFocus::body("natal:Moon"));
    st.requestFocus(wheel::WheelFocus::body("natal:Moon"));  // same tap again
    EXPECT_FALSE(st.focus);
    st.requestFocus(wheel::WheelFocus::aspect("natal:Sun", "natal:Moon"));
    st.requestFocus(std::nullopt);  // empty space
    EXPECT_FALSE(st.focus);

    st.toggleExtra("lilith");
    st.open(view(ChartKind::Natal));
    EXPECT_TRUE(st.extras.empty());
}

std::vector<std::string> panelsOf(const std::string& html) {
    std::vector<std::string> out;
    static const std::regex re(R"re(data-panel="([a-z-]+)")re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

std::string render(const ChartViewerState& st, bool enlarged = false) {
    ui::Html h;
    renderChartViewer(h, buildViewerModel(st, engine::defaultAspectSettings(), context().now, enlarged), english());
    return h.take();
}

TEST(ViewerPanels, OrderAndConditionsPerKind) {
    struct Case {
        ChartKind kind;
        std::vector<std::string> panels;
    } cases[] = {
        // Natal: every panel the chart supports (Jane's chart has dignities,
        // patterns and aspects, and a current releasing chapter in 2026).
        {ChartKind::Natal,
         {"profection", "sect", "balance", "shape", "points", "declination", "releasing", "fixed-stars", "asteroids",
          "midpoints", "dignities", "patterns", "aspect-grid"}},
        // Synastry: only the aspects between the two and the dignities.
        {ChartKind::Synastry, {"synastry", "dignities"}},
        // A composite has no instant: nothing that needs one.
        {ChartKind::Composite, {"sect", "balance", "shape", "midpoints", "dignities", "patterns", "aspect-grid"}},
        // Heliocentric: a frame, no Sun: no sect, no points, no dignities.
        {ChartKind::Heliocentric, {"balance", "shape", "patterns", "aspect-grid"}},
        // Relocated: everything but the releasing (and no profection).
        {ChartKind::Relocation,
         {"sect", "balance", "shape", "points", "declination", "fixed-stars", "asteroids", "midpoints", "dignities",
          "patterns", "aspect-grid"}},
    };
    for (const Case& c : cases) {
        ChartViewerState st;
        st.open(view(c.kind));
        auto got = panelsOf(render(st));
        // Patterns and dignities depend on the sky; keep the test on the rule.
        const ViewerModel m = buildViewerModel(st, engine::defaultAspectSettings(), context().now, false);
        std::vector<std::string> want;
        for (const auto& p : c.panels) {
            if (p == "patterns" && !m.patterns) continue;
            if (p == "dignities" && !m.dignities) continue;
            want.push_back(p);
        }
        EXPECT_EQ(got, want) << static_cast<int>(c.kind);
    }
}

TEST(ViewerMarkup, HeaderWheelAndEscaping) {
    ChartViewerState st;
    st.open(view(ChartKind::Synastry));
    const std::string html = render(st);
    EXPECT_NE(html.find("Jane Doe ✦ Omar &lt;B&gt; · Synastry"), std::string::npos);
    EXPECT_EQ(html.find("Omar <B>"), std::string::npos);
    EXPECT_NE(html.find("Synastry aspects: Jane Doe × Omar &lt;B&gt;"), std::string::npos);
    EXPECT_NE(html.find("<svg"), std::string::npos);
    EXPECT_NE(html.find("data-focus-action=\"/act/chart/focus\""), std::string::npos);
    EXPECT_NE(html.find("Tip: tap a planet or an aspect line to focus it. Tap empty space to reset."), std::string::npos);
    EXPECT_NE(html.find("title=\"Enlarge\""), std::string::npos);
    EXPECT_NE(html.find("Export PDF"), std::string::npos);
    EXPECT_NE(html.find("<caption>Bi-wheel chart</caption>"), std::string::npos);
    EXPECT_NE(html.find("<th scope=\"row\">Transit Sun</th>"), std::string::npos);

    st.requestFocus(wheel::WheelFocus::body("natal:Sun"));
    const std::string focused = render(st, true);
    EXPECT_NE(focused.find("Tip: tap a planet or an aspect line to focus it · Esc / tap empty space to reset."),
              std::string::npos);
    EXPECT_NE(focused.find("cw-dim"), std::string::npos);
    EXPECT_NE(focused.find("dialog-enlarged"), std::string::npos);
    EXPECT_NE(focused.find("title=\"Shrink\""), std::string::npos);
}

TEST(ViewerMarkup, HarmonicControls) {
    ChartViewerState st;
    st.open(view(ChartKind::Harmonic));
    st.setHarmonic(7);
    const std::string html = render(st);
    EXPECT_NE(html.find("Jane Doe · Harmonic (H7)"), std::string::npos);
    EXPECT_NE(html.find(R"(class="btn btn-small cv-h is-on" aria-label="H7" title="H7")"), std::string::npos);
    // The steps are named by what they do, for the ear and the tooltip.
    EXPECT_NE(html.find(R"(aria-label="Previous harmonic" title="Previous harmonic" hx-post="/act/chart/harmonic" )"
                        R"(hx-vals="{&quot;n&quot;:&quot;6&quot;}">−</button>)"),
              std::string::npos);
    EXPECT_NE(html.find(R"(aria-label="Next harmonic" title="Next harmonic" hx-post="/act/chart/harmonic" )"
                        R"(hx-vals="{&quot;n&quot;:&quot;8&quot;}">+</button>)"),
              std::string::npos);
}

TEST(ViewerMarkup, PatternRowsFocusTheWheelAndGridCellsCarryTooltips) {
    ChartViewerState st;
    st.open(view(ChartKind::Natal));
    ViewerModel m = buildViewerModel(st, engine::defaultAspectSettings(), context().now, false);
    ASSERT_TRUE(m.grid);
    std::string html = render(st);
    // A tooltip per aspect cell: row key, symbol, column key, " · ", orb.
    static const std::regex tip(R"re(title="(Sun|Moon|Mercury|Venus|Mars|Jupiter|Saturn|Uranus|Neptune|Pluto) [^ ]+ (Sun|Moon|Mercury|Venus|Mars|Jupiter|Saturn|Uranus|Neptune|Pluto) · \d+°\d\d′")re");
    EXPECT_TRUE(std::regex_search(html, tip));
    if (m.patterns) {
        const auto& p = m.patterns->front();
        std::vector<std::string> ids;
        for (const auto& b : p.bodies) ids.push_back("natal:" + b);
        st.requestFocus(wheel::WheelFocus::pattern(ids));
        html = render(st);
        EXPECT_NE(html.find("cv-pattern is-on"), std::string::npos);
    }
}

TEST(PanelFormats, DeclinationOrbAndDegrees) {
    EXPECT_EQ(declinationText(23.4333), "+23°26′");
    EXPECT_EQ(declinationText(-0.5), "\u22120°30′");
    EXPECT_EQ(declinationText(10.9999), "+11°00′");  // 59.994' rounds to 60: carried
    EXPECT_EQ(declinationText(0), "+0°00′");
    // Degrees and arc-minutes, cut toward zero (never the next sign).
    EXPECT_EQ(orbText(2.26), "2°15′");
    EXPECT_EQ(orbText(0.96), "0°57′");
    EXPECT_EQ(orbText(0.45), "0°27′");
    EXPECT_EQ(degreeText(29.99), "29°59′");
    EXPECT_EQ(degreeText(29.9999999), "29°59′");
    EXPECT_EQ(degreeText(12.0 + 34.0 / 60), "12°34′");
    EXPECT_EQ(degreeText(0), "0°00′");
    EXPECT_EQ(withVs("\u2609"), "\u2609\uFE0E");
    EXPECT_EQ(withVs("Asc"), "Asc");
}

TEST(SignForecast, TitleInTheInterfaceLanguage) {
    SignForecastState st;
    st.open = true;
    st.sign = st.chartSign = 4;
    st.month = st.chartMonth = 6;
    st.year = st.chartYear = 2025;
    st.chart = engine::signForecastChart(4, 6, 2025);
    const SignForecastModel m = buildSignForecastModel(st, engine::defaultAspectSettings(), false, english());
    EXPECT_EQ(m.chartTitle, "\u264C\uFE0E Leo · June 2025");
    // Sign and month names follow the interface language (Turkish here).
    const ui::Texts turkish("tr", std::make_shared<const ui::TextTable>());
    const SignForecastModel tr = buildSignForecastModel(st, engine::defaultAspectSettings(), false, turkish);
    EXPECT_EQ(tr.chartTitle, "\u264C\uFE0E Aslan · Haziran 2025");
}

}  // namespace
}  // namespace sl::workspace
