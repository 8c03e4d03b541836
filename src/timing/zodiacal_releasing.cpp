/*
 * Turns birth positions into a dated timeline of sign periods and picks out the two that hold a
 * given moment. chartReleasing pulls the Sun, Moon, Ascendant and birth instant from a chart and
 * hands them to zodiacalReleasing, which derives the two lot signs. releasingPeriods then runs
 * twice: over the whole span, and again inside the chapter that holds `now`. The second run
 * therefore depends on the first having found a current chapter.
 */
#include "timing/zodiacal_releasing.hpp"

#include <algorithm>
#include <array>

#include "engine/angles.hpp"
#include "engine/chart_points.hpp"
#include "engine/time.hpp"
#include "timing/profection.hpp"

namespace sl::timing {

namespace {

constexpr std::array<int, 12> kMinorYears{15, 8, 20, 25, 19, 20, 8, 15, 12, 27, 30, 12};

// The extra + 12 is needed because % keeps the sign of its left operand: -1 % 12 is -1, which
// becomes 11 here.
int mod12(int v) { return ((v % 12) + 12) % 12; }

// Half-open test: at the instant one period ends and the next starts, only the later one matches.
std::optional<ReleasingPeriod> holding(const std::vector<ReleasingPeriod>& periods, engine::UtcMs now) {
    for (const auto& p : periods)
        if (p.startMs <= now && now < p.endMs) return p;
    return std::nullopt;
}

}  // namespace

int minorYears(int sign) { return kMinorYears[static_cast<std::size_t>(mod12(sign))]; }

std::vector<ReleasingPeriod> releasingPeriods(int level, int startSign, engine::UtcMs startMs,
                                              engine::UtcMs endMs, double daysPerYear,
                                              int fortuneSign) {
    std::vector<ReleasingPeriod> out;
    engine::UtcMs t = startMs;
    int sign = mod12(startSign);
    int cycleSign = sign;
    bool loosing = false;
    // The cap bounds the loop even if a step were too small to bring t up to endMs. A span of one
    // second or less gives an empty list.
    for (int iterations = 0; t < endMs - 1000.0 && iterations < 4000; ++iterations) {
        // Sign 0 as a chapter lasts 15 * 360 = 5400 days. `end` stays unclipped, so t passes endMs
        // after the last period and the loop stops.
        const engine::UtcMs end = t + minorYears(sign) * daysPerYear * engine::kDayMs;
        // Signs counted forward from Fortune's; 0, 3, 6 and 9 are the angular ones.
        const int fromFortune = mod12(sign - fortuneSign);
        out.push_back({level, sign, traditionalRuler(sign), t, std::min(end, endMs), loosing,
                       fromFortune % 3 == 0});
        // Cleared after the push, so the mark set at a jump reaches just the one period that
        // follows it.
        loosing = false;
        t = end;
        int next = mod12(sign + 1);
        // A full cycle is 211 minor years, or 6330 days at level 2. A 25-year chapter (9000 days)
        // from sign 3 thus jumps to sign 9 after 6330 days, while a 15-year one (5400 days) ends
        // before any jump.
        if (next == cycleSign) {
            // The cycle of twelve is complete: the bond is loosed and releasing
            // jumps to the opposite sign, which starts the next cycle.
            next = mod12(cycleSign + 6);
            cycleSign = next;
            loosing = true;
        }
        sign = next;
    }
    return out;
}

Releasing zodiacalReleasing(double ascendant, double sun, double moon, bool diurnal,
                            engine::UtcMs natalUtc, engine::UtcMs now, double spanYears) {
    // Lots by sect (Valens): Spirit is taken from the Sun to the Moon by night
    // and from the Moon to the Sun by day; Fortune the other way round.
    const double spirit = diurnal ? ascendant + sun - moon : ascendant + moon - sun;
    const double fortune = diurnal ? ascendant + moon - sun : ascendant + sun - moon;

    Releasing r;
    r.spiritSign = engine::signIndex(spirit);
    r.fortuneSign = engine::signIndex(fortune);
    r.diurnal = diurnal;
    // The span counts 365.25-day years but chapters count 360-day ones, so 120 years give 43830
    // days, or 121.75 chapter years.
    const engine::UtcMs spanEnd = natalUtc + spanYears * 365.25 * engine::kDayMs;
    r.l1 = releasingPeriods(1, r.spiritSign, natalUtc, spanEnd, 360.0, r.fortuneSign);
    r.currentL1 = holding(r.l1, now);
    // With `now` before birth or at or past the span's end there is no current chapter, and l2 and
    // currentL2 stay empty.
    if (r.currentL1) {
        r.l2 = releasingPeriods(2, r.currentL1->sign, r.currentL1->startMs, r.currentL1->endMs, 30.0,
                                r.fortuneSign);
        r.currentL2 = holding(r.l2, now);
    }
    return r;
}

std::optional<Releasing> chartReleasing(const engine::Chart& chart, engine::UtcMs now) {
    const engine::ChartPoint* sun = nullptr;
    const engine::ChartPoint* moon = nullptr;
    for (const auto& p : chart.planets) {
        if (p.key == "Sun") sun = &p;
        if (p.key == "Moon") moon = &p;
    }
    const auto birth = engine::parseIsoUtc(chart.birthUtc);
    if (!sun || !moon || !birth) return std::nullopt;
    const auto sect = engine::sectOf(sun->longitude, chart.angles.ascendant, chart.angles.mc);
    return zodiacalReleasing(chart.angles.ascendant, sun->longitude, moon->longitude, sect.diurnal, *birth, now);
}

}  // namespace sl::timing
