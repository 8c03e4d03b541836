// The chart report of the viewer ("Export PDF") and the outreach composer
// ("Prepare chart PDF"): what goes into the report, and what the user sees
// when the save works, is cancelled or fails.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "chart_viewer/chart_export.hpp"
#include "i18n/texts.hpp"
#include "ui/page_events.hpp"

namespace sl::workspace {
namespace {

// Records saves and answers as told.
struct RecordingServices : ui::NativeServices {
    std::expected<bool, std::string> answer = true;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> saved;
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>& bytes, const std::string& name) override {
        saved.emplace_back(name, bytes);
        return answer;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

store::Row row(std::string id, std::string name, std::optional<double> lat, std::optional<double> lon) {
    auto cols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
        "id", "name", "birth_date", "birth_time", "birth_place", "timezone", "latitude", "longitude"});
    return store::Row(cols, {store::Value(id), store::Value(name), store::Value(store::CalendarDate{1988, 3, 21}),
                             store::Value("14:30:00"), store::Value("Paris"), store::Value("Europe/Paris"),
                             store::Value(lat), store::Value(lon)});
}

ChartPerson person(std::string name, double lat, double lon, std::string date) {
    ChartPerson p;
    p.id = name;
    p.name = std::move(name);
    p.birthDate = std::move(date);
    p.birthTime = "14:30:00";
    p.birthPlace = "Paris";
    p.timezone = "Europe/Paris";
    p.latitude = lat;
    p.longitude = lon;
    return p;
}

std::vector<std::string> alerts(const ui::PageEvents& ev) {
    std::vector<std::string> out;
    for (const auto& e : ev.list())
        if (e.kind == ui::PageEvent::Kind::Alert) out.push_back(e.value);
    return out;
}

class ChartExport : public ::testing::Test {
protected:
    Workspace ws;
    RecordingServices services;
    std::map<std::string, store::Row> rows;
    ChartClientSource clients;
    ui::Texts texts = i18n::textsFor("en");

    void SetUp() override {
        ws.edit([&](WorkspaceState& s) {
            s.texts = texts;
            s.settings.astrologerName = "  Mira Stern ";
        });
        rows.emplace("jane", row("jane", "Jane Doe", 48.85, 2.35));
        rows.emplace("lost", row("lost", "Lost", std::nullopt, std::nullopt));
        clients.find = [this](const std::string& id) -> std::optional<store::Row> {
            auto it = rows.find(id);
            if (it == rows.end()) return std::nullopt;
            return it->second;
        };
        clients.ensureCoordinates = [](store::Row r) { return r; };
    }

    ChartView natalView() {
        ChartRequest r;
        r.a = person("Jane Doe", 48.85, 2.35, "1988-03-21");
        return buildChartView(r, context(), texts);
    }
    ChartContext context() {
        ChartContext c;
        c.now = 1.7e12;
        c.localYear = 2023;
        return c;
    }
    ui::PageEvents run(const std::function<void(ActionContext&)>& f) {
        ui::PageEvents events;
        const Form form;
        ActionContext cx(ws, services, events, form);
        f(cx);
        return events;
    }
};

TEST_F(ChartExport, HouseSystemNames) {
    const std::pair<const char*, const char*> names[] = {
        {"placidus", "Placidus (default)"}, {"whole-sign", "Whole Sign"}, {"equal", "Equal"},
        {"porphyry", "Porphyry"},           {"koch", "Koch"},             {"regiomontanus", "Regiomontanus"},
        {"unknown", "unknown"},
    };
    for (const auto& [key, name] : names) EXPECT_EQ(houseSystemDisplayName(key, texts), name) << key;
}

TEST_F(ChartExport, InputFromANatalAndASynastryView) {
    const auto natal = chartReportInput(natalView(), "  Mira Stern ", texts);
    EXPECT_EQ(natal.title, "Jane Doe · Natal");
    EXPECT_TRUE(natal.subtitle.has_value());
    EXPECT_EQ(natal.houseSystemValue, "Placidus (default)");
    EXPECT_EQ(natal.astrologerName, std::optional<std::string>("Mira Stern"));
    EXPECT_TRUE(natal.transits.empty());
    EXPECT_TRUE(natal.aspects.empty());
    EXPECT_EQ(natal.labels.positions, "Planet Positions");
    EXPECT_EQ(natal.labels.aspects, "Synastry aspects");
    EXPECT_FALSE(chartReportInput(natalView(), " ", texts).astrologerName.has_value());

    ChartRequest r;
    r.kind = engine::ChartKind::Synastry;
    r.a = person("Jane Doe", 48.85, 2.35, "1988-03-21");
    r.b = person("Omar", 41.0, 29.0, "1990-07-04");
    const ChartView view = buildChartView(r, context(), texts);
    const auto syn = chartReportInput(view, "", texts);
    EXPECT_EQ(syn.transits.size(), 10u);
    ASSERT_TRUE(view.derived.aspects.has_value());
    EXPECT_EQ(syn.aspects.size(), view.derived.aspects->size());
    EXPECT_EQ(syn.nameA, view.nameA);
    EXPECT_EQ(syn.nameB, view.nameB);
}

// The second column says what the outer ring holds.
TEST_F(ChartExport, OuterColumnNamedForWhatTheRingHolds) {
    const std::pair<engine::ChartKind, const char*> kinds[] = {
        {engine::ChartKind::Transit, "Transit"},
        {engine::ChartKind::Progressed, "Progressed"},
        {engine::ChartKind::SolarArc, "Directed"},
    };
    for (const auto& [kind, column] : kinds) {
        ChartRequest r;
        r.kind = kind;
        r.a = person("Jane Doe", 48.85, 2.35, "1988-03-21");
        const auto in = chartReportInput(buildChartView(r, context(), texts), "", texts);
        EXPECT_FALSE(in.transits.empty()) << column;
        EXPECT_FALSE(in.nameB.has_value()) << column;
        EXPECT_EQ(in.outerColumn, column);
        const auto pages = reports::chartReportPages(in);
        ASSERT_FALSE(pages.empty());
        EXPECT_NE(pages[0].find(std::string(">") + column + "</text>"), std::string::npos) << column;
    }
}

TEST_F(ChartExport, AttachLineOnlyOnce) {
    const std::string line = "P.S. I have attached your personal chart report to this email.";
    const std::string once = withAttachLine("Dear Jane,", line);
    EXPECT_EQ(once, "Dear Jane,\n\n" + line);
    EXPECT_EQ(withAttachLine(once, line), once);
    EXPECT_EQ(withAttachLine("", line), "\n\n" + line);
}

TEST_F(ChartExport, ExportSavesTheShownChart) {
    // Nothing shown: nothing happens.
    EXPECT_TRUE(run(exportChartPdf).empty());
    EXPECT_TRUE(services.saved.empty());

    ws.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>().open(natalView()); });
    const auto ev = run(exportChartPdf);
    EXPECT_TRUE(alerts(ev).empty());
    ASSERT_EQ(services.saved.size(), 1u);
    EXPECT_EQ(services.saved[0].first, "Starledger_Jane_Doe_Natal.pdf");
    const auto& bytes = services.saved[0].second;
    ASSERT_GT(bytes.size(), 1000u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "%PDF-");
}

TEST_F(ChartExport, CancelledSaysNothingAFailureIsAlerted) {
    ws.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>().open(natalView()); });
    services.answer = false;
    EXPECT_TRUE(alerts(run(exportChartPdf)).empty());
    services.answer = std::unexpected(std::string("Permission denied"));
    EXPECT_EQ(alerts(run(exportChartPdf)), std::vector<std::string>{"Permission denied"});
    // The busy mark was cleared: the next export runs again.
    services.answer = true;
    services.saved.clear();
    run(exportChartPdf);
    EXPECT_EQ(services.saved.size(), 1u);
}

TEST_F(ChartExport, OutreachPdfAddsThePostscriptOnceAfterASave) {
    const std::string line = "P.S. I have attached your personal chart report to this email.";
    std::string body = "Dear Jane,";
    run([&](ActionContext& cx) { body = prepareOutreachPdf(cx, clients, "jane", body); });
    EXPECT_EQ(body, "Dear Jane,\n\n" + line);
    ASSERT_EQ(services.saved.size(), 1u);
    EXPECT_EQ(services.saved[0].first, "Starledger_Jane_Doe_Natal.pdf");
    run([&](ActionContext& cx) { body = prepareOutreachPdf(cx, clients, "jane", body); });
    EXPECT_EQ(body, "Dear Jane,\n\n" + line);
    EXPECT_EQ(services.saved.size(), 2u);

    // Cancelled: nothing attached, so no postscript; a failure is alerted.
    services.answer = false;
    std::string other = "Hi";
    run([&](ActionContext& cx) { other = prepareOutreachPdf(cx, clients, "jane", other); });
    EXPECT_EQ(other, "Hi");
    services.answer = std::unexpected(std::string("No space left on device"));
    const auto ev = run([&](ActionContext& cx) { other = prepareOutreachPdf(cx, clients, "jane", other); });
    EXPECT_EQ(other, "Hi");
    EXPECT_EQ(alerts(ev), std::vector<std::string>{"No space left on device"});
}

TEST_F(ChartExport, OutreachPdfWithoutCoordinatesAlertsAndSavesNothing) {
    std::string body = "Hi";
    const auto ev = run([&](ActionContext& cx) { body = prepareOutreachPdf(cx, clients, "lost", body); });
    EXPECT_EQ(alerts(ev), std::vector<std::string>{"Resolve Client Locations"});
    EXPECT_EQ(body, "Hi");
    EXPECT_TRUE(services.saved.empty());
}

}  // namespace
}  // namespace sl::workspace
