#include "chart_viewer/viewer_actions.hpp"
#include "chart_viewer/viewer_ai.hpp"
#include "chart_viewer/birth_data_trust.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <limits>
#include <memory>
#include <cmath>
#include <ctime>

#include "chart_viewer/chart_export.hpp"
#include "engine/time.hpp"
#include "clients/client_records.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"

namespace sl::workspace {

namespace {

// The source registerChartViewer was given, for other features' openChart
// calls (chartClientSource()); the viewer's own actions use their wiring.
const ChartClientSource* g_registeredSource = nullptr;

struct Snapshot {
    ChartContext context;
    ui::Texts texts;
};

Snapshot snapshot(ActionContext& cx) {
    return cx.edit([](WorkspaceState& s) {
        Snapshot snap;
        snap.context.now = s.clock.nowUtcMs();
        snap.context.localYear = s.clock.localToday().year;
        snap.context.houseSystem = s.settings.houseSystem;
        snap.context.aspects = engineAspectSettings(s.settings);
        snap.texts = s.texts;
        return snap;
    });
}

// An int field (spaces around it allowed); BadRequest when it is no number
// or out of int's range.
int intField(const Form& form, std::string_view name) {
    const long long v = form.integer(name);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw BadRequest("number out of range");
    return static_cast<int>(v);
}

// The focus a tap asks for: a body, an aspect line, a pattern's members, or
// nothing (empty space, Escape).
std::optional<wheel::WheelFocus> requestedFocus(const Form& form) {
    if (form.has("body") && !form.get("body").empty()) return wheel::WheelFocus::body(form.get("body"));
    if (form.has("a") && form.has("b")) return wheel::WheelFocus::aspect(form.get("a"), form.get("b"));
    if (form.has("pattern")) {
        const auto j = nlohmann::json::parse(form.get("pattern"), nullptr, false);
        if (!j.is_array()) throw BadRequest("pattern is not a list");
        std::vector<std::string> ids;
        for (const auto& e : j) {
            if (!e.is_string()) throw BadRequest("pattern member is not a text");
            ids.push_back(e.get<std::string>());
        }
        return wheel::WheelFocus::pattern(std::move(ids));
    }
    return std::nullopt;
}

}  // namespace

const ChartClientSource& chartClientSource() {
    static const ChartClientSource none;
    return g_registeredSource ? *g_registeredSource : none;
}

bool openChart(ActionContext& cx, const ChartClientSource& clients, engine::ChartKind kind,
               const std::string& clientId, const std::string& partnerId, std::optional<ChartPlace> place,
               std::optional<engine::UtcMs> transitAt) {
    if (!clients.find) return false;
    auto rowA = clients.find(clientId);
    if (!rowA) throw BadRequest("unknown client");
    std::optional<store::Row> rowB;
    if (needsPartner(kind)) {
        rowB = clients.find(partnerId);
        if (!rowB || partnerId == clientId) throw BadRequest("unknown partner");
    }
    if (kind == engine::ChartKind::Relocation && !place) throw BadRequest("no place to relocate to");

    const Snapshot snap = snapshot(cx);
    ChartRequest request;
    request.kind = kind;
    // Coordinates first (Synastry and composite resolve both people at once);
    // a found place is stored even when no chart opens after all.
    bool stored = false;
    if (needsCoordinates(kind) && clients.ensureCoordinates) {
        const auto resolve = [&](std::optional<store::Row>& row) {
            const bool had = store::hasCoordinates(*row);
            row = clients.ensureCoordinates(std::move(*row));
            stored = stored || (!had && store::hasCoordinates(*row));
        };
        resolve(rowA);
        if (rowB) resolve(rowB);
    }
    // A place found for a client is stored even when no chart opens: the
    // workspace reloads its rows and the alerts are refreshed.
    if (stored) cx.edit([&](WorkspaceState& s) { cx.changeCycle(s, {.alerts = true}); });
    request.a = chartPersonFrom(*rowA);
    if (rowB) request.b = chartPersonFrom(*rowB);
    if (needsCoordinates(kind) && (!request.a.hasCoordinates() || (request.b && !request.b->hasCoordinates()))) {
        cx.alert(std::string(snap.texts.get("geocodeBackfillBtn")));
        if (!stored) cx.noRerender();
        return false;
    }
    request.place = std::move(place);
    request.transitAt = transitAt;

    ChartView view;
    try {
        view = buildChartView(request, snap.context, snap.texts);
    } catch (const std::exception& e) {
        store::logError("Chart computation failed:", e.what());
        cx.alert(snap.texts.fill("chartComputeFailed", {{"reason", e.what()}}));
        cx.noRerender();
        return false;
    }
    cx.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>().open(std::move(view)); });
    if (!stored) cx.rerender(Region::Dialogs);
    return true;
}

ChartClientSource databaseClientSource(std::function<store::Database*()> database, store::PlaceLookup lookup) {
    ChartClientSource src;
    src.find = [database](const std::string& id) -> std::optional<store::Row> {
        store::Database* db = database ? database() : nullptr;
        if (!db) return std::nullopt;
        auto rows = db->query("SELECT * FROM clients WHERE id::text = $1", {id});
        if (!rows || rows->empty()) return std::nullopt;  // a failed query is logged by the service
        return rows->front();
    };
    src.ensureCoordinates = [database, lookup = std::move(lookup)](store::Row row) {
        store::Database* db = database ? database() : nullptr;
        if (!db) return row;
        return store::ensureCoordinates(*db, std::move(row), lookup);
    };
    return src;
}

namespace {

// The viewer's wiring object.
struct ChartViewerFeature {
    ChartClientSource clients;
};

void drawChartViewer(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const bool enlarged = s.enlargedDialogs.contains(std::string(kChartViewerDialog));
    const auto aspects = engineAspectSettings(s.settings);
    ViewerModel m = buildViewerModel(s.slice<ChartViewerState>(), aspects, s.clock.nowUtcMs(), enlarged);
    addInterpretSlots(m, s.slice<ChartViewerState>(), s.slice<ViewerAiState>(), aspects, t);
    addBirthDataTrust(m, s.slice<ChartViewerState>(), s, t);
    renderChartViewer(h, m, t);
}

void drawSignForecast(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const bool enlarged = s.enlargedDialogs.contains(std::string(kSignForecastDialog));
    const SignForecastModel m =
        buildSignForecastModel(s.slice<SignForecastState>(), engineAspectSettings(s.settings), enlarged, t);
    renderSignForecast(h, m, t);
}

void openChartAction(const ChartViewerFeature& f, ActionContext& cx) {
    const auto kind = chartKindFromName(cx.form.get("kind"));
    if (!kind) throw BadRequest("unknown chart kind");
    std::optional<ChartPlace> place;
    if (*kind == engine::ChartKind::Relocation) {
        // The place picked in the card's relocation picker.
        const double lat = cx.form.number("latitude");
        const double lon = cx.form.number("longitude");
        if (std::fabs(lat) > 90 || std::fabs(lon) > 180) throw BadRequest("relocation place without coordinates");
        place = ChartPlace{cx.form.get("label"), lat, lon};
    }
    std::optional<engine::UtcMs> at;
    if (cx.form.has("date")) {
        const auto d = engine::parseCivilDate(cx.form.get("date"));
        if (!d) throw BadRequest("date is not YYYY-MM-DD");
        at = engine::transitNoon(d->year, d->month, d->day);
    }
    openChart(cx, f.clients, *kind, cx.form.get("client"), cx.form.get("partner"), std::move(place), at);
}

void focusChart(ActionContext& cx) {
    auto requested = requestedFocus(cx.form);
    cx.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>().requestFocus(std::move(requested)); });
    cx.rerender(Region::Dialogs);
}

void toggleExtraPoint(ActionContext& cx) {
    const std::string key = cx.form.get("key");
    if (key.empty()) throw BadRequest("no extra point");
    cx.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>().toggleExtra(key); });
    cx.rerender(Region::Dialogs);
}

void setHarmonic(ActionContext& cx) {
    const int n = intField(cx.form, "n");
    cx.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>().setHarmonic(n); });
    cx.rerender(Region::Dialogs);
}

// ---- monthly sign forecast ---------------------------------------------------

void openSignForecast(ActionContext& cx) {
    cx.edit([](WorkspaceState& s) {
        auto& f = s.slice<SignForecastState>();
        f = SignForecastState{};
        f.open = true;
        const store::CalendarDate today = s.clock.localToday();
        f.month = today.month;
        f.year = today.year;
    });
    cx.rerender(Region::Dialogs);
}

void applyForecastFields(SignForecastState& f, const Form& form) {
    if (form.has("sign")) {
        const int v = intField(form, "sign");
        if (v < 0 || v > 11) throw BadRequest("sign out of range");
        f.sign = v;
    }
    if (form.has("month")) {
        const int v = intField(form, "month");
        if (v < 1 || v > 12) throw BadRequest("month out of range");
        f.month = v;
    }
    if (form.has("year")) {
        // Not a number, or 0: the previous year stays (the field is typed
        // into, and an unfinished year is no error).
        try {
            const int v = intField(form, "year");
            if (v != 0) f.year = v;
        } catch (const BadRequest&) {
        }
    }
}

void keepForecastFields(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) { applyForecastFields(s.slice<SignForecastState>(), cx.form); });
    cx.rerender(Region::Dialogs);
}

void createSignForecast(ActionContext& cx) {
    SignForecastState f = cx.edit([&](WorkspaceState& s) {
        auto& st = s.slice<SignForecastState>();
        applyForecastFields(st, cx.form);
        return st;
    });
    engine::Chart chart;
    try {
        chart = engine::signForecastChart(f.sign, f.month, f.year);
    } catch (const std::exception& e) {
        store::logError("Chart computation failed:", e.what());
        cx.edit([&](WorkspaceState& s) { cx.alert(s.texts.fill("chartComputeFailed", {{"reason", e.what()}})); });
        cx.noRerender();
        return;
    }
    cx.edit([&](WorkspaceState& s) {
        auto& st = s.slice<SignForecastState>();
        st.chart = std::move(chart);
        st.chartSign = f.sign;
        st.chartMonth = f.month;
        st.chartYear = f.year;
        st.focus.reset();
        ++st.serial;
    });
    cx.rerender(Region::Dialogs);
}

void focusSignForecast(ActionContext& cx) {
    auto requested = requestedFocus(cx.form);
    cx.edit([&](WorkspaceState& s) {
        auto& f = s.slice<SignForecastState>();
        f.focus = wheel::toggleFocus(f.focus, std::move(requested));
    });
    cx.rerender(Region::Dialogs);
}

}  // namespace

void registerChartViewer(Shell& shell, ChartClientSource clients) {
    auto f = std::make_shared<ChartViewerFeature>();
    f->clients = std::move(clients);
    g_registeredSource = &f->clients;
    std::shared_ptr<const ChartViewerFeature> feature = f;

    shell.screen.addStylesheet("/wheel.css");
    shell.screen.addScript("/wheel.js");
    shell.screen.addDialog({std::string(kChartViewerDialog),
                            [](const WorkspaceState& s) { return s.slice<ChartViewerState>().view.has_value(); },
                            drawChartViewer, [](WorkspaceState& s) { s.slice<ChartViewerState>().close(); }});
    shell.screen.addDialog({std::string(kSignForecastDialog),
                            [](const WorkspaceState& s) { return s.slice<SignForecastState>().open; },
                            drawSignForecast,
                            [](WorkspaceState& s) {
                                auto& fc = s.slice<SignForecastState>();
                                fc.open = false;
                                fc.focus.reset();
                            }});

    auto& a = shell.actions;
    a.add("chart", "open", feature, openChartAction);
    a.add("chart", "focus", focusChart);
    a.add("chart", "extra", toggleExtraPoint);
    a.add("chart", "harmonic", setHarmonic);
    registerChartExport(a);
    registerViewerAi(shell);
    a.add("forecast", "open", openSignForecast);
    a.add("forecast", "fields", keepForecastFields);
    a.add("forecast", "create", createSignForecast);
    a.add("forecast", "focus", focusSignForecast);
}

}  // namespace sl::workspace
