#include "wheel/wheel_svg.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/angles.hpp"
#include "engine/zodiac.hpp"
#include "wheel/svg_text.hpp"
#include "wheel/wheel_geometry.hpp"

namespace sl::wheel {

namespace {

// Palette shared with the interface and the reports.
constexpr std::string_view kPaper = "#FAF8F5";
constexpr std::string_view kInk = "#1D2320";
constexpr std::string_view kMuted = "#5C6460";
constexpr std::string_view kRule = "#E3DFD5";
constexpr std::string_view kGreen = "#4A5C50";
// The palette's gold (#C99A75) reaches only 2.2:1 on the sign ring and 2.4:1
// on paper; text and marks drawn in gold use this deeper shade of the same
// hue: 4.6:1 on the darker sign sector (#F3EEE6), 5.1:1 on paper.
constexpr std::string_view kGold = "#8C6239";
constexpr std::string_view kRed = "#C0573E";
constexpr std::string_view kWhite = "#FFFFFF";
constexpr std::string_view kSectorEven = "#F3EEE6";
constexpr std::string_view kSectorOdd = "#FBF8F3";

// Text presentation selector: keeps zodiac and planet symbols from being
// drawn as colour emoji.
constexpr std::string_view kTextPresentation = "\uFE0E";
constexpr std::string_view kRetrograde = "\u211E";

constexpr std::string_view kStyle =
    ".cw-body{cursor:pointer}.cw-asp-hit{cursor:pointer}.cw-body,.cw-asp{transition:opacity .15s "
    "ease}.cw-dim{opacity:.13}.cw-asp.cw-dim{opacity:.05}.cw-body:focus{outline:none}";

std::string_view signName(int sign) { return engine::kSigns[static_cast<std::size_t>(((sign % 12) + 12) % 12)].name; }

[[maybe_unused]] bool isRetro(bool r) { return r; }
[[maybe_unused]] bool isRetro(const std::optional<bool>& r) { return r.value_or(false); }

// Appends a glyph with the text presentation selector, unless it already
// carries one.
void appendGlyph(std::string& out, std::string_view glyph) {
    appendEscaped(out, glyph);
    if (!glyph.ends_with(kTextPresentation)) out += kTextPresentation;
}

class SvgWriter {
public:
    SvgWriter(const WheelGeometry& g, double ascendant) : m_g(g), m_asc(ascendant) { m_out.reserve(48 * 1024); }

    std::string& out() { return m_out; }

    void num(double v) { appendNumber(m_out, v); }

    void attr(std::string_view name, double v) {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        num(v);
        m_out += '"';
    }
    void attr(std::string_view name, std::string_view v) {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        appendEscaped(m_out, v);
        m_out += '"';
    }

    Point2 at(double lon, double radius) const { return wheelPoint(m_g, m_asc, lon, radius); }

    void circle(double x, double y, double r, std::string_view fill, std::string_view stroke = {},
                double strokeWidth = 0) {
        m_out += "<circle";
        attr("cx", x);
        attr("cy", y);
        attr("r", r);
        attr("fill", fill);
        if (!stroke.empty()) {
            attr("stroke", stroke);
            attr("stroke-width", strokeWidth);
        }
        m_out += "/>";
    }
    void disc(double r, std::string_view fill, std::string_view stroke, double strokeWidth) {
        circle(m_g.cx, m_g.cy, r, fill, stroke, strokeWidth);
    }

    void line(Point2 a, Point2 b, std::string_view stroke, double width, std::string_view extra = {}) {
        m_out += "<line";
        attr("x1", a.x);
        attr("y1", a.y);
        attr("x2", b.x);
        attr("y2", b.y);
        attr("stroke", stroke);
        attr("stroke-width", width);
        m_out += extra;
        m_out += "/>";
    }

    // Opens a centred text element hidden from assistive technology; the
    // caller writes the content and closes it.
    void openText(Point2 p, double fontSize, std::string_view fill, std::string_view extra = {}) {
        m_out += "<text";
        attr("x", p.x);
        attr("y", p.y);
        attr("font-size", fontSize);
        m_out += extra;
        attr("fill", fill);
        m_out += " text-anchor=\"middle\" dominant-baseline=\"central\" aria-hidden=\"true\">";
    }
    void closeText() { m_out += "</text>"; }

    void glyphText(Point2 p, double fontSize, std::string_view fill, std::string_view glyph) {
        openText(p, fontSize, fill);
        appendGlyph(m_out, glyph);
        closeText();
    }

    // Whole degrees and "°", then a red ℞ raised by 2 for a retrograde body.
    void degreeLabel(Point2 p, double fontSize, int degrees, bool retro, double retroFontSize) {
        openText(p, fontSize, kMuted);
        m_out += std::to_string(degrees);
        m_out += "\u00B0";
        if (retro) {
            m_out += "<tspan";
            attr("fill", kRed);
            attr("font-size", retroFontSize);
            m_out += " dy=\"-2\">";
            m_out += kRetrograde;
            m_out += "</tspan>";
        }
        closeText();
    }

    // `label` names the body with what the wheel shows beside it (see
    // bodyLabel): a name that left out the visible degrees would not match
    // what a voice-control user reads on screen.
    void openBody(std::string_view classes, std::string_view id, std::string_view label, bool dimmed) {
        m_out += "<g class=\"";
        m_out += classes;
        if (dimmed) m_out += " cw-dim";
        m_out += '"';
        attr("data-body", id);
        m_out += " tabindex=\"0\" role=\"button\"";
        attr("aria-label", label);
        m_out += '>';
    }

private:
    const WheelGeometry& m_g;
    double m_asc;
    std::string m_out;
};

struct RingStyle {
    std::string_view name;
    double glyphRadius;
    double tickOuter;
    double tickInner;
    std::string_view colour;
    double labelRadius;
    double fontSize;
};

// "Sun 12°", "Saturn 3° ℞": the key and the degree label drawn with it.
std::string bodyLabel(std::string_view key, int degrees, bool retro) {
    std::string out(key);
    out += ' ';
    out += std::to_string(degrees);
    out += "\u00B0";
    if (retro) {
        out += ' ';
        out += kRetrograde;
    }
    return out;
}

// Shortest angular distance in degrees, [0, 180].
double angularDistance(double a, double b) { return std::fabs(engine::wrap180(a - b)); }

// Something drawn where a cusp line must not pass: a circle around a glyph
// or a degree label, at a display longitude and a radius from the centre.
struct Obstacle {
    double lon;
    double radius;  // distance of its centre from the wheel's centre, px
    double extent;  // half its width, px
};

// Approximate half-size of a degree label ("29°", "5°℞") in px: digits
// about 0.56 em, the degree sign 0.4 em, the retrograde mark 0.8 em of its
// own size; at least half its height; plus 2 px of clearance.
double labelExtent(int degrees, double fontSize, bool retro, double retroFontSize) {
    const double digits = degrees >= 10 ? 2 : 1;
    const double width = digits * 0.56 * fontSize + 0.4 * fontSize + (retro ? 0.8 * retroFontSize : 0);
    return std::max(width / 2, fontSize / 2) + 2.0;
}

// The radial line at `lon` from radius r0 to r1, broken where it would cross
// an obstacle: the pieces as (from, to) radii, each at least 1 px long.
std::vector<std::pair<double, double>> radialPieces(double lon, double r0, double r1,
                                                    const std::vector<Obstacle>& obstacles) {
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    std::vector<std::pair<double, double>> cuts;
    for (const Obstacle& o : obstacles) {
        const double d = engine::wrap180(o.lon - lon) * kRad;
        const double along = o.radius * std::cos(d);
        const double across = std::fabs(o.radius * std::sin(d));
        if (along <= 0 || across >= o.extent) continue;
        const double half = std::sqrt(o.extent * o.extent - across * across);
        cuts.emplace_back(along - half, along + half);
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::pair<double, double>> pieces;
    double from = r0;
    for (const auto& [a, b] : cuts) {
        if (b <= from) continue;
        if (a > from && a - from >= 1.0) pieces.emplace_back(from, std::min(a, r1));
        from = std::max(from, b);
        if (from >= r1) break;
    }
    if (r1 - from >= 1.0) pieces.emplace_back(from, r1);
    return pieces;
}

// Display positions of a ring's glyphs relative to the Ascendant.
std::vector<double> ringSpread(const std::vector<engine::ChartPoint>& bodies, const RingStyle& ring,
                               double ascendant) {
    const double spacing = minGlyphSpacing(ring.fontSize, ring.glyphRadius);
    std::vector<double> rel;
    rel.reserve(bodies.size());
    for (const auto& b : bodies) rel.push_back(engine::norm360(b.longitude - ascendant));
    return spreadPositions(rel, spacing);
}

// Each body's glyph and degree label as obstacles for the cusp lines.
void addRingObstacles(std::vector<Obstacle>& out, const std::vector<engine::ChartPoint>& bodies,
                      const RingStyle& ring, double ascendant, const std::vector<double>& spread) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const double shown = ascendant + spread[i];
        const int degrees = static_cast<int>(std::floor(bodies[i].degInSign));
        out.push_back({shown, ring.glyphRadius, 0.6 * ring.fontSize});
        out.push_back({shown, ring.labelRadius, labelExtent(degrees, 8, bodies[i].retro, 7)});
    }
}

void drawRing(SvgWriter& w, const std::vector<engine::ChartPoint>& bodies, const RingStyle& ring,
              double ascendant, const std::vector<double>& spread, const std::optional<WheelFocus>& focus) {
    const double tapRadius = round2(0.8 * ring.fontSize);

    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const auto& b = bodies[i];
        const std::string id = bodyId(ring.name, b.key);
        const int degrees = static_cast<int>(std::floor(b.degInSign));
        w.openBody("cw-body", id, bodyLabel(b.key, degrees, b.retro), bodyDimmed(focus, id));
        const Point2 tickInner = w.at(b.longitude, ring.tickInner);
        w.line(w.at(b.longitude, ring.tickOuter), tickInner, kMuted, 1);
        const double shown = ascendant + spread[i];
        const Point2 glyphAt = w.at(shown, ring.glyphRadius);
        if (angularDistance(shown, b.longitude) > 1.5) w.line(tickInner, glyphAt, kRule, 0.6);
        w.circle(glyphAt.x, glyphAt.y, tapRadius, "transparent");
        w.glyphText(glyphAt, ring.fontSize, ring.colour, b.glyph);
        w.degreeLabel(w.at(shown, ring.labelRadius), 8, degrees, b.retro, 7);
        w.out() += "</g>";
    }
}

void drawAspect(SvgWriter& w, const engine::ChartPoint& first, std::string_view firstRing,
                const engine::ChartPoint& natal, double firstLon, const engine::AspectSettings& settings,
                double opacity, bool dashed, double discRadius, const std::optional<WheelFocus>& focus) {
    const auto match = engine::matchAspect(firstLon, natal.longitude, settings);
    if (!match) return;
    const std::string a = bodyId(firstRing, first.key);
    const std::string b = bodyId("natal", natal.key);
    std::string& out = w.out();
    out += aspectDimmed(focus, a, b) ? "<g class=\"cw-asp cw-dim\"" : "<g class=\"cw-asp\"";
    w.attr("data-a", a);
    w.attr("data-b", b);
    out += '>';
    const Point2 p1 = w.at(firstLon, discRadius);
    const Point2 p2 = w.at(natal.longitude, discRadius);
    w.line(p1, p2, "transparent", 11, " class=\"cw-asp-hit\"");
    std::string extra = " opacity=\"";
    appendNumber(extra, opacity);
    extra += '"';
    if (dashed) extra += " stroke-dasharray=\"3 3\"";
    w.line(p1, p2, match->color, 1, extra);
    out += "</g>";
}

void appendBodyDescription(std::string& out, const std::vector<engine::ChartPoint>& bodies) {
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const auto& b = bodies[i];
        if (i) out += ", ";
        appendEscaped(out, b.key);
        out += ' ';
        out += std::to_string(static_cast<int>(std::floor(b.degInSign)));
        out += "\u00B0 ";
        out += signName(b.sign);
        if (b.retro) out += " retrograde";
    }
}

}  // namespace

std::string bodyId(std::string_view ring, std::string_view key) {
    std::string id(ring);
    id += ':';
    id += key;
    return id;
}

std::string renderWheelSvg(const engine::Chart& chart, const WheelOptions& options) {
    const bool bi = !options.transits.empty();
    const WheelGeometry g = wheelGeometry(options.size, bi);
    const double asc = chart.angles.ascendant;
    const auto& focus = options.focus;
    const engine::AspectSettings settings = options.aspectSettings.value_or(engine::AspectSettings{});

    SvgWriter w(g, asc);
    std::string& out = w.out();

    // Document frame with its accessible name and description.
    const std::string titleId = options.idPrefix + "-title";
    const std::string descId = options.idPrefix + "-desc";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
    w.num(g.size);
    out += ' ';
    w.num(g.size);
    out += '"';
    w.attr("width", g.size);
    w.attr("height", g.size);
    // A group, not an image: its planets are buttons, and an image's
    // content is not open to assistive technology.
    out += " role=\"group\"";
    w.attr("aria-labelledby", titleId + " " + descId);
    out += "><title";
    w.attr("id", titleId);
    out += '>';
    appendEscaped(out, options.title ? std::string_view(*options.title)
                                     : (bi ? "Bi-wheel chart" : "Natal chart wheel"));
    out += "</title><desc";
    w.attr("id", descId);
    out += '>';
    out += bi ? "Bi-wheel chart. " : "Natal chart. ";
    if (chart.houses) {
        out += "Ascendant in ";
        out += signName(engine::signIndex(asc));
        out += ". ";
    }
    appendBodyDescription(out, chart.planets);
    out += '.';
    if (bi) {
        out += " Transit: ";
        appendBodyDescription(out, options.transits);
        out += '.';
    }
    out += "</desc><style>";
    out += kStyle;
    out += "</style>";

    // 1-5: background and the concentric discs.
    out += "<rect";
    w.attr("width", g.size);
    w.attr("height", g.size);
    w.attr("fill", kPaper);
    out += "/>";
    w.disc(g.rim, kWhite, kInk, 1.5);
    w.disc(g.signInner, kPaper, kRule, 1);
    if (bi)
        w.disc(g.outerInner, kWhite, kRule, 1);
    else
        w.disc(g.natalGlyph + 14, kWhite, kRule, 1);
    w.disc(g.aspectDisc, kPaper, kRule, 1);

    // 6: sign sectors, outer arc counter-clockwise on screen (sweep 0), inner
    // arc back (sweep 1).
    for (int i = 0; i < 12; ++i) {
        const double from = 30.0 * i, to = 30.0 * (i + 1);
        const Point2 o1 = w.at(from, g.rim), o2 = w.at(to, g.rim);
        const Point2 i2 = w.at(to, g.signInner), i1 = w.at(from, g.signInner);
        out += "<path d=\"M";
        w.num(o1.x), out += ' ', w.num(o1.y);
        out += " A", w.num(g.rim), out += ' ', w.num(g.rim), out += " 0 0 0 ";
        w.num(o2.x), out += ' ', w.num(o2.y);
        out += " L", w.num(i2.x), out += ' ', w.num(i2.y);
        out += " A", w.num(g.signInner), out += ' ', w.num(g.signInner), out += " 0 0 1 ";
        w.num(i1.x), out += ' ', w.num(i1.y);
        out += " Z\"";
        w.attr("fill", i % 2 == 0 ? kSectorEven : kSectorOdd);
        w.attr("stroke", kRule);
        w.attr("stroke-width", 0.75);
        out += "/>";
        w.glyphText(w.at(from + 15, g.signGlyph), 20, kGreen, engine::kSigns[static_cast<std::size_t>(i)].glyph);
    }

    // Where the glyphs and their degree labels will be: the cusp lines and
    // the axes leave a gap around each.
    const RingStyle natalRing{"natal", g.natalGlyph, g.natalTick, g.natalTick - 8, kInk, g.natalGlyph - 18, 18};
    const RingStyle outerRing{"transit", g.outerGlyph, g.signInner, g.signInner - 10, kGold, g.outerGlyph - 13, 15};
    const auto natalSpread = ringSpread(chart.planets, natalRing, asc);
    const auto outerSpread = bi ? ringSpread(options.transits, outerRing, asc) : std::vector<double>{};
    std::vector<Obstacle> obstacles;
    addRingObstacles(obstacles, chart.planets, natalRing, asc, natalSpread);
    if (bi) addRingObstacles(obstacles, options.transits, outerRing, asc, outerSpread);
    for (const auto& p : options.extras) {
        const double inSign = std::fmod(std::fmod(p.longitude, 30.0) + 30.0, 30.0);
        obstacles.push_back({p.longitude, g.extraRing, 0.6 * 13});
        obstacles.push_back({p.longitude, g.extraRing - 11,
                             labelExtent(static_cast<int>(std::floor(inSign)), 7, isRetro(p.retro), 6)});
    }
    auto radial = [&](double lon, std::string_view cls, std::string_view stroke, double width,
                      std::string_view dash) {
        for (const auto& [from, to] : radialPieces(lon, g.aspectDisc, g.signInner, obstacles)) {
            std::string extra = " class=\"";
            extra += cls;
            extra += '"';
            extra += dash;
            w.line(w.at(lon, from), w.at(lon, to), stroke, width, extra);
        }
    };

    if (chart.houses) {
        // 7: cusp lines and the two axes; house numbers at the middle of each
        // house (house 12 pairs with cusp 1). The axes are drawn at the true
        // Ascendant, IC, Descendant and Midheaven, solid and heavier, in every
        // system; a cusp that is not on its angle (equal, whole-sign,
        // harmonic houses) gets an ordinary cusp line of its own.
        const double axes[4] = {asc, engine::norm360(chart.angles.mc + 180.0), engine::norm360(asc + 180.0),
                                chart.angles.mc};
        for (std::size_t i = 0; i < 12; ++i) {
            const double cusp = chart.cusps[i];
            const bool onAxis = i % 3 == 0 && angularDistance(cusp, axes[i / 3]) < 1e-9;
            if (i % 3 == 0) radial(axes[i / 3], "cw-axis", kInk, 1.6, {});
            if (!onAxis) radial(cusp, "cw-cusp", kRule, 0.75, " stroke-dasharray=\"2 3\"");
            const double next = chart.cusps[(i + 1) % 12];
            const double middle = cusp + engine::norm360(next - cusp) / 2;
            w.openText(w.at(middle, g.houseNumber), 11, kMuted);
            out += std::to_string(i + 1);
            w.closeText();
        }
    }

    // 8: the outer ring's edge over the cusp lines.
    if (bi) w.disc(g.outerInner, "none", kRule, 1);

    // 9: Ascendant and Midheaven marks (none without a horizon).
    if (chart.houses) {
        const std::pair<double, std::string_view> marks[] = {{asc, "ASC"}, {chart.angles.mc, "MC"}};
        for (const auto& [lon, label] : marks) {
            const Point2 dot = w.at(lon, g.rim);
            w.circle(dot.x, dot.y, 2.5, kGold);
            w.openText(w.at(lon, g.rim - 14), 10, kGold, " font-weight=\"700\"");
            out += label;
            w.closeText();
        }
    }

    // 10: aspect lines on the aspect disc, at the bodies' true longitudes.
    out += "<g class=\"cw-asps\">";
    if (!bi) {
        for (std::size_t i = 0; i < chart.planets.size(); ++i)
            for (std::size_t j = i + 1; j < chart.planets.size(); ++j)
                drawAspect(w, chart.planets[i], "natal", chart.planets[j], chart.planets[i].longitude, settings,
                           0.55, false, g.aspectDisc, focus);
    } else {
        for (const auto& t : options.transits)
            for (const auto& n : chart.planets)
                drawAspect(w, t, "transit", n, t.longitude, settings, 0.5, false, g.aspectDisc, focus);
    }
    for (const auto& e : options.extras) {
        const engine::ChartPoint asPoint{e.key, e.glyph, e.longitude, 0, 0, false};
        for (const auto& n : chart.planets)
            drawAspect(w, asPoint, "extra", n, e.longitude, settings, 0.45, true, g.aspectDisc, focus);
    }
    out += "</g>";

    // 11: natal ring, then the outer ring.
    drawRing(w, chart.planets, natalRing, asc, natalSpread, focus);
    if (bi) drawRing(w, options.transits, outerRing, asc, outerSpread, focus);

    // 12: extra points on their own ring, at their true longitudes.
    const double e = g.extraRing;
    for (const auto& p : options.extras) {
        const std::string id = bodyId("extra", p.key);
        const double inSign = std::fmod(std::fmod(p.longitude, 30.0) + 30.0, 30.0);
        const int degrees = static_cast<int>(std::floor(inSign));
        w.openBody("cw-body cw-extra", id, bodyLabel(p.key, degrees, isRetro(p.retro)), bodyDimmed(focus, id));
        w.line(w.at(p.longitude, e + 12), w.at(p.longitude, e + 4), kGreen, 0.9);
        const Point2 at = w.at(p.longitude, e);
        w.circle(at.x, at.y, 11, "transparent");
        w.glyphText(at, 13, kGreen, p.glyph);
        w.degreeLabel(w.at(p.longitude, e - 11), 7, degrees, isRetro(p.retro), 6);
        out += "</g>";
    }

    out += "</svg>";
    return std::move(out);
}

std::vector<WheelTableRow> wheelTableRows(const engine::Chart& chart,
                                          const std::vector<engine::ChartPoint>& transits) {
    auto cell = [](const engine::ChartPoint& p) {
        std::string s = std::to_string(static_cast<int>(std::floor(p.degInSign)));
        s += "\u00B0 ";
        s += signName(p.sign);
        if (p.retro) s += " (retrograde)";
        return s;
    };
    std::vector<WheelTableRow> rows;
    if (chart.houses) {
        rows.push_back({"Ascendant", std::string(signName(engine::signIndex(chart.angles.ascendant)))});
        rows.push_back({"Midheaven", std::string(signName(engine::signIndex(chart.angles.mc)))});
    }
    for (const auto& p : chart.planets) rows.push_back({p.key, cell(p)});
    for (const auto& p : transits) rows.push_back({"Transit " + p.key, cell(p)});
    return rows;
}

}  // namespace sl::wheel
