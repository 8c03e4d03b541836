#include "chart_viewer/viewer_model.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <utility>

#include "engine/angles.hpp"
#include "engine/houses.hpp"
#include "engine/time.hpp"
#include "engine/zodiac.hpp"
#include "i18n/date_format.hpp"
#include "i18n/fixed_lists.hpp"

namespace sl::workspace {

using engine::ChartKind;

// ---- people and requests ------------------------------------------------

ChartPerson chartPersonFrom(const Client& c) {
    ChartPerson p;
    p.id = c.id;
    p.name = c.name;
    if (c.birthDate) p.birthDate = c.birthDate->iso();
    if (!c.birthTime.empty()) p.birthTime = c.birthTime;
    p.birthPlace = c.birthPlace;
    p.timezone = c.timezone;
    p.latitude = c.latitude;
    p.longitude = c.longitude;
    return p;
}

ChartPerson chartPersonFrom(const store::Row& client) { return chartPersonFrom(clientFromRow(client)); }

engine::UtcMs birthInstant(const ChartPerson& p) {
    std::optional<std::string_view> time;
    if (p.birthTime) time = *p.birthTime;
    return engine::localToUtc(p.birthDate, time, p.timezone);
}

std::string clientSubtitle(const ChartPerson& p, const ui::Texts& texts) {
    std::string date;
    if (auto d = store::CalendarDate::parse(p.birthDate))
        date = i18n::formatDateOfUtcMillis(d->utcMillis(), i18n::DateFormat::Long, texts.code());
    return date + " · " + p.birthTime.value_or("") + " · " + p.birthPlace;
}

bool needsCoordinates(ChartKind kind) { return kind != ChartKind::Heliocentric && kind != ChartKind::Relocation; }
bool needsPartner(ChartKind kind) { return kind == ChartKind::Synastry || kind == ChartKind::Composite; }

namespace {

struct KindName {
    ChartKind kind;
    std::string_view name;
    std::string_view titleKey;  // menu label used after " · "
};

constexpr std::array<KindName, 12> kKinds{{
    {ChartKind::Natal, "natal", ""},
    {ChartKind::Transit, "transit", "transitChartBtn"},
    {ChartKind::SolarReturn, "solar-return", "solarReturnBtn"},
    {ChartKind::LunarReturn, "lunar-return", "lunarReturnBtn"},
    {ChartKind::Progressed, "progressed", "progressedBtn"},
    {ChartKind::SolarArc, "solar-arc", "solarArcBtn"},
    {ChartKind::Synastry, "synastry", "synastryBtn"},
    {ChartKind::Composite, "composite", "compositeBtn"},
    {ChartKind::Draconic, "draconic", "draconicBtn"},
    {ChartKind::Heliocentric, "heliocentric", "heliocentricBtn"},
    {ChartKind::Harmonic, "harmonic", "harmonicBtn"},
    {ChartKind::Relocation, "relocation", "relocationBtn"},
}};

const KindName& kindEntry(ChartKind k) {
    for (const auto& e : kKinds)
        if (e.kind == k) return e;
    return kKinds[0];
}

std::string utcDay(engine::UtcMs t) { return engine::isoUtc(t).substr(0, 10); }

engine::BirthData birthData(const ChartPerson& p) {
    return {birthInstant(p), p.latitude.value_or(0), p.longitude.value_or(0)};
}

}  // namespace

std::optional<ChartKind> chartKindFromName(std::string_view name) {
    for (const auto& e : kKinds)
        if (e.name == name) return e.kind;
    return std::nullopt;
}

std::string_view chartKindName(ChartKind kind) { return kindEntry(kind).name; }

ChartView buildChartView(const ChartRequest& r, const ChartContext& cx, const ui::Texts& t) {
    ChartView v;
    const engine::BirthData a = birthData(r.a);
    const std::string& sys = cx.houseSystem;
    const std::string word(t.get(kindEntry(r.kind).titleKey));
    const std::string year = std::to_string(cx.localYear);
    bool profection = false;
    v.subtitle = clientSubtitle(r.a, t);
    v.person = r.a;
    switch (r.kind) {
    case ChartKind::Natal:
        v.derived = engine::natalChart(a, sys);
        v.title = r.a.name + " · Natal";
        profection = true;
        break;
    case ChartKind::Transit:
        v.derived = engine::transitChart(a, sys, r.transitAt.value_or(cx.now));
        v.title = r.a.name + " · " + word + " (" + utcDay(v.derived.instant) + ")";
        profection = true;
        break;
    case ChartKind::SolarReturn:
        v.derived = engine::solarReturnChart(a, sys, cx.localYear);
        v.title = r.a.name + " · " + word + " " + year;
        break;
    case ChartKind::LunarReturn:
        v.derived = engine::lunarReturnChart(a, sys, cx.now);
        v.title = r.a.name + " · " + word + " (" + utcDay(v.derived.instant) + ")";
        break;
    case ChartKind::Progressed:
        v.derived = engine::progressedChart(a, sys, cx.now);
        v.title = r.a.name + " · " + word + " (" + year + ")";
        profection = true;
        break;
    case ChartKind::SolarArc:
        v.derived = engine::solarArcChart(a, sys, cx.now);
        v.title = r.a.name + " · " + word + " (" + year + ")";
        profection = true;
        break;
    case ChartKind::Synastry: {
        const ChartPerson& pb = r.b.value();
        v.derived = engine::synastryChart(a, birthData(pb), sys, cx.aspects);
        v.title = r.a.name + " ✦ " + pb.name + " · " + word;
        v.subtitle = r.a.name + ": " + clientSubtitle(r.a, t) + "  ✦  " + pb.name + ": " + clientSubtitle(pb, t);
        v.nameA = r.a.name;
        v.nameB = pb.name;
        break;
    }
    case ChartKind::Composite: {
        const ChartPerson& pb = r.b.value();
        v.derived = engine::compositeOf(a, birthData(pb), sys);
        v.title = r.a.name + " & " + pb.name + " · " + word;
        v.subtitle = r.a.name + ": " + clientSubtitle(r.a, t) + "  ·  " + pb.name + ": " + clientSubtitle(pb, t);
        break;
    }
    case ChartKind::Draconic:
        v.derived = engine::draconicOf(a, sys);
        v.title = r.a.name + " · " + word;
        break;
    case ChartKind::Heliocentric:
        v.derived = engine::heliocentricOf(a);
        v.title = r.a.name + " · " + word;
        break;
    case ChartKind::Harmonic:
        v.derived = engine::harmonicOf(a, sys, 5);
        v.title = r.a.name + " · " + word + " (H5)";
        break;
    case ChartKind::Relocation: {
        const ChartPlace& place = r.place.value();
        v.derived = engine::relocationChart(a.birth, place.latitude, place.longitude, sys);
        v.title = r.a.name + " · " + word + " (" + place.label + ")";
        v.subtitle = clientSubtitle(r.a, t) + " → " + place.label;
        break;
    }
    }
    if (profection)
        v.profection = timing::computeProfection(v.derived.chart.angles.ascendant, a.birth, cx.now);
    // Heliocentric and harmonic charts have whole-sign houses by definition;
    // any other whole-sign chart asked for another system fell back.
    const bool ownHouses = r.kind != ChartKind::Heliocentric && r.kind != ChartKind::Harmonic;
    if (ownHouses && v.derived.chart.houseSystem == "whole-sign" && sys != "whole-sign") {
        std::string_view labelKey = "houseSystemPlacidus";  // a name outside the six is Placidus
        for (const auto& option : houseSystemOptions())
            if (option.value == sys) labelKey = option.labelKey;
        v.houseNote = t.fill("houseSystemFallback", {{"system", std::string(t.get(labelKey))}});
    }
    return v;
}

std::string withHarmonicTitle(std::string_view title, int n) {
    std::string out(title);
    for (std::size_t i = 0; i + 2 < out.size(); ++i) {
        if (out[i] != '(' || out[i + 1] != 'H') continue;
        std::size_t j = i + 2;
        while (j < out.size() && out[j] >= '0' && out[j] <= '9') ++j;
        if (j == i + 2 || j >= out.size() || out[j] != ')') continue;
        return out.replace(i, j + 1 - i, "(H" + std::to_string(n) + ")");
    }
    return out;
}

engine::AspectSettings engineAspectSettings(const Settings& s) {
    engine::AspectSettings out;
    for (const auto& def : engine::kAspects) {
        const AspectOrb o = aspectOrbFor(s, def.key);
        out[std::string(def.key)] = {o.orb, o.enabled};
    }
    return out;
}

// ---- state ----------------------------------------------------------------

void ChartViewerState::open(ChartView v) {
    view = std::move(v);
    focus.reset();
    extras.clear();
    ++serial;
}

void ChartViewerState::close() {
    view.reset();
    focus.reset();
    extras.clear();
}

void ChartViewerState::setHarmonic(int n) {
    if (!view || view->derived.kind != ChartKind::Harmonic) return;
    const int h = engine::harmonicNumber(n);
    view->derived = engine::withHarmonic(view->derived, h);
    view->title = withHarmonicTitle(view->title, h);
    focus.reset();
    extras.clear();
    ++serial;
}

void ChartViewerState::toggleExtra(const std::string& key) {
    for (auto it = extras.begin(); it != extras.end(); ++it)
        if (*it == key) {
            extras.erase(it);
            return;
        }
    extras.push_back(key);
}

void ChartViewerState::requestFocus(std::optional<wheel::WheelFocus> requested) {
    focus = wheel::toggleFocus(focus, std::move(requested));
}

// ---- model ----------------------------------------------------------------

namespace {

const engine::ChartPoint* findPoint(const std::vector<engine::ChartPoint>& list, std::string_view key) {
    for (const auto& p : list)
        if (p.key == key) return &p;
    return nullptr;
}

std::string wheelIdFor(std::string_view stem, std::uint64_t serial) { return fmt::format("{}{}", stem, serial); }

}  // namespace

ViewerModel buildViewerModel(const ChartViewerState& st, const engine::AspectSettings& aspects, engine::UtcMs now,
                             bool enlarged) {
    ViewerModel m;
    m.enlarged = enlarged;
    if (!st.view) return m;
    const ChartView& v = *st.view;
    const engine::Chart& chart = v.derived.chart;
    const bool S = v.synastry();
    const bool F = v.derived.frame.has_value();
    const bool R = v.derived.relocated;
    const std::optional<engine::UtcMs> parsed =
        chart.birthUtc.empty() ? std::nullopt : engine::parseIsoUtc(chart.birthUtc);
    const bool B = parsed.has_value();
    const engine::UtcMs instant = parsed.value_or(0);
    const engine::ChartPoint* sun = findPoint(chart.planets, "Sun");
    const engine::ChartPoint* moon = findPoint(chart.planets, "Moon");

    m.title = v.title;
    m.subtitle = v.subtitle;
    if (v.houseNote) m.subtitle = m.subtitle ? *m.subtitle + " · " + *v.houseNote : *v.houseNote;
    m.planets = chart.planets;
    m.focused = st.focus.has_value();
    m.focusAction = "/act/chart/focus";

    // Extra points of the view, and the selected ones for the wheel.
    const std::vector<engine::ExtraPoint> allExtras = engine::wheelExtras(chart, S || F);
    std::vector<engine::ExtraPoint> shown;
    for (const auto& e : allExtras)
        for (const auto& k : st.extras)
            if (k == e.key) shown.push_back(e);

    wheel::WheelOptions wo;
    wo.transits = v.derived.transits;
    wo.idPrefix = wheelIdFor("cv", st.serial);
    wo.aspectSettings = aspects;
    wo.extras = std::move(shown);
    wo.focus = st.focus;
    m.wheelId = wo.idPrefix;
    m.svg = wheel::renderWheelSvg(chart, wo);
    m.tableCaption = v.derived.transits.empty() ? "Natal chart wheel" : "Bi-wheel chart";
    m.tableRows = wheel::wheelTableRows(chart, v.derived.transits);

    if (v.derived.kind == ChartKind::Harmonic) m.harmonic = v.derived.harmonic;

    if (v.profection) {
        ProfectionPanel p{*v.profection, {}, {}, {}};
        if (const auto* lord = findPoint(chart.planets, v.profection->timeLord)) {
            p.lordGlyph = lord->glyph;
            p.lordHouse = engine::houseOf(lord->longitude, chart.cusps);
            p.lordSign = lord->sign;
        }
        m.profection = p;
    }
    if (!S && !F && sun) m.sect = engine::sectOf(sun->longitude, chart.angles.ascendant, chart.angles.mc);
    if (!S) {
        m.balance = BalancePanel{engine::balanceOf(chart.planets),
                                 chart.planets.empty() ? 1 : static_cast<int>(chart.planets.size())};
        m.shape = engine::chartShape(chart.planets);
    }
    if (!S && !F && B && sun && moon) {
        std::vector<PointsPanelEntry> pts;
        for (std::size_t i = 0; i < engine::kExtraPoints.size() && i < allExtras.size(); ++i) {
            const auto& e = allExtras[i];
            bool sel = false;
            for (const auto& k : st.extras) sel = sel || k == e.key;
            pts.push_back({engine::kExtraPoints[i], e.longitude, engine::houseOf(e.longitude, chart.cusps), sel});
        }
        m.points = std::move(pts);
    }
    if (!S && !F && B) {
        m.declinations = engine::declinations(instant);
        m.declinationContacts = engine::declinationContacts(*m.declinations);
    }
    if (!S && !F && !R && B && sun && moon) {
        auto rel = timing::chartReleasing(chart, now);
        if (rel && rel->currentL1) m.releasing = std::move(*rel);
    }
    if (!S && !F && B) {
        const auto stars = engine::fixedStarPositions(instant);
        m.fixedStars = engine::fixedStarContacts(chart.planets, chart.angles, stars);
    }
    if (!S && !F && B) {
        auto list = engine::asteroidPositions(instant);
        if (!list.empty()) {
            std::vector<AsteroidEntry> out;
            for (auto& a : list) {
                bool sel = false;
                for (const auto& k : st.extras) sel = sel || k == a.key;
                out.push_back({std::move(a), sel});
            }
            m.asteroids = std::move(out);
        }
    }
    if (!S && !F) {
        auto mids = engine::midpointList(chart.planets);
        if (!mids.empty()) m.midpoints = std::move(mids);
    }
    if (S) {
        // The panels read the aspect settings live.
        m.synastry = engine::findAspects(chart.planets, v.derived.transits, aspects);
        m.nameA = v.nameA.value_or("");
        m.nameB = v.nameB.value_or("");
    }
    if (!F) {
        std::vector<engine::ChartPoint> dign;
        for (const auto& p : chart.planets)
            if (engine::dignityOf(p.key, p.sign)) dign.push_back(p);
        if (!dign.empty()) m.dignities = std::move(dign);
    }
    if (!S) {
        auto pats = engine::findPatterns(chart.planets, aspects);
        if (!pats.empty()) m.patterns = std::move(pats);
        if (st.focus && st.focus->type == "pattern") m.patternFocus = st.focus;
        auto grid = engine::aspectGrid(chart.planets, aspects);
        bool any = false;
        for (const auto& row : grid)
            for (const auto& cell : row) any = any || cell.has_value();
        if (any) m.grid = std::move(grid);
    }
    return m;
}

SignForecastModel buildSignForecastModel(const SignForecastState& st, const engine::AspectSettings& aspects,
                                         bool enlarged, const ui::Texts& texts) {
    SignForecastModel m;
    m.enlarged = enlarged;
    m.sign = st.sign;
    m.month = st.month;
    m.year = st.year;
    if (!st.chart) return m;
    m.hasChart = true;
    const int s = ((st.chartSign % 12) + 12) % 12;
    const int mo = std::clamp(st.chartMonth, 1, 12);
    m.chartTitle = withVs(engine::kSigns[s].glyph) + " " + std::string(i18n::signNames(texts.code())[s]) + " · " +
                   std::string(i18n::monthNames(texts.code())[mo - 1]) + " " + std::to_string(st.chartYear);
    wheel::WheelOptions wo;
    wo.idPrefix = wheelIdFor("sf", st.serial);
    wo.aspectSettings = aspects;
    wo.focus = st.focus;
    m.wheelId = wo.idPrefix;
    m.svg = wheel::renderWheelSvg(*st.chart, wo);
    m.tableRows = wheel::wheelTableRows(*st.chart, {});
    m.focused = st.focus.has_value();
    m.planets = st.chart->planets;
    m.patterns = engine::findPatterns(st.chart->planets, aspects);
    if (st.focus && st.focus->type == "pattern") m.patternFocus = st.focus;
    return m;
}

}  // namespace sl::workspace
