#include "chart_viewer/chart_export.hpp"

#include "clients/client_records.hpp"
#include "engine/extra_points.hpp"
#include "store/diag_log.hpp"

namespace sl::workspace {
namespace {

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(first, last - first + 1));
}

// One export at a time per process: a second press while one runs (a stale
// page, a double click the browser let through) is ignored.
struct ExportState {
    bool running = false;
};

// Builds and saves; the error text for the log line and the alert, or
// nothing (saved, or the save dialog was cancelled).
std::optional<std::string> buildAndSave(ActionContext& cx, const reports::ChartReportInput& input, bool& saved) {
    saved = false;
    auto doc = reports::buildChartReport(input);
    if (!doc) return doc.error();
    auto answer = cx.services().savePdf(doc->pdf, doc->fileName);
    if (!answer) return answer.error();
    saved = *answer;
    return std::nullopt;
}

}  // namespace

std::string houseSystemDisplayName(std::string_view key, const ui::Texts& t) {
    for (const auto& option : houseSystemOptions())
        if (option.value == key) return std::string(t.get(option.labelKey));
    return std::string(key);
}

reports::ChartReportLabels chartReportLabels(const ui::Texts& t) {
    return {std::string(t.get("pdfPositions")), std::string(t.get("synastryAspects")),
            std::string(t.get("houseSystemLabel")), std::string(t.get("pdfGeneratedBy")),
            std::string(t.get("pointsTitle"))};
}

reports::ChartReportInput chartReportInput(const ChartView& view, std::string_view astrologerName,
                                           const ui::Texts& texts) {
    reports::ChartReportInput in;
    in.chart = view.derived.chart;
    in.transits = view.derived.transits;
    if (view.derived.aspects) in.aspects = *view.derived.aspects;
    // The points the viewer's points panel lists, in its order.
    const auto extras =
        engine::wheelExtras(view.derived.chart, view.derived.aspects.has_value() || view.derived.frame.has_value());
    for (std::size_t i = 0; i < engine::kExtraPoints.size() && i < extras.size(); ++i) {
        if (extras[i].key != engine::kExtraPoints[i].key) break;  // asteroids only (no Sun or Moon)
        in.points.push_back({extras[i].glyph, std::string(texts.get(engine::kExtraPoints[i].textKey)),
                             extras[i].longitude});
    }
    in.title = view.title;
    in.subtitle = view.subtitle;
    in.houseSystemValue = houseSystemDisplayName(view.derived.chart.houseSystem, texts);
    if (auto name = trimmed(astrologerName); !name.empty()) in.astrologerName = std::move(name);
    in.nameA = view.nameA;
    in.nameB = view.nameB;
    // The outer ring of a progressed or directed chart holds no transits.
    switch (view.derived.kind) {
        case engine::ChartKind::Progressed: in.outerColumn = std::string(texts.get("reportColumnProgressed")); break;
        case engine::ChartKind::SolarArc: in.outerColumn = std::string(texts.get("reportColumnDirected")); break;
        default: in.outerColumn = std::string(texts.get("reportColumnTransit")); break;
    }
    in.labels = chartReportLabels(texts);
    return in;
}

std::string withAttachLine(std::string body, std::string_view line) {
    if (body.find(line) != std::string::npos) return body;
    body += "\n\n";
    body += line;
    return body;
}

void exportChartPdf(ActionContext& cx) {
    cx.noRerender();
    // What is shown, copied under the lock; the work runs without it.
    auto input = cx.edit([](WorkspaceState& s) -> std::optional<reports::ChartReportInput> {
        auto& viewer = s.slice<ChartViewerState>();
        auto& busy = s.slice<ExportState>();
        if (!viewer.view || busy.running) return std::nullopt;
        busy.running = true;
        return chartReportInput(*viewer.view, s.settings.astrologerName, s.texts);
    });
    if (!input) return;
    bool saved = false;
    std::optional<std::string> error;
    try {
        error = buildAndSave(cx, *input, saved);
    } catch (const std::exception& e) {
        error = e.what();
    }
    cx.edit([](WorkspaceState& s) { s.slice<ExportState>().running = false; });
    if (error) {
        store::logError("PDF export failed:", *error);
        cx.alert(*error);
    }
}

std::string prepareOutreachPdf(ActionContext& cx, const ChartClientSource& clients, const std::string& clientId,
                               const std::string& emailBody) {
    struct Snap {
        ChartContext context;
        ui::Texts texts;
        std::string astrologerName;
    };
    const Snap snap = cx.edit([](WorkspaceState& s) {
        Snap out;
        out.context.now = s.clock.nowUtcMs();
        out.context.localYear = s.clock.localToday().year;
        out.context.houseSystem = s.settings.houseSystem;
        out.context.aspects = engineAspectSettings(s.settings);
        out.texts = s.texts;
        out.astrologerName = s.settings.astrologerName;
        return out;
    });
    std::optional<std::string> error;
    bool saved = false;
    try {
        auto row = clients.find ? clients.find(clientId) : std::nullopt;
        if (!row) throw BadRequest("unknown client");
        const bool had = store::hasCoordinates(*row);
        if (!had && clients.ensureCoordinates) {
            *row = clients.ensureCoordinates(std::move(*row));
            if (store::hasCoordinates(*row)) cx.edit([&](WorkspaceState& s) { cx.changeCycle(s, {.alerts = true}); });
        }
        ChartRequest request;
        request.kind = engine::ChartKind::Natal;
        request.a = chartPersonFrom(*row);
        if (!request.a.hasCoordinates()) {
            cx.alert(std::string(snap.texts.get("geocodeBackfillBtn")));
            return emailBody;
        }
        const ChartView view = buildChartView(request, snap.context, snap.texts);
        reports::ChartReportInput input = chartReportInput(view, snap.astrologerName, snap.texts);
        // The natal report carries no outer ring and no aspect list.
        input.transits.clear();
        input.aspects.clear();
        input.nameA.reset();
        input.nameB.reset();
        error = buildAndSave(cx, input, saved);
    } catch (const BadRequest&) {
        throw;
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (error) {
        store::logError("Prepare email PDF failed:", *error);
        cx.alert(*error);
        return emailBody;
    }
    return saved ? withAttachLine(emailBody, snap.texts.get("emailAttachLine")) : emailBody;
}

void registerChartExport(ActionRegistry& actions) { actions.add("chart", "export-pdf", exportChartPdf); }

}  // namespace sl::workspace
