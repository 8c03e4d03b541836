#include "engine/derived_charts.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/angles.hpp"
#include "engine/body.hpp"
#include "engine/chart_points.hpp"
#include "engine/ephemeris.hpp"
#include "engine/houses.hpp"
#include "engine/time.hpp"

namespace sl::engine {

namespace {

std::vector<ChartPoint> pointsOf(const BodyPositions& bodies) { return {bodies.begin(), bodies.end()}; }

// Calendar fields of a UTC instant (proleptic Gregorian), via the civil-from-
// days algorithm of H. Hinnant ("chrono-Compatible Low-Level Date Algorithms").
struct UtcFields {
    long long year;
    int month, day, hour, minute;
};

UtcFields utcFields(UtcMs t) {
    const long long ms = static_cast<long long>(std::floor(t));
    long long days = ms / 86400000LL;
    long long rem = ms % 86400000LL;
    if (rem < 0) {
        rem += 86400000LL;
        --days;
    }
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {y, m, d, static_cast<int>(rem / 3600000LL), static_cast<int>((rem / 60000LL) % 60)};
}

double shiftedBy(double x, double shift) { return norm360(x - shift); }

}  // namespace

UtcMs progressedInstant(UtcMs birth, UtcMs now) { return birth + (now - birth) / kTropicalYearMs * kDayMs; }

double solarArc(UtcMs birth, double natalSun, UtcMs now) {
    return norm360(tropicalLongitude(Body::Sun, progressedInstant(birth, now)) - natalSun);
}

std::vector<ChartPoint> solarArcPoints(const Chart& natal, double arc) {
    std::vector<ChartPoint> out;
    out.reserve(natal.planets.size());
    for (const ChartPoint& p : natal.planets) out.push_back(makePoint(p.key, p.glyph, p.longitude + arc));
    return out;
}

UtcMs solarReturnInstant(UtcMs birth, double natalSun, int year) {
    const UtcFields f = utcFields(birth);
    // utcFromFields rolls 29 February over to 1 March in a common year.
    UtcMs t = utcFromFields(year, f.month, f.day, f.hour, f.minute, 0);
    for (int i = 0; i < 8; ++i) {
        const double e = wrap180(tropicalLongitude(Body::Sun, t) - natalSun);
        t -= e / kSunMeanMotion * kDayMs;
    }
    return t;
}

UtcMs lunarReturnInstant(double natalMoon, UtcMs now) {
    const auto search = [natalMoon](UtcMs start) {
        UtcMs t = start;
        for (int i = 0; i < 16; ++i) {
            const double e = wrap180(tropicalLongitude(Body::Moon, t) - natalMoon);
            t -= e / kMoonMeanMotion * kDayMs;
        }
        return t;
    };
    UtcMs r = search(now);
    if (r < now - 1000.0) r = search(r + kSiderealMonthMs);
    return r;
}

Chart compositeChart(const Chart& a, const Chart& b) {
    Chart c;
    c.birthUtc.clear();
    c.latitude = 0;
    c.longitude = 0;
    const std::size_t n = std::min(a.planets.size(), b.planets.size());
    c.planets.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        c.planets.push_back(makePoint(a.planets[i].key, a.planets[i].glyph,
                                      midpointOf(a.planets[i].longitude, b.planets[i].longitude)));
    c.angles.ascendant = midpointOf(a.angles.ascendant, b.angles.ascendant);
    c.angles.mc = midpointOf(a.angles.mc, b.angles.mc);
    c.angles.ramc = midpointOf(a.angles.ramc, b.angles.ramc);
    c.angles.obliquity = (a.angles.obliquity + b.angles.obliquity) / 2;
    // Midpoints of cusps make houses only when both charts' cusps come from
    // the same system and cusp 1 is each Ascendant (then the composite cusp 1
    // is the composite Ascendant). A partner born inside a polar circle has
    // whole-sign houses (the quadrant system fell back): mixing those with
    // the other's quadrant cusps gives twelve cusps of no system, a cusp 1
    // away from the composite Ascendant, and a result that depends on who is
    // A. Then, and when both are whole-sign, the houses are whole-sign from
    // the composite Ascendant, the same fallback a single chart takes.
    if (a.houseSystem == b.houseSystem && a.houseSystem != "whole-sign") {
        c.houseSystem = a.houseSystem;
        for (std::size_t i = 0; i < 12; ++i) c.cusps[i] = midpointOf(a.cusps[i], b.cusps[i]);
    } else {
        c.houseSystem = "whole-sign";
        c.cusps = wholeSignCusps(c.angles.ascendant);
    }
    return c;
}

Chart draconicChart(const Chart& natal) {
    double shift = 0;
    if (!natal.birthUtc.empty()) {
        if (const auto t = parseIsoUtc(natal.birthUtc)) shift = meanNode(*t);
    }
    Chart c = natal;
    for (ChartPoint& p : c.planets) {
        const bool retro = p.retro;
        p = makePoint(p.key, p.glyph, shiftedBy(p.longitude, shift));
        p.retro = retro;
    }
    c.angles.ascendant = shiftedBy(natal.angles.ascendant, shift);
    c.angles.mc = shiftedBy(natal.angles.mc, shift);
    for (double& cusp : c.cusps) cusp = shiftedBy(cusp, shift);
    return c;
}

Chart heliocentricChart(UtcMs t) {
    struct HelioBody {
        Body body;
        std::string_view key;
        std::string_view glyph;
    };
    static constexpr HelioBody kHelio[] = {
        {Body::Mercury, "Mercury", "\u263F"}, {Body::Venus, "Venus", "\u2640"},
        {Body::Earth, "Earth", "\u2295"},     {Body::Mars, "Mars", "\u2642"},
        {Body::Jupiter, "Jupiter", "\u2643"}, {Body::Saturn, "Saturn", "\u2644"},
        {Body::Uranus, "Uranus", "\u2645"},   {Body::Neptune, "Neptune", "\u2646"},
        {Body::Pluto, "Pluto", "\u2647"},
    };
    Chart c;
    c.birthUtc = isoUtc(t);
    for (const HelioBody& h : kHelio) c.planets.push_back(makePoint(h.key, h.glyph, heliocentricLongitude(h.body, t)));
    c.angles = {0, 0, 0, obliquityOfDate(t)};
    c.houses = false;
    c.houseSystem = "whole-sign";
    c.cusps = wholeSignCusps(0);
    return c;
}

int harmonicNumber(double n) {
    if (std::isnan(n)) return 1;
    const double r = std::round(n);
    if (r < 1) return 1;
    if (r > 32) return 32;
    return static_cast<int>(r);
}

Chart harmonicChart(const Chart& natal, double n) {
    const int h = harmonicNumber(n);
    Chart c = natal;
    for (ChartPoint& p : c.planets) p = makePoint(p.key, p.glyph, norm360(p.longitude * h));
    c.angles.ascendant = norm360(natal.angles.ascendant * h);
    c.angles.mc = norm360(natal.angles.mc * h);
    c.houseSystem = "whole-sign";
    c.cusps = wholeSignCusps(c.angles.ascendant);
    return c;
}

int harmonicStep(int current, int delta) { return harmonicNumber(static_cast<double>(current) + delta); }

UtcMs signForecastInstant(int month, int year) { return utcFromFields(year, month, 1, 12, 0, 0); }

Chart signForecastChart(int sign, int month, int year) {
    const int s = ((sign % 12) + 12) % 12;
    const UtcMs t = signForecastInstant(month, year);
    Chart c;
    c.birthUtc = isoUtc(t);
    c.angles.ascendant = 30.0 * s;
    c.angles.mc = std::fmod(30.0 * s + 270.0, 360.0);
    c.angles.ramc = 0;
    c.angles.obliquity = 23.4367;
    c.planets = pointsOf(bodyPositions(t));
    c.houseSystem = "whole-sign";
    for (int k = 0; k < 12; ++k) c.cusps[k] = std::fmod(30.0 * s + 30.0 * k, 360.0);
    return c;
}

// ---- chart kinds ---------------------------------------------------------

namespace {

DerivedChart natalBased(ChartKind kind, const BirthData& p, std::string_view system) {
    DerivedChart d;
    d.kind = kind;
    d.chart = computeChart(p.birth, p.latitude, p.longitude, system);
    d.instant = p.birth;
    return d;
}

}  // namespace

DerivedChart natalChart(const BirthData& person, std::string_view system) {
    return natalBased(ChartKind::Natal, person, system);
}

DerivedChart transitChart(const BirthData& person, std::string_view system, UtcMs t) {
    DerivedChart d = natalBased(ChartKind::Transit, person, system);
    d.transits = pointsOf(bodyPositions(t));
    d.instant = t;
    return d;
}

UtcMs transitNoon(int year, int month, int day) { return utcFromFields(year, month, day, 12, 0, 0); }

DerivedChart solarReturnChart(const BirthData& person, std::string_view system, int year) {
    const BodyPositions natal = bodyPositions(person.birth);
    const UtcMs t = solarReturnInstant(person.birth, natal[0].longitude, year);
    DerivedChart d;
    d.kind = ChartKind::SolarReturn;
    d.chart = computeChart(t, person.latitude, person.longitude, system);
    d.instant = t;
    return d;
}

DerivedChart lunarReturnChart(const BirthData& person, std::string_view system, UtcMs now) {
    const BodyPositions natal = bodyPositions(person.birth);
    const UtcMs t = lunarReturnInstant(natal[1].longitude, now);
    DerivedChart d;
    d.kind = ChartKind::LunarReturn;
    d.chart = computeChart(t, person.latitude, person.longitude, system);
    d.instant = t;
    return d;
}

DerivedChart progressedChart(const BirthData& person, std::string_view system, UtcMs now) {
    DerivedChart d = natalBased(ChartKind::Progressed, person, system);
    d.instant = progressedInstant(person.birth, now);
    d.transits = pointsOf(bodyPositions(d.instant));
    return d;
}

DerivedChart solarArcChart(const BirthData& person, std::string_view system, UtcMs now) {
    DerivedChart d = natalBased(ChartKind::SolarArc, person, system);
    const double arc = solarArc(person.birth, d.chart.planets.at(0).longitude, now);
    d.transits = solarArcPoints(d.chart, arc);
    return d;
}

DerivedChart synastryChart(const BirthData& a, const BirthData& b, std::string_view system,
                           const AspectSettings& settings) {
    DerivedChart d = natalBased(ChartKind::Synastry, a, system);
    d.transits = pointsOf(bodyPositions(b.birth));
    d.aspects = findAspects(d.chart.planets, d.transits, settings);
    return d;
}

DerivedChart compositeOf(const BirthData& a, const BirthData& b, std::string_view system) {
    DerivedChart d;
    d.kind = ChartKind::Composite;
    d.chart = compositeChart(computeChart(a.birth, a.latitude, a.longitude, system),
                             computeChart(b.birth, b.latitude, b.longitude, system));
    d.instant = a.birth;
    return d;
}

DerivedChart draconicOf(const BirthData& person, std::string_view system) {
    DerivedChart d = natalBased(ChartKind::Draconic, person, system);
    d.chart = draconicChart(d.chart);
    d.frame = "draconic";
    return d;
}

DerivedChart heliocentricOf(const BirthData& person) {
    DerivedChart d;
    d.kind = ChartKind::Heliocentric;
    d.chart = heliocentricChart(person.birth);
    d.frame = "heliocentric";
    d.instant = person.birth;
    return d;
}

DerivedChart harmonicOf(const BirthData& person, std::string_view system, double n) {
    DerivedChart natal = natalBased(ChartKind::Harmonic, person, system);
    natal.harmonicBase = natal.chart;
    natal.frame = "harmonic";
    return withHarmonic(natal, n);
}

DerivedChart withHarmonic(const DerivedChart& view, double n) {
    DerivedChart d = view;
    if (!d.harmonicBase) d.harmonicBase = view.chart;
    d.frame = "harmonic";
    d.harmonic = harmonicNumber(n);
    d.chart = harmonicChart(*d.harmonicBase, d.harmonic);
    return d;
}

DerivedChart relocationChart(UtcMs birth, double latitude, double longitude, std::string_view system) {
    DerivedChart d;
    d.kind = ChartKind::Relocation;
    d.chart = computeChart(birth, latitude, longitude, system);
    d.relocated = true;
    d.instant = birth;
    return d;
}

}  // namespace sl::engine
