/*
 * Registers the chart viewer and the monthly sign forecast as dialogs of the screen, together with
 * the actions that change them. Actions that compute a chart copy their inputs out of the
 * workspace state inside edit(), compute outside it, and enter edit() again to store the result.
 * The dialogs draw from the stored state, so handlers change that state and name the region to
 * redraw. Client rows come through one shared source, which registerChartViewer() must set before
 * a chart can open.
 */
#include "workspace/chart_viewer_actions.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <ctime>

#include "engine/time.hpp"
#include "store/clients.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"

namespace sl::workspace {

namespace {

// Read by the open action at each call; while it has no find function, openChart() returns false.
ChartClientSource g_clients;

struct Snapshot {
    ChartContext context;
    ui::Texts texts;
};

// Copies settings, texts and the current time in one edit(), so that openChart() can compute from
// one consistent set of values after leaving it.
Snapshot snapshot(ActionContext& cx) {
    return cx.edit([](WorkspaceState& s) {
        Snapshot snap;
        snap.context.now = nowUtcMs();
        snap.context.localYear = localYearNow();
        snap.context.houseSystem = s.settings.houseSystem;
        snap.context.aspects = engineAspectSettings(s.settings);
        snap.texts = s.texts;
        return snap;
    });
}

// Blank text and values too large for int give nullopt. " -3 " gives -3, but "3.5" gives nullopt
// because the parse stops at the point.
std::optional<int> parseInt(std::string_view text) {
    int v = 0;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || p != text.data() + text.size()) return std::nullopt;
    return v;
}

// Unlike parseInt() this doesn't trim, so " 41" is nullopt; so are "inf" and "nan", which
// from_chars accepts but isfinite rejects.
std::optional<double> parseDouble(std::string_view text) {
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || p != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The focus a tap asks for: a body, an aspect line, a pattern's members, or
// nothing (empty space, Escape).
std::optional<wheel::WheelFocus> requestedFocus(const Form& form) {
    // The first form that fits wins: body, then a with b, then pattern. An empty body doesn't
    // count and falls through to the others.
    if (form.has("body") && !form.get("body").empty()) return wheel::WheelFocus::body(form.get("body"));
    if (form.has("a") && form.has("b")) return wheel::WheelFocus::aspect(form.get("a"), form.get("b"));
    if (form.has("pattern")) {
        // With exceptions off, broken JSON gives a discarded value, which is no array and so gets
        // the same BadRequest as an object or a number.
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

int localMonthNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm.tm_mon + 1;
}

}  // namespace

const ChartClientSource& chartClientSource() { return g_clients; }

// Returns true only when the new chart is in the viewer state. An unknown client or partner, or a
// relocation without a place, throws before any coordinates are looked up; missing coordinates and
// a failed computation return false.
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
            // Taken before the row is moved away, because only a step from no coordinates to
            // coordinates counts as stored. The flag stays set: if the first person gains a place
            // and the second already had one, the result is true || false = true.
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
        // When a place was stored, the regions are left alone, so the default whole screen is sent
        // and shows the reloaded rows along with the alert.
        if (!stored) cx.noRerender();
        return false;
    }
    request.place = std::move(place);
    request.transitAt = transitAt;

    ChartView view;
    try {
        // Built before the viewer state is touched: if this throws, the chart already open there
        // stays as it was.
        view = buildChartView(request, snap.context, snap.texts);
    } catch (const std::exception& e) {
        store::logError("Chart computation failed:", e.what());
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
        // Asked anew at each lookup rather than kept, since the database can be null until it is
        // ready; until then a client counts as not found.
        store::Database* db = database ? database() : nullptr;
        if (!db) return std::nullopt;
        // The id column is cast to text, so an id of the wrong form matches no row instead of
        // failing the query in a conversion.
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

void registerChartViewer(Shell& shell, ChartClientSource clients) {
    g_clients = std::move(clients);
    shell.screen.addStylesheet("/wheel.css");
    shell.screen.addScript("/wheel.js");

    // A dialog is its name, the test whether it shows, its drawing and its closing. The model is
    // built again from the state at each draw, with the current time and settings.
    shell.screen.addDialog({std::string(kChartViewerDialog),
                            [](const WorkspaceState& s) { return s.slice<ChartViewerState>().view.has_value(); },
                            [](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
                                const bool enlarged = s.enlargedDialogs.contains(std::string(kChartViewerDialog));
                                const ViewerModel m = buildViewerModel(s.slice<ChartViewerState>(),
                                                                       engineAspectSettings(s.settings), nowUtcMs(),
                                                                       enlarged);
                                renderChartViewer(h, m, t);
                            },
                            [](WorkspaceState& s) { s.slice<ChartViewerState>().close(); }});

    shell.screen.addDialog({std::string(kSignForecastDialog),
                            [](const WorkspaceState& s) { return s.slice<SignForecastState>().open; },
                            [](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
                                const bool enlarged = s.enlargedDialogs.contains(std::string(kSignForecastDialog));
                                const SignForecastModel m = buildSignForecastModel(
                                    s.slice<SignForecastState>(), engineAspectSettings(s.settings), enlarged, t);
                                renderSignForecast(h, m, t);
                            },
                            [](WorkspaceState& s) {
                                // Closing keeps the chosen fields and the chart in the slice; the
                                // open action is what replaces them.
                                auto& f = s.slice<SignForecastState>();
                                f.open = false;
                                f.focus.reset();
                            }});

    auto& actions = shell.actions;

    actions.add("chart", "open", [](ActionContext& cx) {
        const auto kind = chartKindFromName(cx.form.get("kind"));
        if (!kind) throw BadRequest("unknown chart kind");
        std::optional<ChartPlace> place;
        if (*kind == engine::ChartKind::Relocation) {
            // The place picked in the card's relocation picker.
            const auto lat = parseDouble(cx.form.get("latitude"));
            const auto lon = parseDouble(cx.form.get("longitude"));
            // Both limits are inclusive: 90 and -180 pass, a latitude of 90.5 doesn't. The null
            // tests come first because the range tests dereference the values.
            if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180)
                throw BadRequest("relocation place without coordinates");
            place = ChartPlace{cx.form.get("label"), *lat, *lon};
        }
        std::optional<engine::UtcMs> at;
        if (cx.form.has("date")) {
            const auto d = engine::parseCivilDate(cx.form.get("date"));
            if (!d) throw BadRequest("date is not YYYY-MM-DD");
            at = engine::transitNoon(d->year, d->month, d->day);
        }
        openChart(cx, g_clients, *kind, cx.form.get("client"), cx.form.get("partner"), std::move(place), at);
    });

    actions.add("chart", "focus", [](ActionContext& cx) {
        // Parsed before edit(), so a malformed request throws without touching the state.
        auto requested = requestedFocus(cx.form);
        cx.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>().requestFocus(std::move(requested)); });
        cx.rerender(Region::Dialogs);
    });

    actions.add("chart", "extra", [](ActionContext& cx) {
        const std::string key = cx.form.get("key");
        if (key.empty()) throw BadRequest("no extra point");
        cx.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>().toggleExtra(key); });
        cx.rerender(Region::Dialogs);
    });

    actions.add("chart", "harmonic", [](ActionContext& cx) {
        const auto n = parseInt(cx.form.get("n"));
        if (!n) throw BadRequest("harmonic is not a number");
        cx.edit([&](WorkspaceState& s) { s.slice<ChartViewerState>().setHarmonic(*n); });
        cx.rerender(Region::Dialogs);
    });

    // ---- monthly sign forecast -------------------------------------------
    actions.add("forecast", "open", [](ActionContext& cx) {
        cx.edit([](WorkspaceState& s) {
            auto& f = s.slice<SignForecastState>();
            // Drops the earlier chart, focus and sign, so that each opening starts from the
            // defaults with the current month and year.
            f = SignForecastState{};
            f.open = true;
            f.month = localMonthNow();
            f.year = localYearNow();
        });
        cx.rerender(Region::Dialogs);
    });

    // Shared by the fields and create actions, which capture it by copy because the handlers
    // outlive this function. A field that isn't sent keeps its value, so a single control can send
    // just its own.
    const auto applyFields = [](SignForecastState& f, const Form& form) {
        if (form.has("sign")) {
            const auto v = parseInt(form.get("sign"));
            if (!v || *v < 0 || *v > 11) throw BadRequest("sign out of range");
            f.sign = *v;
        }
        if (form.has("month")) {
            const auto v = parseInt(form.get("month"));
            if (!v || *v < 1 || *v > 12) throw BadRequest("month out of range");
            f.month = *v;
        }
        if (form.has("year")) {
            // Not a number, or 0: the previous year stays.
            const auto v = parseInt(form.get("year"));
            if (v && *v != 0) f.year = *v;
        }
    };

    actions.add("forecast", "fields", [applyFields](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { applyFields(s.slice<SignForecastState>(), cx.form); });
        cx.rerender(Region::Dialogs);
    });

    actions.add("forecast", "create", [applyFields](ActionContext& cx) {
        // Applies the submitted fields to the slice and returns a copy, so the computation below
        // runs outside edit() on fixed inputs.
        SignForecastState f = cx.edit([&](WorkspaceState& s) {
            auto& st = s.slice<SignForecastState>();
            applyFields(st, cx.form);
            return st;
        });
        engine::Chart chart;
        try {
            chart = engine::signForecastChart(f.sign, f.month, f.year);
        } catch (const std::exception& e) {
            store::logError("Chart computation failed:", e.what());
            cx.noRerender();
            return;
        }
        cx.edit([&](WorkspaceState& s) {
            auto& st = s.slice<SignForecastState>();
            st.chart = std::move(chart);
            // Taken from the copy, not from the slice: if the fields change between the two edits,
            // these still name the sign, month and year the chart was computed for.
            st.chartSign = f.sign;
            st.chartMonth = f.month;
            st.chartYear = f.year;
            st.focus.reset();
            // Grows by one with each stored chart, even when sign, month and year are the same as
            // before.
            ++st.serial;
        });
        cx.rerender(Region::Dialogs);
    });

    actions.add("forecast", "focus", [](ActionContext& cx) {
        auto requested = requestedFocus(cx.form);
        cx.edit([&](WorkspaceState& s) {
            auto& f = s.slice<SignForecastState>();
            // The new focus depends on the current one, so reading and writing share one edit().
            f.focus = wheel::toggleFocus(f.focus, std::move(requested));
        });
        cx.rerender(Region::Dialogs);
    });
}

}  // namespace sl::workspace
