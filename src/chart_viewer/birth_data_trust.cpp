#include "chart_viewer/birth_data_trust.hpp"

#include "engine/birth_zone.hpp"
#include "engine/time.hpp"
#include "i18n/fixed_lists.hpp"
#include "timing/birth_time_sensitivity.hpp"
#include "workspace/workspace_data.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <nlohmann/json.hpp>

#include "ui/hx_vals.hpp"

namespace sl::workspace {

namespace {

std::string_view kindKey(engine::TimeKind k) {
    switch (k) {
        case engine::TimeKind::Daylight: return "birthZoneDaylight";
        case engine::TimeKind::DoubleSummer: return "birthZoneDoubleSummer";
        case engine::TimeKind::War: return "birthZoneWar";
        case engine::TimeKind::Standard: break;
    }
    return "birthZoneStandard";
}

// "HH:MM" of an instant in UTC.
std::string utcClock(engine::UtcMs t) { return engine::isoUtc(t).substr(11, 5); }

// The wall-clock time "HH:MM" of an instant in the birth zone.
std::string wallClock(engine::UtcMs t, std::string_view zone) {
    return engine::isoUtc(t + 60000.0 * engine::tzOffsetMinutes(t, zone)).substr(11, 5);
}

// English sign names → the interface language's.
std::string localSign(std::string_view english, const ui::Texts& t) {
    static constexpr std::string_view kEnglish[] = {"Aries", "Taurus", "Gemini", "Cancer", "Leo", "Virgo",
                                                    "Libra", "Scorpio", "Sagittarius", "Capricorn", "Aquarius", "Pisces"};
    for (int i = 0; i < 12; ++i)
        if (kEnglish[i] == english) return std::string(i18n::signNames(t.code())[static_cast<std::size_t>(i)]);
    return std::string(english);
}

std::string changeText(const timing::SensitivityChange& c, const ui::Texts& t) {
    if (c.what == "ascendant-sign")
        return t.fill("sensAscendant", {{"from", localSign(c.from, t)}, {"to", localSign(c.to, t)}});
    if (c.what == "mc-sign")
        return t.fill("sensMidheaven", {{"from", localSign(c.from, t)}, {"to", localSign(c.to, t)}});
    if (c.what == "moon-sign") return t.fill("sensMoon", {{"from", localSign(c.from, t)}, {"to", localSign(c.to, t)}});
    if (c.what == "house") return t.fill("sensHouse", {{"body", c.subject}, {"from", c.from}, {"to", c.to}});
    if (c.what == "lord-of-year") return t.fill("sensLord", {{"from", c.from}, {"to", c.to}});
    const bool appears = c.to == "present";
    if (c.what == "aspect") return t.fill(appears ? "sensAspectAppears" : "sensAspectVanishes", {{"aspect", c.subject}});
    return t.fill(appears ? "sensPatternAppears" : "sensPatternVanishes", {{"pattern", c.subject}});
}

void drawCardNote(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& card = s.slice<SelectedClient>();
    if (!card.client) return;
    const ChartPerson p = chartPersonFrom(*card.client);
    if (p.birthDate.empty()) return;
    h.leaf("p", {{"class", "card-zone-note"}}, birthZoneNote(p, t));
}

void setWindow(ActionContext& cx) {
    const auto minutes = cx.form.integer("minutes");
    bool known = false;
    for (int w : timing::kSensitivityWindows) known = known || w == minutes;
    if (!known) throw BadRequest("unknown window");
    cx.edit([&](WorkspaceState& s) { s.slice<SensitivityState>().window = static_cast<int>(minutes); });
    cx.rerender(Region::Dialogs);
}

}  // namespace

std::string birthZoneNote(const ChartPerson& p, const ui::Texts& t) {
    const std::optional<std::string_view> time =
        p.birthTime ? std::optional<std::string_view>(*p.birthTime) : std::nullopt;
    const engine::BirthZone z = engine::describeBirthZone(p.birthDate, time, p.timezone);
    if (!z.known) return std::string(t.get("birthZoneNone"));
    std::string note = t.fill("birthZoneLine", {{"zone", z.zone},
                                                {"offset", engine::formatUtcOffset(z.offsetSeconds)},
                                                {"abbreviation", z.abbreviation},
                                                {"kind", std::string(t.get(kindKey(z.kind)))},
                                                {"version", engine::tzdataVersion()}});
    if (z.clockChange != engine::ClockChange::None && z.otherInstant && std::isfinite(z.instant)) {
        const std::string wall = p.birthTime ? p.birthTime->substr(0, 5) : "12:00";
        if (z.clockChange == engine::ClockChange::Gap)
            note += " " + t.fill("birthZoneGap", {{"time", wall},
                                                  {"charted", utcClock(z.instant)},
                                                  {"local", wallClock(z.instant, z.zone)},
                                                  {"other", utcClock(*z.otherInstant)}});
        else
            note += " " + t.fill("birthZoneOverlap", {{"time", wall},
                                                      {"which", std::string(t.get(z.chartedEarlier ? "birthZoneFirst" : "birthZoneSecond"))},
                                                      {"charted", utcClock(z.instant)},
                                                      {"other", utcClock(*z.otherInstant)}});
    }
    return note;
}

void addBirthDataTrust(ViewerModel& m, const ChartViewerState& st, const WorkspaceState& s, const ui::Texts& t) {
    if (!st.view || st.view->derived.kind != engine::ChartKind::Natal || !st.view->person) return;
    const ChartPerson& p = *st.view->person;
    m.zoneNote = birthZoneNote(p, t);
    if (!p.hasCoordinates()) return;
    const engine::UtcMs birth = birthInstant(p);
    if (!std::isfinite(birth)) return;
    timing::SensitivityInput in;
    in.birth = birth;
    in.latitude = *p.latitude;
    in.longitude = *p.longitude;
    in.houseSystem = s.settings.houseSystem;
    in.aspects = engineAspectSettings(s.settings);
    in.profectionAt = static_cast<double>(s.clock.nowUtcMs());
    auto& cache = s.slice<SensitivityState>();
    in.windowMinutes = cache.window;
    ViewerModel::SensitivityPanel panel;
    panel.window = in.windowMinutes;
    try {
        if (cache.cachedSerial != st.serial || cache.cachedWindow != in.windowMinutes ||
            cache.cachedSystem != in.houseSystem) {
            cache.cached = timing::birthTimeSensitivity(in);
            cache.cachedSerial = st.serial;
            cache.cachedWindow = in.windowMinutes;
            cache.cachedSystem = in.houseSystem;
        }
        for (const auto& c : cache.cached) {
            const std::string when = t.fill(c.minutes < 0 ? "sensEarlier" : "sensLater",
                                            {{"n", std::to_string(std::abs(c.minutes))},
                                             {"time", wallClock(c.at, p.timezone)}});
            panel.lines.push_back(when + " — " + changeText(c, t));
        }
    } catch (const std::exception&) {
        return;  // an instant the ephemeris cannot serve: no panel
    }
    panel.empty = t.fill("sensitivityNone", {{"n", std::to_string(panel.window)}});
    m.sensitivity = std::move(panel);
}

TzdataCheck checkTzdata(std::string_view stored, std::string_view now, const std::vector<BirthInstant>& instants) {
    TzdataCheck out;
    nlohmann::json remember = {{"version", now}, {"instants", nlohmann::json::object()}};
    for (const auto& b : instants)
        if (std::isfinite(b.instant)) remember["instants"][b.id] = static_cast<long long>(std::llround(b.instant));
    out.remember = remember.dump();
    const auto old = nlohmann::json::parse(stored, nullptr, false);
    if (old.is_discarded() || !old.is_object() || !old.contains("version") || !old["version"].is_string() ||
        !old.contains("instants") || !old["instants"].is_object())
        return out;
    const std::string before = old["version"].get<std::string>();
    if (before == now) return out;
    TzdataChange change{before, std::string(now), {}};
    for (const auto& b : instants) {
        const auto it = old["instants"].find(b.id);
        if (it == old["instants"].end() || !it->is_number_integer()) continue;  // not known under the old release
        const bool moved = !std::isfinite(b.instant) || it->get<long long>() != std::llround(b.instant);
        if (moved) change.clients.emplace_back(b.id, b.name);
    }
    if (!change.clients.empty()) out.change = std::move(change);
    return out;
}

namespace {

struct TzdataState {
    bool checked = false;
    std::optional<TzdataChange> change;
};

void drawTzdataPanel(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<TzdataState>();
    if (!st.change) return;
    h.open("section", {{"class", "notebook-card dashboard-panel tzdata-panel"}, {"id", "tzdata-change"}});
    h.leaf("h2", {{"class", "serif-heading panel-title"}},
           t.fill("tzdataChangedTitle", {{"from", st.change->from}, {"to", st.change->to}}));
    h.leaf("p", {{"class", "panel-sub"}}, t.get("tzdataChangedText"));
    h.open("ul", {{"class", "tzdata-clients"}});
    for (const auto& [id, name] : st.change->clients) {
        h.open("li");
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-link"}, {"hx-post", "/act/client/open"},
                          {"hx-vals", ui::hxVals("id", id)}},
               name);
        h.close("li");
    }
    h.close("ul");
    h.leaf("button", {{"type", "button"}, {"class", "btn btn-small btn-outline"}, {"hx-post", "/act/chart/tzdata-dismiss"}},
           t.get("tzdataChangedDismiss"));
    h.close("section");
}

}  // namespace

void registerBirthDataTrust(Shell& shell, TzdataMemory memory) {
    shell.screen.addSlot(Slot::CardBirthNote, 10, drawCardNote);
    shell.screen.addSlot(Slot::DashboardPanels, 55, drawTzdataPanel);
    shell.actions.add("chart", "time-window", setWindow);
    shell.actions.add("chart", "tzdata-dismiss", [](ActionContext& cx) {
        cx.edit([](WorkspaceState& s) { s.slice<TzdataState>().change.reset(); });
        cx.rerender(Region::Main);
    });
    if (!memory.load || !memory.store) return;
    // Once per run, at the first reload that has the clients.
    shell.workspace.onReload([memory](WorkspaceState& s) {
        auto& st = s.slice<TzdataState>();
        if (st.checked) return;
        st.checked = true;
        std::vector<BirthInstant> instants;
        for (const auto& row : s.slice<WorkspaceData>().clients) {
            const ChartPerson p = chartPersonFrom(row);
            if (p.birthDate.empty()) continue;
            double t = std::numeric_limits<double>::quiet_NaN();
            try {
                t = birthInstant(p);
            } catch (...) {
            }
            instants.push_back({p.id, p.name, t});
        }
        TzdataCheck check = checkTzdata(memory.load(), engine::tzdataVersion(), instants);
        st.change = std::move(check.change);
        memory.store(check.remember);
    });
}

}  // namespace sl::workspace
