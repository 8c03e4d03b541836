#include "outreach/time_map.hpp"

#include "engine/angles.hpp"
#include "engine/chart_point.hpp"
#include "engine/zodiac.hpp"
#include "i18n/date_format.hpp"
#include "wheel/svg_text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

namespace sl::outreach {

namespace {

constexpr std::array<TimeMapBody, 6> kBodies{{
    {"Mars", "\u2642", "#B5654D"},
    {"Jupiter", "\u2643", "#C99A75"},
    {"Saturn", "\u2644", "#4A5C50"},
    {"Uranus", "\u2645", "#7A8B7E"},
    {"Neptune", "\u2646", "#5C6460"},
    {"Pluto", "\u2647", "#1D2320"},
}};
// Indexes of those bodies in the chart body order (Sun = 0).
constexpr std::array<int, 6> kBodyIndex{4, 5, 6, 7, 8, 9};

constexpr double kYearMs = 365.25 * engine::kDayMs;
constexpr std::string_view kTextPresentation = "\uFE0E";

std::string num(double v) {
    // Two decimals are finer than a pixel; trailing zeros dropped.
    std::string s = fmt::format("{:.2f}", v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string esc(std::string_view text) { return wheel::escapeText(text); }

}  // namespace

const std::array<TimeMapBody, 6>& timeMapBodies() { return kBodies; }

int normaliseRange(int rangeYears) { return rangeYears == 1 || rangeYears == 5 ? rangeYears : 3; }

int timeMapStepDays(int rangeYears) {
    switch (normaliseRange(rangeYears)) {
        case 1: return 3;
        case 5: return 7;
        default: return 5;
    }
}

std::vector<double> sampleInstants(double start, double end, double stepMs) {
    std::vector<double> out;
    if (!(stepMs > 0) || !(end >= start)) return out;
    for (double t = start; t <= end; t += stepMs) out.push_back(t);
    if (out.empty() || out.back() != end) out.push_back(end);
    return out;
}

std::vector<TimeMapHit> findTimeMapHits(const std::vector<double>& samples,
                                        const std::array<std::vector<double>, 6>& longitudes,
                                        const std::vector<NatalPoint>& points) {
    std::vector<TimeMapHit> hits;
    for (int b = 0; b < 6; ++b) {
        const auto& lon = longitudes[static_cast<std::size_t>(b)];
        const std::size_t n = std::min(lon.size(), samples.size());
        for (std::size_t p = 0; p < points.size(); ++p) {
            const double natal = points[p].longitude;
            for (std::size_t k = 1; k < n; ++k) {
                const double a = engine::wrap180(lon[k - 1] - natal);
                const double bb = engine::wrap180(lon[k] - natal);
                if (!(a == 0 || (a < 0) != (bb < 0))) continue;
                if (std::abs(a) > 15 || std::abs(bb) > 15) continue;
                const double f = a == bb ? 0.0 : a / (a - bb);
                hits.push_back({b, p, samples[k - 1] + f * (samples[k] - samples[k - 1]), natal});
            }
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const TimeMapHit& x, const TimeMapHit& y) { return x.t < y.t; });
    return hits;
}

std::vector<NatalPoint> natalPoints(const engine::Chart& natal) {
    std::vector<NatalPoint> out;
    for (const auto& p : natal.planets) out.push_back({p.key, p.glyph, p.longitude});
    out.push_back({"ASC", "Asc", natal.angles.ascendant});
    out.push_back({"MC", "MC", natal.angles.mc});
    return out;
}

TimeMap computeTimeMap(const engine::Chart& natal, int rangeYears, double nowMs) {
    TimeMap m;
    m.rangeYears = normaliseRange(rangeYears);
    m.start = nowMs;
    m.end = nowMs + m.rangeYears * kYearMs;
    m.samples = sampleInstants(m.start, m.end, timeMapStepDays(m.rangeYears) * engine::kDayMs);
    for (auto& series : m.longitudes) series.reserve(m.samples.size());
    for (double t : m.samples) {
        const auto positions = engine::bodyPositions(t);
        for (std::size_t b = 0; b < 6; ++b)
            m.longitudes[b].push_back(positions[static_cast<std::size_t>(kBodyIndex[b])].longitude);
    }
    m.points = natalPoints(natal);
    m.hits = findTimeMapHits(m.samples, m.longitudes, m.points);
    return m;
}

double timeMapX(const TimeMap& map, double t) {
    const double span = map.end - map.start;
    return 34 + (span > 0 ? (t - map.start) / span : 0) * 766;
}

double timeMapY(double longitude) { return 14 + longitude / 360 * 440; }

std::vector<double> spreadLabels(const std::vector<double>& at, double gap, double lo, double hi) {
    const std::size_t n = at.size();
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return at[a] < at[b]; });
    // Runs of labels that touch, each placed as a block: its k-th label at
    // start + k·gap, the start the mean of (wanted_k − k·gap) — the least
    // squares placement — held inside [lo, hi]. A block that then reaches
    // the one before merges with it (pool-adjacent-violators).
    struct Block {
        double sum = 0;  // Σ (wanted_k − k·gap)
        std::size_t count = 0;
        double start = 0;
    };
    auto place = [&](Block& b) {
        const double room = hi - static_cast<double>(b.count - 1) * gap;
        b.start = std::max(lo, std::min(b.sum / static_cast<double>(b.count), std::max(lo, room)));
    };
    std::vector<Block> blocks;
    for (std::size_t i : order) {
        Block b{at[i], 1, 0};
        place(b);
        while (!blocks.empty() &&
               blocks.back().start + static_cast<double>(blocks.back().count) * gap > b.start + 1e-9) {
            Block a = blocks.back();
            blocks.pop_back();
            b.sum = a.sum + b.sum - static_cast<double>(a.count) * gap * static_cast<double>(b.count);
            b.count += a.count;
            place(b);
        }
        blocks.push_back(b);
    }
    std::vector<double> out(n);
    std::size_t k = 0;
    for (const Block& b : blocks)
        for (std::size_t j = 0; j < b.count; ++j) out[order[k++]] = b.start + static_cast<double>(j) * gap;
    return out;
}

std::string renderTimeMapSvg(const TimeMap& m, const TimeMapSvgTexts& texts) {
    std::string s;
    s.reserve(64 * 1024);
    s += R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 860 480" width="860" height="480" role="img")";
    s += R"( aria-labelledby="timemap-title timemap-desc" class="timemap-svg">)";
    s += "<title id=\"timemap-title\">" + esc(texts.title) + "</title>";
    s += "<desc id=\"timemap-desc\">" + esc(texts.description) + "</desc>";
    // Sign bands, 0° Aries at the top.
    for (int k = 0; k < 12; ++k) {
        const double y = timeMapY(30.0 * k);
        s += fmt::format(R"(<rect x="34" y="{}" width="766" height="{}" fill="{}"/>)", num(y), num(440.0 / 12),
                         k % 2 == 0 ? "#FAF8F5" : "#F3ECE4");
        s += fmt::format(R"(<text x="28" y="{}" text-anchor="end" dominant-baseline="middle" font-size="10" fill="#8E9691">{}{}</text>)",
                         num(y + 440.0 / 24), engine::kSigns[static_cast<std::size_t>(k)].glyph, kTextPresentation);
    }
    s += R"(<rect x="34" y="14" width="766" height="440" fill="none" stroke="#E3DFD5"/>)";
    // Year lines at each 1 January (UTC) inside the range.
    {
        using namespace std::chrono;
        const auto startDay = floor<days>(sys_time<milliseconds>(milliseconds(static_cast<long long>(m.start))));
        int y = static_cast<int>(year_month_day(startDay).year()) + 1;
        for (;; ++y) {
            const double t = static_cast<double>(
                duration_cast<milliseconds>(sys_days(year{y} / January / 1).time_since_epoch()).count());
            if (t > m.end) break;
            if (t < m.start) continue;
            const double x = timeMapX(m, t);
            s += fmt::format(R"(<line x1="{0}" y1="14" x2="{0}" y2="454" stroke="#E3DFD5"/>)", num(x));
            s += fmt::format(R"(<text x="{}" y="472" text-anchor="middle" font-size="9" fill="#5C6460">{}</text>)",
                             num(x), y);
        }
    }
    // Natal points. Their glyphs are spread apart where points lie close
    // together (Venus and Mars a degree apart would print on one another),
    // each joined to its own line by a short leader when moved; 12 units tall
    // so that they stay legible when the drawing is shrunk into an 800 × 600
    // window.
    std::vector<double> lineY;
    for (const auto& p : m.points) lineY.push_back(timeMapY(p.longitude));
    constexpr double kLabelGap = 12;
    const std::vector<double> labelY = spreadLabels(lineY, kLabelGap, 14 + kLabelGap / 2, 454 - kLabelGap / 2);
    for (std::size_t i = 0; i < m.points.size(); ++i) {
        const auto& p = m.points[i];
        const double y = lineY[i];
        s += fmt::format(
            R"(<line x1="34" y1="{0}" x2="800" y2="{0}" stroke="#C99A75" stroke-width="0.8" stroke-dasharray="2 3" opacity="0.6"/>)",
            num(y));
        if (std::abs(labelY[i] - y) > 0.5)
            s += fmt::format(R"(<line x1="800" y1="{}" x2="805" y2="{}" stroke="#C99A75" stroke-width="0.8"/>)", num(y),
                             num(labelY[i]));
        const bool isBody = p.key != "ASC" && p.key != "MC";
        s += fmt::format(R"(<text x="807" y="{}" dominant-baseline="middle" font-size="12" fill="#3E4743">{}{}</text>)",
                         num(labelY[i]), esc(p.glyph), isBody ? kTextPresentation : "");
    }
    // Paths, split where the longitude wraps from Pisces to Aries.
    for (std::size_t b = 0; b < 6; ++b) {
        const auto& lon = m.longitudes[b];
        std::string pts;
        auto flush = [&] {
            if (pts.find(' ') != std::string::npos)
                s += fmt::format(R"(<polyline points="{}" fill="none" stroke="{}" stroke-width="1.6"/>)", pts,
                                 kBodies[b].colour);
            pts.clear();
        };
        for (std::size_t k = 0; k < lon.size() && k < m.samples.size(); ++k) {
            if (k > 0 && std::abs(lon[k] - lon[k - 1]) > 180) flush();
            if (!pts.empty()) pts.push_back(' ');
            pts += num(timeMapX(m, m.samples[k])) + "," + num(timeMapY(lon[k]));
        }
        flush();
    }
    // Hits.
    for (const auto& h : m.hits) {
        const auto& body = kBodies[static_cast<std::size_t>(h.body)];
        const auto& point = m.points[h.point];
        const bool isBody = point.key != "ASC" && point.key != "MC";
        const std::string when =
            i18n::formatDateOfUtcMillis(static_cast<std::int64_t>(h.t), i18n::DateFormat::MonthYear, texts.lang);
        const std::string tip = std::string(body.glyph) + std::string(kTextPresentation) + " \u260C " + point.glyph +
                                (isBody ? std::string(kTextPresentation) : std::string()) + " \u00B7 " + when;
        s += fmt::format(R"(<circle cx="{}" cy="{}" r="2.6" fill="{}" stroke="#FFFFFF" stroke-width="0.6"><title>{}</title></circle>)",
                         num(timeMapX(m, h.t)), num(timeMapY(h.natalLongitude)), body.colour, esc(tip));
    }
    s += "</svg>";
    return s;
}

}  // namespace sl::outreach
