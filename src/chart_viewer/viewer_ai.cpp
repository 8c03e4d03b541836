#include "chart_viewer/viewer_ai.hpp"

#include "ai/ask_flow.hpp"
#include "ai/assistant.hpp"
#include "engine/chart_points.hpp"
#include "engine/extra_points.hpp"
#include "engine/houses.hpp"
#include "engine/zodiac.hpp"
#include "engine/angles.hpp"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace sl::workspace {

namespace {

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t") - b + 1));
}

std::string oneDecimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

std::string signName(int sign) { return std::string(engine::kSigns[((sign % 12) + 12) % 12].name); }
int signOf(double lon) { return static_cast<int>(std::floor(engine::norm360(lon) / 30.0)) % 12; }
int wholeDeg(double lon) { return static_cast<int>(std::floor(engine::norm360(lon) - signOf(lon) * 30.0)); }
std::string vs(std::string_view glyph) { return std::string(glyph) + "\uFE0E"; }

// Client name and chart kind from the view: the title reads "{name} · … · {kind}".
ai::ChartContext contextOf(const ChartView& v, bool leaveNamesOut) {
    ai::ChartContext c;
    c.clientName = v.nameA ? *v.nameA : trim(v.title.substr(0, v.title.find("·")));
    if (v.synastry() && v.nameB) c.partnerName = *v.nameB;
    if (leaveNamesOut) {
        c.clientName = ai::firstNameOf(c.clientName);
        c.partnerName = ai::firstNameOf(c.partnerName);
    }
    const auto last = v.title.rfind("·");
    c.chartKind = last == std::string::npos ? "" : trim(v.title.substr(last + strlen("·")));
    return c;
}

const engine::ChartPoint* findIn(const std::vector<engine::ChartPoint>& list, std::string_view key) {
    for (const auto& p : list)
        if (p.key == key) return &p;
    return nullptr;
}

// A point named by a wheel id ("natal:Sun", "transit:Saturn", "extra:fortune").
struct FocusPoint {
    std::string name, glyph;
    double longitude = 0;
    bool retro = false, transiting = false, natal = false, calculated = false;
};

std::optional<FocusPoint> focusPoint(const ChartView& v, std::string_view id) {
    const auto colon = id.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view ring = id.substr(0, colon), key = id.substr(colon + 1);
    const engine::Chart& chart = v.derived.chart;
    if (ring == "natal" || ring == "transit") {
        const auto* p = findIn(ring == "natal" ? chart.planets : v.derived.transits, key);
        if (!p) return std::nullopt;
        return FocusPoint{p->key, p->glyph, p->longitude, p->retro, ring == "transit", ring == "natal", false};
    }
    if (ring == "extra") {
        for (const auto& e : engine::wheelExtras(chart, v.synastry() || v.derived.frame.has_value())) {
            if (e.key != key) continue;
            FocusPoint f{e.key, e.glyph, e.longitude, e.retro.value_or(false), false, false, false};
            for (const auto& d : engine::kExtraPoints)
                if (d.key == key) {
                    f.name = std::string(d.label);
                    f.calculated = true;
                }
            if (!f.calculated && !f.name.empty()) f.name[0] = static_cast<char>(std::toupper(f.name[0]));
            return f;
        }
    }
    return std::nullopt;
}

std::string sectLine(const engine::Sect& s) {
    return std::string(s.diurnal ? "Diurnal (day chart), sect light Sun" : "Nocturnal (night chart), sect light Moon");
}

std::string balanceText(const engine::Balance& b) {
    return "Fire " + std::to_string(b.elements[0]) + " / Earth " + std::to_string(b.elements[1]) + " / Air " +
           std::to_string(b.elements[2]) + " / Water " + std::to_string(b.elements[3]) + " — Cardinal " +
           std::to_string(b.modalities[0]) + " / Fixed " + std::to_string(b.modalities[1]) + " / Mutable " +
           std::to_string(b.modalities[2]);
}

std::string declinationValue(double dec) {
    const double a = std::abs(dec);
    int deg = static_cast<int>(std::floor(a));
    int min = static_cast<int>(std::round((a - deg) * 60.0));
    if (min == 60) {
        ++deg;
        min = 0;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%d°%02d'", dec < 0 ? "\u2212" : "+", deg, min);
    return buf;
}

const char* kElements[] = {"Fire", "Earth", "Air", "Water"};

InterpretPrompt panel(std::string key, std::string title, std::vector<std::string> lines, std::string guidance,
                      const ai::ChartContext& c, std::string_view lang, std::string label) {
    ai::PanelInput in{std::move(key), std::move(title), std::move(lines), std::move(guidance)};
    return {std::move(label), ai::panelRequest(c, in, lang), ai::Feature::Panel};
}

}  // namespace

std::map<std::string, InterpretPrompt, std::less<>> interpretPrompts(const ChartViewerState& st, const ViewerModel& m,
                                                                     const engine::AspectSettings& aspects,
                                                                     const ui::Texts& t, bool leaveNamesOut) {
    std::map<std::string, InterpretPrompt, std::less<>> out;
    if (!st.view) return out;
    const ChartView& v = *st.view;
    const engine::Chart& chart = v.derived.chart;
    const ai::ChartContext c = contextOf(v, leaveNamesOut);
    const std::string lang = t.code();
    const bool framed = v.derived.frame.has_value();
    const std::string interpretLabel(t.get("interpretBtn"));

    // ── the focused body or aspect ──
    if (st.focus && st.focus->type == "body") {
        if (auto p = focusPoint(v, st.focus->id)) {
            ai::PlacementInput in;
            in.transiting = p->transiting && !v.synastry();
            in.partner = p->transiting && v.synastry();
            in.name = p->name;
            in.sign = signName(signOf(p->longitude));
            in.degree = wholeDeg(p->longitude);
            in.retrograde = p->retro;
            if ((p->natal && !framed) || p->calculated) in.house = engine::houseOf(p->longitude, chart.cusps);
            if (p->natal && !framed)
                if (auto d = engine::dignityOf(p->name, signOf(p->longitude))) in.dignity = std::string(*d);
            out["focus"] = {interpretLabel + " · " + vs(p->glyph) + vs(engine::kSigns[signOf(p->longitude)].glyph) +
                                std::to_string(in.degree) + "°",
                            ai::placementRequest(c, in, lang), ai::Feature::Interpretation};
        }
    } else if (st.focus && st.focus->type == "asp") {
        auto a = focusPoint(v, st.focus->a), b = focusPoint(v, st.focus->b);
        if (a && b) {
            ai::AspectInput in;
            in.aTransiting = a->transiting && !v.synastry();
            in.bTransiting = b->transiting && !v.synastry();
            in.aPartner = a->transiting && v.synastry();
            in.bPartner = b->transiting && v.synastry();
            in.a = a->name;
            in.signA = signName(signOf(a->longitude));
            in.b = b->name;
            in.signB = signName(signOf(b->longitude));
            if (const auto* def = engine::matchAspect(a->longitude, b->longitude, aspects)) {
                in.aspectKey = std::string(def->key);
                in.orb = std::abs(engine::separation(a->longitude, b->longitude) - def->deg);
            } else {
                in.aspectKey = "aspect";
            }
            out["focus"] = {interpretLabel + " · " + vs(a->glyph) + " – " + vs(b->glyph),
                            ai::aspectRequest(c, in, lang), ai::Feature::Interpretation};
        }
    }

    // ── the whole chart (not for a two-person comparison) ──
    if (!v.synastry()) {
        ai::SynthesisInput s;
        const engine::ChartPoint* sun = findIn(chart.planets, "Sun");
        if (!framed)
            s.angles = "Ascendant " + std::to_string(wholeDeg(chart.angles.ascendant)) + "° " +
                       signName(signOf(chart.angles.ascendant)) + ", Midheaven " +
                       std::to_string(wholeDeg(chart.angles.mc)) + "° " + signName(signOf(chart.angles.mc));
        for (const auto& p : chart.planets) {
            std::string line = p.key + " in " + signName(p.sign) + " " +
                               std::to_string(static_cast<int>(std::floor(p.degInSign))) + "°";
            if (p.retro) line += " retrograde";
            if (!framed) {
                line += ", house " + std::to_string(engine::houseOf(p.longitude, chart.cusps));
                if (auto d = engine::dignityOf(p.key, p.sign)) line += ", dignity: " + std::string(*d);
            }
            s.placements.push_back(std::move(line));
        }
        struct Hit {
            std::string text;
            double orb;
        };
        std::vector<Hit> hits;
        for (std::size_t i = 0; i < chart.planets.size(); ++i)
            for (std::size_t j = i + 1; j < chart.planets.size(); ++j)
                if (const auto* def = engine::matchAspect(chart.planets[i].longitude, chart.planets[j].longitude, aspects)) {
                    const double orb = std::abs(engine::separation(chart.planets[i].longitude, chart.planets[j].longitude) - def->deg);
                    hits.push_back({chart.planets[i].key + " " + std::string(def->key) + " " + chart.planets[j].key +
                                        " (orb " + oneDecimal(orb) + "°)",
                                    orb});
                }
        std::stable_sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) { return x.orb < y.orb; });
        for (const auto& h : hits) s.aspects.push_back(h.text);
        if (!framed && sun) s.sect = sectLine(engine::sectOf(sun->longitude, chart.angles.ascendant, chart.angles.mc));
        s.balance = balanceText(engine::balanceOf(chart.planets));
        const auto shape = engine::chartShape(chart.planets);
        s.shape = shape.kind + (shape.handle ? " (handle " + *shape.handle + ")" : "");
        if (!framed && v.profection) {
            const auto& pr = *v.profection;
            s.profection = "Age " + std::to_string(pr.age) + ", profected house " + std::to_string(pr.house) + " in " +
                           signName(pr.sign) + ", Lord of the Year " + std::string(pr.timeLord);
            if (const auto* lord = findIn(chart.planets, pr.timeLord))
                s.profection += " (natal house " + std::to_string(engine::houseOf(lord->longitude, chart.cusps)) +
                                ", " + signName(lord->sign) + ")";
        }
        if (v.derived.kind == engine::ChartKind::Composite) s.framing = ai::framingComposite();
        else if (v.derived.relocated) s.framing = ai::framingRelocation();
        else if (v.derived.frame == "draconic") s.framing = ai::framingDraconic();
        else if (v.derived.frame == "heliocentric") s.framing = ai::framingHeliocentric();
        else if (v.derived.frame == "harmonic") s.framing = ai::framingHarmonic(v.derived.harmonic > 0 ? v.derived.harmonic : 5);
        out["chart"] = {std::string(t.get("synthesizeBtn")), ai::synthesisRequest(c, s, lang), ai::Feature::Synthesis};
    }

    // ── the profection year ──
    if (m.profection) {
        const auto& p = m.profection->profection;
        ai::ProfectionInput in;
        in.age = p.age;
        in.house = p.house;
        in.sign = signName(p.sign);
        in.lord = std::string(p.timeLord);
        if (m.profection->lordSign) in.lordSign = signName(*m.profection->lordSign);
        in.lordHouse = m.profection->lordHouse;
        out["profection"] = {interpretLabel, ai::profectionRequest(c, in, lang), ai::Feature::Profection};
    }

    // ── technique panels ──
    if (!v.derived.transits.empty() && !v.synastry()) {
        const std::string title = c.chartKind.empty() ? "Transit Chart" : c.chartKind;
        std::vector<std::string> lines;
        for (const auto& h : engine::findAspects(v.derived.transits, chart.planets, aspects))
            lines.push_back("outer " + h.a + " " + h.aspect + " natal " + h.b + " (orb " + oneDecimal(h.orb) + "°)");
        if (!lines.empty())
            out["biwheel"] = panel("biwheel", title, lines,
                                   "These are the aspects the outer-ring bodies (" + title +
                                       ") make to the natal chart. Interpret what they activate for the client now, "
                                       "citing the tightest contacts by name and framing it as current timing.",
                                   c, lang, interpretLabel + " · " + title);
    }
    if (m.sect)
        out["sect"] = panel("sect", std::string(t.get("sectTitle")),
                            {std::string(m.sect->diurnal ? "Diurnal — a day chart (the Sun is above the horizon)"
                                                         : "Nocturnal — a night chart (the Sun is below the horizon)") +
                             "; sect light (the luminary in charge): " + std::string(m.sect->sectLight)},
                            "Sect is the day/night foundation of traditional astrology. Explain what being this kind of "
                            "chart means for the person's temperament and which planets are favoured: the sect light, "
                            "the benefic of the sect (the most helpful planet) and the malefic of the sect (the one that "
                            "troubles least vs most). Keep it concrete, not a definitions dump.",
                            c, lang, interpretLabel);
    if (m.balance) {
        const auto& b = m.balance->balance;
        out["balance"] = panel(
            "balance", std::string(t.get("balanceTitle")),
            {"Elements — Fire " + std::to_string(b.elements[0]) + ", Earth " + std::to_string(b.elements[1]) + ", Air " +
                 std::to_string(b.elements[2]) + ", Water " + std::to_string(b.elements[3]),
             "Modalities — Cardinal " + std::to_string(b.modalities[0]) + ", Fixed " + std::to_string(b.modalities[1]) +
                 ", Mutable " + std::to_string(b.modalities[2]),
             "Polarity — Positive/Yang " + std::to_string(b.polarities[0]) + ", Negative/Yin " +
                 std::to_string(b.polarities[1])},
            "Interpret the elemental, modal and polarity balance. Name the dominant and the lacking/absent element and "
            "modality and what that says about how this person engages life — motivation, adaptability, temperament. "
            "Flag any strong imbalance, singleton or empty category as the standout feature.",
            c, lang, interpretLabel);
    }
    if (m.shape)
        out["shape"] = panel(
            "shape", std::string(t.get("shapeTitle")),
            {"Jones chart shape: " + m.shape->kind + (m.shape->handle ? ", with handle planet " + *m.shape->handle : "")},
            "This is the Jones chart-shape pattern — how the ten planets are spread around the wheel. Interpret what "
            "this shape says about the distribution and focus of the person's life-energy (e.g. Bowl = self-contained, "
            "a mission to fill the empty half; Bucket = a singular driving handle; Splash = versatile but scattered; "
            "Locomotive = self-driven with a leading planet; Bundle = concentrated specialist). If there is a handle "
            "planet, read it as the chart's funnel / point of release.",
            c, lang, interpretLabel);
    if (m.points && !m.points->empty()) {
        std::vector<std::string> lines;
        for (const auto& p : *m.points)
            lines.push_back(std::string(p.def.label) + " in " + signName(signOf(p.longitude)) + " " +
                            std::to_string(wholeDeg(p.longitude)) + "°, house " + std::to_string(p.house));
        out["points"] = panel("points", std::string(t.get("pointsTitle")), lines,
                              "These are the calculated points. Interpret each by its sign and house for this person: "
                              "the Part of Fortune (the Lot of the body — physical well-being, where ease and fortune "
                              "flow, sect-aware); the lunar Nodes (the soul's axis — South Node = innate gifts and "
                              "past-pattern comfort zone, North Node = the growth edge to lean into); and Black Moon "
                              "Lilith (the raw, unintegrated or exiled feminine/instinct).",
                              c, lang, interpretLabel);
    }
    if (m.declinations && !m.declinations->empty()) {
        std::vector<std::string> lines;
        for (const auto& d : *m.declinations)
            lines.push_back(d.key + " declination " + declinationValue(d.dec) + (d.outOfBounds ? " — OUT OF BOUNDS" : ""));
        for (const auto& k : m.declinationContacts)
            lines.push_back(k.a + " " + std::string(k.kind) + " " + k.b + " (orb " + oneDecimal(k.orb) + "°)");
        out["declination"] = panel(
            "declination", std::string(t.get("declinationTitle")), lines,
            "Declination is the north/south plane a flat zodiac wheel cannot show. Interpret: any OUT OF BOUNDS planet "
            "(declination beyond the Sun's maximum, ~23°26′) as a body operating 'off the leash' — unusually free, "
            "intensified or rule-breaking in how it expresses; and any parallels (behave like a conjunction, "
            "reinforcing) or contraparallels (behave like an opposition, in tension). Focus on the out-of-bounds bodies "
            "and the tightest declination contacts, not a full list.",
            c, lang, interpretLabel);
    }
    if (m.releasing && m.releasing->currentL1) {
        const auto& r = *m.releasing;
        std::vector<std::string> lines{"Lot of Spirit in " + signName(r.spiritSign) + "; Lot of Fortune in " +
                                       signName(r.fortuneSign) + "."};
        const auto& l1 = *r.currentL1;
        lines.push_back("Current chapter (Level 1): " + signName(l1.sign) + ", time-lord " + std::string(l1.ruler) +
                        (l1.peak ? ", PEAK (angular to Fortune)" : "") + (l1.lb ? ", loosing of the bond" : "") + ".");
        if (r.currentL2) {
            const auto& l2 = *r.currentL2;
            lines.push_back("Current sub-period (Level 2): " + signName(l2.sign) + ", time-lord " + std::string(l2.ruler) +
                            (l2.peak ? ", PEAK" : "") + (l2.lb ? ", loosing of the bond" : "") + ".");
        }
        out["zr"] = panel("zr", std::string(t.get("zrTitle")), lines,
                          "This is the Hellenistic Zodiacal Releasing time-lord technique released from the Lot of "
                          "Spirit (career, action, purpose). Describe the current life chapter and sub-period and what "
                          "the time-lords bring; if a peak period or loosing of the bond is flagged, explain its "
                          "significance.",
                          c, lang, interpretLabel);
    }
    if (m.fixedStars && !m.fixedStars->empty()) {
        std::vector<std::string> lines;
        for (const auto& f : *m.fixedStars)
            lines.push_back(f.body + " conjunct the fixed star " + f.star + " (orb " + oneDecimal(f.orb) + "°)");
        out["fixedStars"] = panel("fixedStars", std::string(t.get("fixedStarsTitle")), lines,
                                  "These are conjunctions to the great fixed stars of tradition (precessed to the chart "
                                  "date). Explain the character each prominent star lends to the planet or angle it "
                                  "touches, prioritising the tightest orbs.",
                                  c, lang, interpretLabel);
    }
    if (m.asteroids && !m.asteroids->empty()) {
        std::vector<std::string> lines;
        for (const auto& a : *m.asteroids) {
            std::string name = a.point.key;
            if (!name.empty()) name[0] = static_cast<char>(std::toupper(name[0]));
            lines.push_back(name + " in " + signName(a.point.sign) + " " +
                            std::to_string(static_cast<int>(std::floor(a.point.degInSign))) + "°" +
                            (a.point.retro ? " retrograde" : ""));
        }
        out["asteroids"] = panel("asteroids", std::string(t.get("asteroidsTitle")), lines,
                                 "These are Chiron and the four classical asteroids (Ceres, Pallas, Juno, Vesta). "
                                 "Interpret what each signifies for this client given its sign, touching on the "
                                 "wound/healing theme for Chiron and the nurture/wisdom/commitment/devotion themes for "
                                 "the asteroids.",
                                 c, lang, interpretLabel);
    }
    if (m.midpoints && !m.midpoints->empty()) {
        std::vector<std::string> lines;
        for (const auto& mp : *m.midpoints)
            lines.push_back(mp.aKey + "/" + mp.bKey + " = " + signName(mp.sign) + " " +
                            std::to_string(static_cast<int>(std::floor(mp.degInSign))) + "°");
        out["midpoints"] = panel(
            "midpoints", std::string(t.get("midpointsTitle")), lines,
            "These are the planetary midpoints (the shorter-arc midpoint of each planet pair) — the raw material of "
            "cosmobiology / midpoint analysis. Do not list them all; synthesise the themes that stand out. Prioritise "
            "midpoints involving the Sun, Moon and personal planets, and explain what each blends (e.g. Sun/Moon = the "
            "core self-image, Venus/Mars = relational drive, Saturn/Pluto = sustained pressure). Speak to this "
            "client's psychology, not generic definitions.",
            c, lang, interpretLabel);
    }
    if (m.synastry && !m.synastry->empty()) {
        const std::string nameA = leaveNamesOut ? ai::firstNameOf(m.nameA) : m.nameA;
        const std::string nameB = leaveNamesOut ? ai::firstNameOf(m.nameB) : m.nameB;
        std::vector<std::string> lines;
        for (const auto& h : *m.synastry)
            lines.push_back(nameA + "'s " + h.a + " " + h.aspect + " " + nameB + "'s " + h.b + " (orb " +
                            oneDecimal(h.orb) + "°)");
        out["synastry"] = panel("synastry", std::string(t.get("synastryAspects")) + ": " + nameA + " × " + nameB,
                                lines,
                                "These are the synastry cross-aspects between " + nameA + " and " + nameB +
                                    ". Interpret the relationship dynamic they describe — the attractions, easy flows "
                                    "and friction points — prioritising the tightest aspects. Speak about the two "
                                    "people's connection, not one chart alone.",
                                c, lang, interpretLabel);
    }
    if (m.dignities && !m.dignities->empty()) {
        std::vector<std::string> lines;
        for (const auto& p : *m.dignities) {
            const auto d = engine::dignityOf(p.key, p.sign);
            if (!d) continue;
            const bool strong = *d == "domicile" || *d == "exaltation";
            lines.push_back(p.key + " in " + signName(p.sign) + " — " + std::string(*d) +
                            (strong ? " (strong)" : " (challenged)"));
        }
        if (!lines.empty())
            out["dignities"] = panel("dignities", std::string(t.get("dignitiesTitle")), lines,
                                     "These are the planets in essential dignity (domicile/exaltation = strong, "
                                     "comfortable) or debility (detriment/fall = challenged, working against the "
                                     "grain). Synthesise what this balance of strong and challenged planets says about "
                                     "where the person operates with ease versus effort.",
                                     c, lang, interpretLabel);
    }
    if (m.patterns && !m.patterns->empty()) {
        std::vector<std::string> lines;
        for (const auto& p : *m.patterns) {
            std::string line = p.kind + ": ";
            for (std::size_t i = 0; i < p.bodies.size(); ++i) line += (i ? ", " : "") + p.bodies[i];
            std::vector<std::string> extra;
            if (p.apex) extra.push_back("apex " + *p.apex);
            if (p.element) extra.push_back(kElements[*p.element % 4]);
            if (p.sign) extra.push_back(signName(*p.sign));
            if (!extra.empty()) {
                line += " (";
                for (std::size_t i = 0; i < extra.size(); ++i) line += (i ? ", " : "") + extra[i];
                line += ")";
            }
            lines.push_back(std::move(line));
        }
        out["patterns"] = panel(
            "patterns", std::string(t.get("patternsTitle")), lines,
            "These are the major aspect configurations in the chart. Interpret each as a single gestalt, not its "
            "separate aspects: the psychological dynamic it creates — a T-Square's driving tension resolving toward its "
            "apex planet, a Grand Trine's innate effortless talent (and its risk of complacency), a Yod's fated sense "
            "of adjustment toward the apex, a Grand Cross's four-way pressure, a Kite's directed outlet, a Mystic "
            "Rectangle's productive balance, or a Stellium's concentrated emphasis in one sign/house. Lead with the "
            "tightest or most defining figure.",
            c, lang, interpretLabel);
    }
    if (m.grid) {
        std::vector<std::string> lines;
        const auto& g = *m.grid;
        for (std::size_t i = 0; i < m.planets.size() && i < g.size(); ++i)
            for (std::size_t j = i + 1; j < m.planets.size() && j < g.size(); ++j)
                if (i < g[j].size() && g[j][i])
                    lines.push_back(m.planets[i].key + " " + g[j][i]->aspect + " " + m.planets[j].key + " (orb " +
                                    oneDecimal(g[j][i]->orb) + "°)");
        if (!lines.empty())
            out["aspectGrid"] = panel(
                "aspectGrid", std::string(t.get("aspectGridTitle")), lines,
                "This is the chart's full aspect grid. Do NOT list the aspects back. Read the overall aspect "
                "TEMPERAMENT: whether the chart is heavily aspected (intense, interconnected — everything affects "
                "everything) or sparse; the ratio of hard aspects (squares / oppositions — friction, drive, growth "
                "through challenge) to soft (trines / sextiles — ease, flow, innate talent); the single most-aspected "
                "planet as a focal hub of the personality; and any unaspected or barely-aspected planet that runs in "
                "relative isolation.",
                c, lang, interpretLabel);
    }
    return out;
}

namespace {
std::string flightKey(std::string_view slot) { return "chart:" + std::string(slot); }
}  // namespace

void addInterpretSlots(ViewerModel& m, const ChartViewerState& st, const ViewerAiState& state,
                       const engine::AspectSettings& aspects, const ui::Texts& t) {
    for (auto& [key, prompt] : interpretPrompts(st, m, aspects, t)) {
        ViewerModel::InterpretSlot slot;
        slot.label = prompt.label;
        slot.busyLabel = std::string(t.get(key == "chart" ? "synthesizing" : "interpreting"));
        slot.running = ai::inFlight().running(flightKey(key));
        if (state.serial == st.serial)
            if (auto it = state.answers.find(key); it != state.answers.end()) slot.answer = it->second;
        m.interpret.emplace(key, std::move(slot));
    }
}

namespace {

bool isPanel(std::string_view key) { return key != "focus" && key != "chart" && key != "profection"; }

struct InterpretJob {
    std::string alert;
    bool go = false;
    ai::AiConfig config;
    InterpretPrompt prompt;
    std::uint64_t serial = 0;
    std::string clientId;
};

void interpretAction(ActionContext& cx) {
    const std::string what = cx.form.required("what");
    cx.noRerender();
    InterpretJob job = cx.edit([&](WorkspaceState& s) {
        InterpretJob j;
        const auto& st = s.slice<ChartViewerState>();
        if (!st.view) return j;
        const engine::AspectSettings aspects = engineAspectSettings(s.settings);
        const ViewerModel m = buildViewerModel(st, aspects, s.clock.nowUtcMs(), false);
        j.config = ai::configFrom(s);
        auto prompts = interpretPrompts(st, m, aspects, s.texts, j.config.leaveNamesOut);
        auto it = prompts.find(what);
        if (it == prompts.end()) throw BadRequest("no such interpretation");
        if (j.config.apiKey.empty()) {
            j.alert = ai::missingKeyAlert(s.texts);
            return j;
        }
        j.prompt = std::move(it->second);
        j.serial = st.serial;
        if (st.view->person) j.clientId = st.view->person->id;
        j.go = true;
        return j;
    });
    if (!job.go) {
        if (!job.alert.empty()) cx.alert(job.alert);
        return;
    }
    ai::AskJob ask;
    ask.feature = job.prompt.feature;
    ask.request = std::move(job.prompt.request);
    ask.config = std::move(job.config);
    ask.flightKey = flightKey(what);
    ask.clientId = job.clientId;
    // Starting a request clears its slot (a panel request: the panel answer)
    // and draws its button busy.
    ask.started = [what, serial = job.serial](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            const auto& st = s.slice<ChartViewerState>();
            if (!st.view || st.serial != serial) return;
            auto& ai = s.slice<ViewerAiState>();
            if (ai.serial != st.serial) ai = ViewerAiState{st.serial, {}, {}};
            if (isPanel(what)) {
                std::erase_if(ai.answers, [](const auto& kv) { return isPanel(kv.first); });
                ai.runningPanel = what;
            } else {
                ai.answers.erase(what);
            }
        });
        cx.rerender(Region::Dialogs);
    };
    ask.failed = [what](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            auto& ai = s.slice<ViewerAiState>();
            if (ai.runningPanel == what) ai.runningPanel.clear();
        });
    };
    ask.apply = [what, serial = job.serial](ActionContext& cx, const std::string& answer) {
        cx.edit([&](WorkspaceState& s) {
            const auto& st = s.slice<ChartViewerState>();
            auto& ai = s.slice<ViewerAiState>();
            // Another chart is shown now: the answer belonged to the one before.
            if (!st.view || st.serial != serial) return;
            if (ai.serial != st.serial) ai = ViewerAiState{st.serial, {}, {}};
            if (isPanel(what)) {
                std::erase_if(ai.answers, [](const auto& kv) { return isPanel(kv.first); });
                if (ai.runningPanel == what) ai.runningPanel.clear();
            }
            ai.answers[what] = answer;
        });
    };
    ai::submit(cx, std::move(ask));
}

}  // namespace

void registerViewerAi(Shell& shell) { shell.actions.add("chart", "interpret", interpretAction); }

}  // namespace sl::workspace
