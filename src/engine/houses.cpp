#include "engine/houses.hpp"

#include <cmath>
#include <numbers>
#include <optional>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"
#include "engine/time.hpp"

namespace sl::engine {
namespace {

constexpr double kRad = std::numbers::pi / 180.0;
double sind(double x) { return std::sin(x * kRad); }
double cosd(double x) { return std::cos(x * kRad); }
double tand(double x) { return std::tan(x * kRad); }
double atand(double x) { return std::atan(x) / kRad; }
double atan2d(double y, double x) { return std::atan2(y, x) / kRad; }
double asind(double x) { return std::asin(x) / kRad; }
double acosd(double x) { return std::acos(x) / kRad; }

// Right ascension of a Placidus cusp: the fixed point of
// r = base + f * DSA(declination of the ecliptic point at r), started at
// base + 90 f and iterated until a step moves r by less than 1e-10 deg.
// The step contracts by |f dDSA/dr|, which grows towards the polar circles
// (at 66.5 deg a few hundred steps; a fixed 20 left the cusps up to
// arc-minutes short there); no convergence within the step limit, or a
// circumpolar point on the way, leaves the cusp undefined.
// tan(eps) and tan(phi) are taken once by the caller (the library's tan may
// set errno, so the compiler does not hoist it itself).
std::optional<double> placidusCuspRa(double base, double f, double tanPhi, double tanEps) {
    constexpr int kMaxSteps = 10000;
    double r = base + 90.0 * f;
    for (int i = 0; i < kMaxSteps; ++i) {
        const double dec = atand(sind(r) * tanEps);
        const double x = -tanPhi * tand(dec);
        if (x < -1.0 || x > 1.0) return std::nullopt;
        const double next = base + f * acosd(x);
        if (std::abs(next - r) < 1e-10) return next;
        r = next;
    }
    return std::nullopt;
}

// True when X lies behind the angle A (within the 180 deg before it).
bool behind(double a, double x) {
    return (x < a && a - x < 180.0) || (x > a && x - a >= 180.0);
}
double orient(double a, double x) { return behind(a, x) ? x + 180.0 : x; }

// Cusps of Koch / Regiomontanus from their raw intermediate longitudes, which
// fix a cusp only up to its opposite point.
std::optional<Cusps> orientCusps(const ChartAngles& a, double x2, double x3, double x11, double x12) {
    for (double v : {x2, x3, x11, x12})
        if (!std::isfinite(v)) return std::nullopt;
    x2 = norm360(x2);
    x3 = norm360(x3);
    x11 = norm360(x11);
    x12 = norm360(x12);
    const double asc = a.ascendant, mc = a.mc;
    const double ic = norm360(mc + 180.0), dsc = norm360(asc + 180.0);
    Cusps c{asc,
            orient(asc, x2),
            orient(asc, x3),
            ic,
            orient(ic, norm360(x11 + 180.0)),
            orient(ic, norm360(x12 + 180.0)),
            dsc,
            orient(dsc, norm360(x2 + 180.0)),
            orient(dsc, norm360(x3 + 180.0)),
            mc,
            orient(mc, x11),
            orient(mc, x12)};
    for (double& v : c) v = norm360(v);
    // Near the limits above, rounding can still leave a cusp on the wrong
    // side of its neighbour: twelve cusps in zodiac order advance exactly one
    // turn in all (a house of zero width is allowed), any disorder adds whole
    // turns.
    double turn = 0;
    for (int h = 0; h < 12; ++h) turn += norm360(c[(h + 1) % 12] - c[h]);
    if (std::abs(turn - 360.0) > 1e-6) return std::nullopt;
    return c;
}

std::optional<Cusps> placidus(const ChartAngles& a, double phi) {
    const double eps = a.obliquity;
    const double tanPhi = tand(phi), tanEps = tand(eps);
    const auto r11 = placidusCuspRa(a.ramc, 1.0 / 3.0, tanPhi, tanEps);
    const auto r12 = placidusCuspRa(a.ramc, 2.0 / 3.0, tanPhi, tanEps);
    const auto r2 = placidusCuspRa(a.ramc + 60.0, 2.0 / 3.0, tanPhi, tanEps);
    const auto r3 = placidusCuspRa(a.ramc + 120.0, 1.0 / 3.0, tanPhi, tanEps);
    if (!r11 || !r12 || !r2 || !r3) return std::nullopt;
    const double c11 = raToLongitude(*r11, eps), c12 = raToLongitude(*r12, eps);
    const double c2 = raToLongitude(*r2, eps), c3 = raToLongitude(*r3, eps);
    Cusps c{a.ascendant,  c2,          c3,   a.mc + 180.0, c11 + 180.0, c12 + 180.0,
            a.ascendant + 180.0, c2 + 180.0, c3 + 180.0, a.mc, c11, c12};
    for (double& v : c) v = norm360(v);
    return c;
}

// Inside the polar circles (|latitude| >= 90 - obliquity) some ecliptic
// degrees never rise or never set, the trisection of the Midheaven's semi-arc
// no longer spans the quadrant between MC and Ascendant, and Koch's cusps
// squeeze into slivers or leave their quadrant. Koch is then undefined (Swiss
// Ephemeris' swe_houses refuses it from the same latitude). Below that
// latitude |tan dec(MC) tan(latitude)| < 1, so the semi-arc always exists.
bool insidePolarCircle(double phi, double eps) { return std::abs(phi) >= 90.0 - eps; }

std::optional<Cusps> koch(const ChartAngles& a, double phi) {
    const double eps = a.obliquity;
    if (insidePolarCircle(phi, eps)) return std::nullopt;
    const double decMc = asind(sind(a.mc) * sind(eps));
    const double k = tand(decMc) * tand(phi);
    if (k < -1.0 || k > 1.0) return std::nullopt;
    const double oaMc = a.ramc - asind(k);
    const double third = norm360(a.ramc + 90.0 - oaMc) / 3.0;
    auto cusp = [&](double m) {
        const double ang = oaMc + m * third - 90.0;
        // Arc cotangent in (0, 180) of the quotient.
        return 90.0 - atand(-(tand(phi) * sind(eps) + sind(ang) * cosd(eps)) / cosd(ang));
    };
    return orientCusps(a, cusp(4), cusp(5), cusp(1), cusp(2));
}

std::optional<Cusps> regiomontanus(const ChartAngles& a, double phi) {
    const double eps = a.obliquity;
    // The Midheaven culminates at altitude 90 - |latitude - dec(MC)|. Inside
    // the polar circles it can culminate below the horizon: the eastern
    // horizon then meets the ecliptic in the point the quadrant rule calls the
    // Descendant, and the house circles cut the ecliptic in reverse order
    // (Swiss Ephemeris answers with cusps running backwards and the MC moved
    // to the IC). No zodiacal order exists, so the system is undefined there.
    // A Midheaven on the horizon (altitude 0) is the limit case: the
    // Ascendant meets the MC or the ecliptic lies in the horizon, and there
    // is no Ascendant to start from either.
    if (std::abs(phi - asind(sind(a.mc) * sind(eps))) >= 90.0) return std::nullopt;
    auto cusp = [&](double h) {
        const double r = a.ramc + h;
        const double pole = atand(tand(phi) * sind(h));
        // tan X = tan R cos M / cos(M + e) with tan M = tan P / cos R, written
        // as sin R / (cos R cos e - tan P sin e): the same quotient without
        // the poles of tan R and 1 / cos R at R = 90 and 270, where the
        // factored form loses all precision. Only X mod 180 matters here.
        return atand(sind(r) / (cosd(r) * cosd(eps) - tand(pole) * sind(eps)));
    };
    return orientCusps(a, cusp(120), cusp(150), cusp(30), cusp(60));
}

Cusps porphyry(const ChartAngles& a) {
    const double asc = a.ascendant, mc = a.mc;
    const double ic = norm360(mc + 180.0), dsc = norm360(asc + 180.0);
    auto step = [](double from, double to, int k) { return norm360(from + norm360(to - from) / 3.0 * k); };
    return {asc, step(asc, ic, 1), step(asc, ic, 2), ic,  step(ic, dsc, 1),  step(ic, dsc, 2),
            dsc, step(dsc, mc, 1), step(dsc, mc, 2), mc,  step(mc, asc, 1),  step(mc, asc, 2)};
}

Cusps equal(const ChartAngles& a) {
    Cusps c{};
    for (int k = 0; k < 12; ++k) c[k] = norm360(a.ascendant + 30.0 * k);
    return c;
}

}  // namespace

bool isHouseSystem(std::string_view name) {
    for (auto s : kHouseSystems)
        if (s == name) return true;
    return false;
}

double obliquityOfDate(UtcMs t) {
    const double T = julianCenturies(t);
    return 23.439291111 - 0.0130041667 * T - 0.00000016388 * T * T + 0.0000005036 * T * T * T;
}

ChartAngles anglesFromRamc(double ramc, double eps, double phi) {
    ramc = norm360(ramc);
    const double mc = norm360(atan2d(sind(ramc), cosd(ramc) * cosd(eps)));
    double asc = norm360(atan2d(cosd(ramc), -(sind(ramc) * cosd(eps) + tand(phi) * sind(eps))));
    if (norm360(asc - mc) > 180.0) asc = norm360(asc + 180.0);
    return {asc, mc, ramc, eps};
}

ChartAngles chartAngles(UtcMs t, double latitude, double longitude) {
    const double ramc = norm360(15.0 * greenwichSiderealHours(t) + longitude);
    return anglesFromRamc(ramc, nutation(t).trueObliquity, latitude);
}

double raToLongitude(double alpha, double eps) {
    return norm360(atan2d(sind(alpha), cosd(alpha) * cosd(eps)));
}

Cusps wholeSignCusps(double longitude) {
    const int s = signIndex(longitude);
    Cusps c{};
    for (int k = 0; k < 12; ++k) c[k] = norm360((s + k) * 30.0);
    return c;
}

HouseResult houseCusps(const ChartAngles& angles, double latitude, std::string_view system) {
    std::optional<Cusps> c;
    std::string name(system);
    if (system == "whole-sign") {
        c = wholeSignCusps(angles.ascendant);
    } else if (system == "equal") {
        c = equal(angles);
    } else if (system == "porphyry") {
        c = porphyry(angles);
    } else if (system == "regiomontanus") {
        c = regiomontanus(angles, latitude);
    } else if (system == "koch") {
        c = koch(angles, latitude);
    } else {
        name = "placidus";
        c = placidus(angles, latitude);
    }
    if (!c) return {"whole-sign", wholeSignCusps(angles.ascendant)};
    return {std::move(name), *c};
}

int houseOf(double longitude, const Cusps& cusps) {
    for (int h = 0; h < 12; ++h) {
        const double span = norm360(cusps[(h + 1) % 12] - cusps[h]);
        if (norm360(longitude - cusps[h]) < span) return h + 1;
    }
    return 1;
}

}  // namespace sl::engine
