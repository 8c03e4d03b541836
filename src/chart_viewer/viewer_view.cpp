// The chart viewer and the monthly sign forecast window as HTML.
#include "chart_viewer/viewer_model.hpp"
#include "ui/hx_vals.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <string>

#include "engine/angles.hpp"
#include "engine/body.hpp"
#include "engine/zodiac.hpp"
#include "i18n/date_format.hpp"
#include "i18n/fixed_lists.hpp"
#include "ui/icons.hpp"

namespace sl::workspace {

using ui::Attr;
using ui::Html;

// ---- formats --------------------------------------------------------------

std::string withVs(std::string_view glyph) {
    std::string s(glyph);
    // Two-letter labels (Asc, MC) and the Latin Q are plain text already.
    if (!s.empty() && static_cast<unsigned char>(s[0]) >= 0x80) s += "\uFE0E";
    return s;
}

std::string declinationText(double dec) {
    const char* sign = dec >= 0 ? "+" : "\u2212";
    const double a = std::fabs(dec);
    int deg = static_cast<int>(std::floor(a));
    int min = static_cast<int>(std::lround((a - deg) * 60.0));
    if (min == 60) {
        ++deg;
        min = 0;
    }
    return fmt::format("{}{}°{:02d}′", sign, deg, min);
}

std::string orbText(double orb) { return engine::degreesMinutesText(orb); }

std::string degreeText(double degInSign) { return engine::degreesMinutesText(degInSign); }

namespace {


std::string signGlyph(int sign) { return withVs(engine::kSigns[((sign % 12) + 12) % 12].glyph); }

std::string glyphOf(const std::vector<engine::ChartPoint>& planets, std::string_view key) {
    for (const auto& p : planets)
        if (p.key == key) return withVs(p.glyph);
    return std::string(key);
}

// Class for a palette colour (the style sheet cannot be inline under the
// page's content security policy).
std::string colourClass(std::string_view hex) {
    std::string c = "cv-col-";
    for (char ch : hex)
        if (ch != '#') c += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return c;
}

std::string_view patternKey(std::string_view kind) {
    if (kind == "grand-cross") return "patGrandCross";
    if (kind == "grand-quintile") return "patGrandQuintile";
    if (kind == "t-square") return "patTSquare";
    if (kind == "thors-hammer") return "patThorsHammer";
    if (kind == "grand-trine") return "patGrandTrine";
    if (kind == "kite") return "patKite";
    if (kind == "mystic-rectangle") return "patMysticRectangle";
    if (kind == "cradle") return "patCradle";
    if (kind == "yod") return "patYod";
    return "patStellium";
}

constexpr std::string_view kElementKeys[] = {"elemFire", "elemEarth", "elemAir", "elemWater"};
constexpr std::string_view kModalityKeys[] = {"modCardinal", "modFixed", "modMutable"};
constexpr std::string_view kPolarityKeys[] = {"polPositive", "polNegative"};

std::string_view shapeKey(std::string_view kind) {
    if (kind == "bundle") return "shapeBundle";
    if (kind == "bowl") return "shapeBowl";
    if (kind == "bucket") return "shapeBucket";
    if (kind == "locomotive") return "shapeLocomotive";
    if (kind == "seesaw") return "shapeSeesaw";
    if (kind == "splash") return "shapeSplash";
    return "shapeSplay";
}

std::string_view dignityKey(std::string_view d) {
    if (d == "domicile") return "dignityDomicile";
    if (d == "exaltation") return "dignityExaltation";
    if (d == "detriment") return "dignityDetriment";
    return "dignityFall";
}

std::string_view rulerGlyph(std::string_view ruler) {
    for (const auto& b : engine::kBodies)
        if (b.key == ruler) return b.glyph;
    return ruler;
}

// The AI slots of the model being drawn: a panel's interpretation button and
// answer go at the end of its section. Rendering runs under the workspace
// lock, one screen at a time.
thread_local const ViewerModel* t_model = nullptr;
thread_local std::string t_panelKey;

// Panel ids of the markup → keys of their interpretation.
std::string_view interpretKey(std::string_view panelId) {
    if (panelId == "releasing") return "zr";
    if (panelId == "fixed-stars") return "fixedStars";
    if (panelId == "aspect-grid") return "aspectGrid";
    return panelId;
}

void interpretSlot(Html& h, std::string_view key) {
    if (!t_model) return;
    auto it = t_model->interpret.find(key);
    if (it == t_model->interpret.end()) return;
    const auto& slot = it->second;
    h.open("div", {{"class", "cv-interpret"}, {"data-interpret", key}});
    h.open("button", {{"type", "button"},
                      {"class", slot.running ? "btn btn-small btn-ai htmx-request" : "btn btn-small btn-ai"},
                      {"hx-post", "/act/chart/interpret"},
                      {"hx-vals", ui::hxVals("what", std::string(key))},
                      {"hx-disabled-elt", "this"},
                      ui::flag("disabled", slot.running)});
    h.leaf("span", {{"class", "busy-idle"}}, slot.label);
    h.leaf("span", {{"class", "busy-text"}}, slot.busyLabel);
    h.close("button");
    if (!slot.answer.empty()) h.leaf("div", {{"class", "ai-answer cv-answer"}}, slot.answer);
    h.close("div");
}

void panelOpen(Html& h, std::string_view id, std::string_view title) {
    h.open("section", {{"class", "cv-panel"}, {"data-panel", id}});
    h.leaf("h3", {{"class", "cv-panel-title"}}, title);
    t_panelKey = std::string(interpretKey(id));
}
void panelClose(Html& h) {
    interpretSlot(h, t_panelKey);
    t_panelKey.clear();
    h.close("section");
}

void glyphSpan(Html& h, std::string_view glyph, std::string_view cls = "cv-glyph") {
    h.leaf("span", {{"class", cls}}, withVs(glyph));
}

// ---- the wheel ------------------------------------------------------------

void renderWheel(Html& h, std::string_view wheelId, std::string_view svg, bool focused, std::string_view action,
                 std::string_view caption, const std::vector<wheel::WheelTableRow>& rows, const ui::Texts& t) {
    h.open("figure", {{"class", "wheel-view"},
                      {"id", std::string(wheelId) + "-view"},
                      {"data-focus-action", action},
                      {"data-focused", focused ? "1" : "0"}});
    h.trustedSvg(svg);
    const std::string hint(t.get("chartFocusHint"));
    h.leaf("figcaption", {{"class", "wheel-caption"}}, wheel::wheelCaption(hint, focused));
    h.open("table", {{"class", "sr-only wheel-table"}});
    h.leaf("caption", {}, caption);
    h.open("tbody");
    for (const auto& r : rows) {
        h.open("tr");
        h.leaf("th", {{"scope", "row"}}, r.header);
        h.leaf("td", {}, r.cell);
        h.close("tr");
    }
    h.close("tbody");
    h.close("table");
    h.close("figure");
}

// ---- panels -----------------------------------------------------------------

void profectionPanel(Html& h, const ProfectionPanel& p, const ui::Texts& t) {
    panelOpen(h, "profection", t.get("profectionTitle"));
    h.open("p", {{"class", "cv-line"}});
    h.text(fmt::format("{} {} · {}. {} ", t.get("profectionAge"), p.profection.age, p.profection.house,
                       t.get("profectionHouse")));
    glyphSpan(h, engine::kSigns[p.profection.sign].glyph, "cv-glyph cv-sign");
    h.close("p");
    h.open("p", {{"class", "cv-line"}});
    h.text(fmt::format("{}: ", t.get("profectionLord")));
    if (!p.lordGlyph.empty())
        h.leaf("span", {{"class", "cv-glyph"}, {"title", p.profection.timeLord}}, withVs(p.lordGlyph));
    else
        h.leaf("strong", {}, p.profection.timeLord);
    if (p.lordHouse && p.lordSign) {
        h.open("span", {{"class", "cv-muted"}});
        h.text(fmt::format(" {} {}. {} · ", t.get("profectionNatal"), *p.lordHouse, t.get("profectionHouse")));
        glyphSpan(h, engine::kSigns[*p.lordSign].glyph);
        h.close("span");
    }
    h.close("p");
    panelClose(h);
}

void sectPanel(Html& h, const engine::Sect& s, const ui::Texts& t) {
    panelOpen(h, "sect", t.get("sectTitle"));
    h.open("p", {{"class", "cv-line"}});
    h.text(t.get(s.diurnal ? "sectDiurnal" : "sectNocturnal"));
    h.text(" ");
    glyphSpan(h, s.diurnal ? "\u2609" : "\u263D");
    h.close("p");
    panelClose(h);
}

void bar(Html& h, std::string_view label, int count, int total, std::string_view colour) {
    h.open("div", {{"class", "cv-bar-row"}});
    h.leaf("span", {{"class", "cv-bar-label"}}, label);
    // Bar length = count / total, drawn as SVG so no inline style is needed.
    const double w = total > 0 ? 100.0 * count / total : 0;
    h.raw(fmt::format(R"(<svg class="cv-bar" viewBox="0 0 100 8" preserveAspectRatio="none" aria-hidden="true">)"
                      R"(<rect width="100" height="8" rx="2" fill="#EFECE3"/>)"
                      R"(<rect width="{:.2f}" height="8" rx="2" fill="{}"/></svg>)",
                      w, colour));
    h.leaf("span", {{"class", "cv-bar-count"}}, std::to_string(count));
    h.close("div");
}

void balancePanel(Html& h, const BalancePanel& b, const ui::Texts& t) {
    static constexpr std::string_view kElementColours[] = {"#C0573E", "#4A5C50", "#C99A75", "#5C6460"};
    panelOpen(h, "balance", t.get("balanceTitle"));
    h.open("div", {{"class", "cv-balance"}});
    h.open("div", {{"class", "cv-balance-group"}});
    h.leaf("h4", {}, t.get("balanceElements"));
    for (int i = 0; i < 4; ++i) bar(h, t.get(kElementKeys[i]), b.balance.elements[i], b.total, kElementColours[i]);
    h.close("div");
    h.open("div", {{"class", "cv-balance-group"}});
    h.leaf("h4", {}, t.get("balanceModalities"));
    for (int i = 0; i < 3; ++i) bar(h, t.get(kModalityKeys[i]), b.balance.modalities[i], b.total, "#4A5C50");
    h.close("div");
    h.open("div", {{"class", "cv-balance-group"}});
    h.leaf("h4", {}, t.get("balancePolarity"));
    for (int i = 0; i < 2; ++i) bar(h, t.get(kPolarityKeys[i]), b.balance.polarities[i], b.total, "#C99A75");
    h.close("div");
    h.close("div");
    panelClose(h);
}

void shapePanel(Html& h, const engine::ChartShape& s, const std::vector<engine::ChartPoint>& planets,
                const ui::Texts& t) {
    panelOpen(h, "shape", t.get("shapeTitle"));
    h.open("p", {{"class", "cv-line"}});
    h.leaf("strong", {}, t.get(shapeKey(s.kind)));
    if (s.handle) {
        h.text(fmt::format(" · {}: ", t.get("shapeHandle")));
        h.leaf("span", {{"class", "cv-glyph"}}, glyphOf(planets, *s.handle));
    }
    h.close("p");
    panelClose(h);
}

void toggleButton(Html& h, std::string_view key, bool selected, const ui::Texts& t,
                  const std::function<void()>& body) {
    h.open("button", {{"type", "button"},
                      {"class", selected ? "cv-toggle is-on" : "cv-toggle"},
                      {"aria-pressed", selected ? "true" : "false"},
                      {"title", t.get("extrasToggleHint")},
                      {"hx-post", "/act/chart/extra"},
                      {"hx-vals", ui::hxVals("key", key)}});
    body();
    h.close("button");
}

void pointsPanel(Html& h, const std::vector<PointsPanelEntry>& pts, const ui::Texts& t) {
    panelOpen(h, "points", t.get("pointsTitle"));
    h.open("div", {{"class", "cv-grid2"}});
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& p = pts[i];
        toggleButton(h, p.def.key, p.selected, t, [&] {
            glyphSpan(h, p.def.glyph, "cv-glyph cv-extra");
            h.leaf("span", {{"class", "cv-label"}}, t.get(p.def.textKey));
            h.open("span", {{"class", "cv-pos"}});
            glyphSpan(h, engine::kSigns[engine::signIndex(p.longitude)].glyph);
            h.text(fmt::format(" {} · {}", degreeText(std::fmod(p.longitude, 30.0)), p.house));
            h.close("span");
        });
    }
    h.close("div");
    h.leaf("p", {{"class", "cv-hint"}}, t.get("extrasToggleHint"));
    panelClose(h);
}

void declinationPanel(Html& h, const std::vector<engine::Declination>& decl,
                      const std::vector<engine::DeclinationContact>& contacts, const ui::Texts& t) {
    panelOpen(h, "declination", t.get("declinationTitle"));
    h.open("div", {{"class", "cv-cells"}});
    std::string oob;
    for (const auto& d : decl) {
        h.open("span", {{"class", "cv-cell"}});
        glyphSpan(h, d.glyph);
        h.leaf("span", {{"class", d.outOfBounds ? "cv-oob" : "cv-num"}}, " " + declinationText(d.dec));
        h.close("span");
        if (d.outOfBounds) oob += " " + withVs(d.glyph);
    }
    h.close("div");
    if (!oob.empty())
        h.leaf("p", {{"class", "cv-line cv-oob-line"}}, fmt::format("⚠ {}:{}", t.get("declOutOfBounds"), oob));
    for (const auto& c : contacts) {
        h.open("p", {{"class", "cv-line"}});
        glyphSpan(h, c.aGlyph);
        glyphSpan(h, c.bGlyph);
        h.text(fmt::format(" {} {}", t.get(c.kind == "parallel" ? "declParallel" : "declContraparallel"),
                           orbText(c.orb)));
        h.close("p");
    }
    panelClose(h);
}

void releasingRow(Html& h, std::string_view label, const timing::ReleasingPeriod& p, const ui::Texts& t) {
    h.open("div", {{"class", "cv-zr-row"}});
    h.leaf("span", {{"class", "cv-label"}}, label);
    glyphSpan(h, engine::kSigns[p.sign].glyph, "cv-glyph cv-sign");
    h.leaf("span", {{"class", "cv-glyph"}, {"title", p.ruler}}, withVs(rulerGlyph(p.ruler)));
    const auto month = [&](engine::UtcMs ms) {
        return i18n::formatDateOfUtcMillis(static_cast<std::int64_t>(std::floor(ms)), i18n::DateFormat::MonthYear,
                                           t.code());
    };
    h.leaf("span", {{"class", "cv-muted"}}, month(p.startMs) + " – " + month(p.endMs));
    if (p.peak) h.leaf("span", {{"class", "cv-badge cv-peak"}, {"title", t.get("zrPeak")}}, fmt::format("★ {}", t.get("zrPeak")));
    if (p.lb) h.leaf("span", {{"class", "cv-badge cv-lb"}, {"title", t.get("zrLooseBond")}}, "LB");
    h.close("div");
}

void releasingPanel(Html& h, const timing::Releasing& r, const ui::Texts& t) {
    panelOpen(h, "releasing", t.get("zrTitle"));
    h.leaf("p", {{"class", "cv-line"}},
           fmt::format("{}: {} · {}: {}", t.get("zrSpirit"), signGlyph(r.spiritSign), t.get("zrFortune"),
                       signGlyph(r.fortuneSign)));
    releasingRow(h, t.get("zrL1"), *r.currentL1, t);
    if (r.currentL2) releasingRow(h, t.get("zrL2"), *r.currentL2, t);
    panelClose(h);
}

void fixedStarsPanel(Html& h, const std::vector<engine::FixedStarContact>& list, const ui::Texts& t) {
    panelOpen(h, "fixed-stars", t.get("fixedStarsTitle"));
    if (list.empty()) h.leaf("p", {{"class", "cv-hint"}}, t.get("fixedStarsNone"));
    for (const auto& c : list) {
        h.open("p", {{"class", "cv-line"}});
        glyphSpan(h, c.bodyGlyph);
        h.text(" ");
        glyphSpan(h, "\u260C", "cv-glyph cv-col-c99a75");
        h.text(fmt::format(" {} {}", c.star, orbText(c.orb)));
        h.close("p");
    }
    panelClose(h);
}

void asteroidsPanel(Html& h, const std::vector<AsteroidEntry>& list, const ui::Texts& t) {
    panelOpen(h, "asteroids", t.get("asteroidsTitle"));
    h.open("div", {{"class", "cv-grid2"}});
    for (const auto& a : list) {
        toggleButton(h, a.point.key, a.selected, t, [&] {
            glyphSpan(h, a.point.glyph, "cv-glyph cv-extra");
            h.leaf("span", {{"class", "cv-label"}}, a.point.key);
            h.open("span", {{"class", "cv-pos"}});
            glyphSpan(h, engine::kSigns[a.point.sign].glyph);
            h.text(" " + degreeText(a.point.degInSign));
            if (a.point.retro) h.leaf("span", {{"class", "cv-retro"}}, " ℞");
            h.close("span");
        });
    }
    h.close("div");
    h.leaf("p", {{"class", "cv-hint"}}, t.get("extrasToggleHint"));
    panelClose(h);
}

void midpointsPanel(Html& h, const std::vector<engine::Midpoint>& list, const ui::Texts& t) {
    panelOpen(h, "midpoints", t.get("midpointsTitle"));
    h.open("div", {{"class", "cv-cells"}});
    for (const auto& m : list) {
        h.open("span", {{"class", "cv-cell"}});
        h.leaf("span", {{"class", "cv-glyph"}}, withVs(m.aGlyph) + "/" + withVs(m.bGlyph));
        h.text(" ");
        glyphSpan(h, engine::kSigns[m.sign].glyph, "cv-glyph cv-sign");
        h.text(degreeText(m.degInSign));
        h.close("span");
    }
    h.close("div");
    panelClose(h);
}

void synastryPanel(Html& h, const std::vector<engine::AspectHit>& hits, const std::string& a, const std::string& b,
                   const ui::Texts& t) {
    panelOpen(h, "synastry", fmt::format("{}: {} × {}", t.get("synastryAspects"), a, b));
    if (hits.empty()) h.leaf("p", {{"class", "cv-hint"}}, t.get("synastryNoAspects"));
    h.open("div", {{"class", "cv-cells"}});
    for (const auto& hit : hits) {
        h.open("span", {{"class", "cv-cell"}});
        h.text(hit.a + " ");
        h.leaf("strong", {{"class", colourClass(hit.color)}}, withVs(hit.symbol));
        h.text(" " + hit.b + " ");
        h.leaf("span", {{"class", "cv-muted"}}, orbText(hit.orb));
        h.close("span");
    }
    h.close("div");
    panelClose(h);
}

void dignitiesPanel(Html& h, const std::vector<engine::ChartPoint>& list, const ui::Texts& t) {
    panelOpen(h, "dignities", t.get("dignitiesTitle"));
    h.open("div", {{"class", "cv-cells"}});
    for (const auto& p : list) {
        const auto d = engine::dignityOf(p.key, p.sign).value_or("fall");
        const bool good = d == "domicile" || d == "exaltation";
        h.open("span", {{"class", "cv-cell"}});
        glyphSpan(h, p.glyph);
        h.text(" ");
        glyphSpan(h, engine::kSigns[p.sign].glyph, "cv-glyph cv-sign");
        h.text(degreeText(p.degInSign) + " ");
        h.leaf("span", {{"class", good ? "cv-badge cv-good" : "cv-badge cv-bad"}}, t.get(dignityKey(d)));
        h.close("span");
    }
    h.close("div");
    panelClose(h);
}

void patternsPanel(Html& h, const std::vector<engine::ChartPattern>& list,
                   const std::vector<engine::ChartPoint>& planets, const std::optional<wheel::WheelFocus>& focus,
                   std::string_view action, const ui::Texts& t) {
    panelOpen(h, "patterns", t.get("patternsTitle"));
    for (const auto& p : list) {
        std::vector<std::string> ids;
        for (const auto& b : p.bodies) ids.push_back(wheel::bodyId("natal", b));
        const bool on = focus && focus->bodies == ids;
        const std::string vals = ui::hxVals("pattern", nlohmann::json(ids).dump());
        h.open("button", {{"type", "button"},
                          {"class", on ? "cv-pattern is-on" : "cv-pattern"},
                          {"aria-pressed", on ? "true" : "false"},
                          {"title", t.get("chartFocusHint")},
                          {"hx-post", action},
                          {"hx-vals", vals}});
        h.open("span", {{"class", "cv-pattern-main"}});
        h.leaf("strong", {}, t.get(patternKey(p.kind)));
        std::string glyphs;
        for (const auto& b : p.bodies) glyphs += (glyphs.empty() ? "" : " ") + glyphOf(planets, b);
        h.leaf("span", {{"class", "cv-glyph"}}, " " + glyphs);
        if (p.element) h.leaf("span", {{"class", "cv-muted"}}, fmt::format(" {}", t.get(kElementKeys[*p.element])));
        if (p.sign) {
            h.text(" ");
            glyphSpan(h, engine::kSigns[*p.sign].glyph, "cv-glyph cv-sign");
        }
        h.close("span");
        if (p.apex)
            h.leaf("span", {{"class", "cv-apex"}}, fmt::format("{}: {}", t.get("patApex"), glyphOf(planets, *p.apex)));
        h.close("button");
    }
    panelClose(h);
}

void gridPanel(Html& h, const engine::AspectGrid& grid, const std::vector<engine::ChartPoint>& planets,
               const ui::Texts& t) {
    panelOpen(h, "aspect-grid", t.get("aspectGridTitle"));
    h.open("table", {{"class", "cv-grid"}});
    h.open("tbody");
    for (std::size_t i = 1; i < grid.size(); ++i) {
        h.open("tr");
        h.leaf("th", {{"scope", "row"}}, withVs(planets[i].glyph));
        for (std::size_t j = 0; j < i; ++j) {
            const auto& cell = grid[i][j];
            if (!cell) {
                h.leaf("td", {}, "");
                continue;
            }
            const std::string tip = fmt::format("{} {} {} · {}", planets[i].key, cell->symbol, planets[j].key,
                                                orbText(cell->orb));
            h.open("td", {{"title", tip}});
            h.leaf("strong", {{"class", colourClass(cell->color)}}, withVs(cell->symbol));
            h.close("td");
        }
        h.close("tr");
    }
    h.open("tr");
    h.leaf("td", {}, "");  // the corner: no header of its own
    for (std::size_t j = 0; j + 1 < grid.size(); ++j) h.leaf("th", {{"scope", "col"}}, withVs(planets[j].glyph));
    h.close("tr");
    h.close("tbody");
    h.close("table");
    panelClose(h);
}

// The dialog frame with the viewer's header tools (title, enlarge, PDF,
// close); the classes are the shared dialog component's.
void dialogFrame(Html& h, std::string_view id, std::string_view title, const std::optional<std::string>& subtitle,
                 bool enlarged, bool pdf, const ui::Texts& t, const std::function<void()>& body) {
    const std::string layerId = "dialog-" + std::string(id);
    const std::string titleId = layerId + "-title";
    const std::string vals = ui::hxVals("dialog", id);
    h.open("div", {{"class", "dialog-layer"}, {"id", layerId}, {"data-dialog", id}});
    h.leaf("div", {{"class", "dialog-backdrop"}, {"hx-post", "/act/shell/close-dialog"}, {"hx-vals", vals}}, "");
    std::string cls = "dialog notebook-card dialog-chart";
    if (enlarged) cls += " dialog-enlarged";
    h.open("section", {{"class", cls}, {"role", "dialog"}, {"aria-modal", "true"}, {"aria-labelledby", titleId}});
    h.open("header", {{"class", "dialog-head"}});
    h.open("div", {{"class", "cv-head-text"}});
    h.leaf("h2", {{"class", "serif-heading dialog-title"}, {"id", titleId}}, title);
    if (subtitle) {
        // The natal chart's header says where its birth instant comes from.
        if (t_model && !t_model->zoneNote.empty())
            h.leaf("p", {{"class", "cv-subtitle"}, {"title", t_model->zoneNote}}, *subtitle);
        else
            h.leaf("p", {{"class", "cv-subtitle"}}, *subtitle);
    }
    h.close("div");
    h.open("div", {{"class", "dialog-tools"}});
    const std::string_view enlargeText = t.get(enlarged ? "chartShrink" : "chartEnlarge");
    h.open("button", {{"type", "button"},
                      {"class", "btn btn-ghost btn-small cv-icon-btn"},
                      {"title", enlargeText},
                      {"aria-label", enlargeText},
                      {"aria-pressed", enlarged ? "true" : "false"},
                      {"hx-post", "/act/shell/toggle-enlarge"},
                      {"hx-vals", vals}});
    ui::icon(h, enlarged ? ui::Icon::Shrink : ui::Icon::Enlarge);
    h.close("button");
    if (pdf) {
        // The report is built and saved while the request runs; meanwhile
        // the button is disabled and reads "Exporting…" (app.css).
        h.open("button", {{"type", "button"},
                          {"class", "btn btn-small cv-pdf"},
                          {"title", t.get("pdfExport")},
                          {"hx-post", "/act/chart/export-pdf"},
                          {"hx-disabled-elt", "this"}});
        ui::icon(h, ui::Icon::Download);
        h.leaf("span", {{"class", "busy-idle"}}, t.get("pdfExport"));
        h.leaf("span", {{"class", "busy-text"}}, t.get("pdfExporting"));
        h.close("button");
    }
    h.open("button", {{"type", "button"},
                      {"class", "btn btn-ghost btn-small dialog-close"},
                      {"hx-post", "/act/shell/close-dialog"},
                      {"hx-vals", vals},
                      {"data-dialog-close", ""}});
    ui::icon(h, ui::Icon::Close);
    h.text(t.get("dismiss"));
    h.close("button");
    h.close("div");
    h.close("header");
    h.open("div", {{"class", "dialog-body cv-body"}});
    body();
    h.close("div");
    h.close("section");
    h.close("div");
}

void harmonicControls(Html& h, int n, const ui::Texts& t) {
    h.open("div", {{"class", "cv-harmonic"}, {"role", "group"}, {"aria-label", t.get("harmonicLabel")}});
    h.leaf("span", {{"class", "cv-label"}}, t.get("harmonicLabel"));
    const auto btn = [&](std::string_view label, int value, bool on, std::string_view aria) {
        h.leaf("button",
               {{"type", "button"},
                {"class", on ? "btn btn-small cv-h is-on" : "btn btn-small cv-h"},
                {"aria-label", aria},
                {"title", aria},
                {"hx-post", "/act/chart/harmonic"},
                {"hx-vals", ui::hxVals("n", std::to_string(value))}},
               label);
    };
    btn("−", n - 1, false, t.get("harmonicPrevious"));
    h.leaf("span", {{"class", "cv-h-value"}, {"aria-live", "polite"}}, std::to_string(n));
    btn("+", n + 1, false, t.get("harmonicNext"));
    h.leaf("span", {{"class", "cv-divider"}, {"aria-hidden", "true"}}, "");
    for (int v : {5, 7, 9}) btn("H" + std::to_string(v), v, v == n, "H" + std::to_string(v));
    h.close("div");
}

}  // namespace

static void sensitivityPanel(Html& h, const ViewerModel::SensitivityPanel& p, const ui::Texts& t) {
    h.open("section", {{"class", "cv-panel cv-sensitivity"}, {"data-panel", "sensitivity"}});
    h.leaf("h3", {{"class", "cv-panel-title"}}, t.get("sensitivityTitle"));
    h.open("div", {{"class", "cv-harmonic"}, {"role", "group"}, {"aria-label", t.get("sensitivityTitle")}});
    for (int w : {5, 15, 30, 60, 120}) {
        const std::string label = t.fill("sensitivityWindow", {{"n", std::to_string(w)}});
        h.leaf("button", {{"type", "button"},
                          {"class", w == p.window ? "btn btn-small is-on" : "btn btn-small"},
                          {"aria-pressed", w == p.window ? "true" : "false"},
                          {"hx-post", "/act/chart/time-window"},
                          {"hx-vals", ui::hxVals("minutes", std::to_string(w))}},
               label);
    }
    h.close("div");
    if (p.lines.empty()) {
        h.leaf("p", {{"class", "cv-line cv-muted"}}, p.empty);
    } else {
        h.open("ul", {{"class", "cv-list"}});
        for (const auto& line : p.lines) h.leaf("li", {}, line);
        h.close("ul");
    }
    h.close("section");
}

void renderChartViewer(Html& h, const ViewerModel& m, const ui::Texts& t) {
    t_model = &m;
    dialogFrame(h, m.dialogId, m.title, m.subtitle, m.enlarged, true, t, [&] {
        renderWheel(h, m.wheelId, m.svg, m.focused, m.focusAction, m.tableCaption, m.tableRows, t);
        if (m.harmonic) harmonicControls(h, *m.harmonic, t);
        // Interpretations of the focused body or aspect, the whole chart and
        // the outer ring's contacts; each panel carries its own below.
        t_model = &m;
        h.open("div", {{"class", "cv-interpret-row"}});
        interpretSlot(h, "focus");
        interpretSlot(h, "chart");
        interpretSlot(h, "biwheel");
        h.close("div");
        h.open("div", {{"class", "cv-panels"}});
        if (m.profection) profectionPanel(h, *m.profection, t);
        if (m.sect) sectPanel(h, *m.sect, t);
        if (m.balance) balancePanel(h, *m.balance, t);
        if (m.shape) shapePanel(h, *m.shape, m.planets, t);
        if (m.points) pointsPanel(h, *m.points, t);
        if (m.declinations) declinationPanel(h, *m.declinations, m.declinationContacts, t);
        if (m.releasing) releasingPanel(h, *m.releasing, t);
        if (m.fixedStars) fixedStarsPanel(h, *m.fixedStars, t);
        if (m.asteroids) asteroidsPanel(h, *m.asteroids, t);
        if (m.midpoints) midpointsPanel(h, *m.midpoints, t);
        if (m.synastry) synastryPanel(h, *m.synastry, m.nameA, m.nameB, t);
        if (m.dignities) dignitiesPanel(h, *m.dignities, t);
        if (m.patterns) patternsPanel(h, *m.patterns, m.planets, m.patternFocus, m.focusAction, t);
        if (m.grid) gridPanel(h, *m.grid, m.planets, t);
        if (m.sensitivity) sensitivityPanel(h, *m.sensitivity, t);
        h.close("div");
        t_model = nullptr;
    });
}

void renderSignForecast(Html& h, const SignForecastModel& m, const ui::Texts& t) {
    dialogFrame(h, kSignForecastDialog, t.get("signForecastTitle"), std::nullopt, m.enlarged, false, t, [&] {
        h.open("form", {{"class", "cv-forecast-form"}, {"hx-post", "/act/forecast/create"}});
        const auto& signs = i18n::signNames(t.code());
        const auto& months = i18n::monthNames(t.code());
        h.open("label", {{"class", "cv-field"}});
        h.leaf("span", {}, t.get("signForecastSign"));
        h.open("select", {{"name", "sign"}, {"hx-post", "/act/forecast/fields"}, {"hx-trigger", "change"}});
        for (int i = 0; i < 12; ++i)
            h.leaf("option", {{"value", std::to_string(i)}, ui::flag("selected", i == m.sign)},
                   withVs(engine::kSigns[i].glyph) + " " + std::string(signs[i]));
        h.close("select");
        h.close("label");
        h.open("label", {{"class", "cv-field"}});
        h.leaf("span", {}, t.get("signForecastMonth"));
        h.open("select", {{"name", "month"}, {"hx-post", "/act/forecast/fields"}, {"hx-trigger", "change"}});
        for (int i = 1; i <= 12; ++i)
            h.leaf("option", {{"value", std::to_string(i)}, ui::flag("selected", i == m.month)}, months[i - 1]);
        h.close("select");
        h.close("label");
        h.open("label", {{"class", "cv-field"}});
        h.leaf("span", {}, t.get("signForecastYear"));
        h.empty("input", {{"type", "number"},
                          {"name", "year"},
                          {"value", std::to_string(m.year)},
                          {"hx-post", "/act/forecast/fields"},
                          {"hx-trigger", "change"}});
        h.close("label");
        h.leaf("button", {{"type", "submit"}, {"class", "btn btn-primary"}}, t.get("signForecastGenerate"));
        h.close("form");
        h.leaf("p", {{"class", "cv-hint"}}, t.get("signForecastDisclaimer"));
        if (m.hasChart) {
            h.leaf("h3", {{"class", "serif-heading cv-forecast-title"}}, m.chartTitle);
            renderWheel(h, m.wheelId, m.svg, m.focused, "/act/forecast/focus", m.chartTitle, m.tableRows, t);
            if (!m.patterns.empty())
                h.element("div", {{"class", "cv-panels"}},
                          [&] { patternsPanel(h, m.patterns, m.planets, m.patternFocus, "/act/forecast/focus", t); });
        }
    });
}

}  // namespace sl::workspace
