#include "engine/fixed_stars.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/angles.hpp"
#include "engine/ephemeris.hpp"
#include "engine/time.hpp"

namespace sl::engine {

const std::array<FixedStarDef, 30> kFixedStars{{
    {"Algol", 47.0422, 40.9556, 2.1},          {"Alcyone", 56.8711, 24.1051, 2.9},
    {"Hamal", 31.7934, 23.4624, 2},            {"Aldebaran", 68.9802, 16.5093, 0.9},
    {"Rigel", 78.6345, -8.2017, 0.1},          {"Capella", 79.1723, 45.998, 0.1},
    {"Bellatrix", 81.2828, 6.3497, 1.6},       {"Betelgeuse", 88.7929, 7.4071, 0.5},
    {"Sirius", 101.2872, -16.7161, -1.5},      {"Castor", 113.6495, 31.8883, 1.6},
    {"Pollux", 116.3289, 28.0262, 1.1},        {"Procyon", 114.8255, 5.225, 0.4},
    {"Alphard", 141.8968, -8.6586, 2},         {"Regulus", 152.0929, 11.9672, 1.4},
    {"Denebola", 177.2649, 14.572, 2.1},       {"Vindemiatrix", 195.5443, 10.9591, 2.8},
    {"Algorab", 187.4661, -16.5157, 2.9},      {"Spica", 201.2983, -11.1613, 1},
    {"Arcturus", 213.9154, 19.1824, 0},        {"Zubenelgenubi", 222.7196, -16.0418, 2.8},
    {"Zubeneschamali", 229.2517, -9.3829, 2.6}, {"Antares", 247.3519, -26.432, 1.1},
    {"Vega", 279.2347, 38.7837, 0},            {"Altair", 297.6958, 8.8683, 0.8},
    {"Deneb", 310.358, 45.2803, 1.3},          {"Deneb Algedi", 326.7603, -16.1273, 2.9},
    {"Fomalhaut", 344.4127, -29.6222, 1.2},    {"Markab", 346.1902, 15.2053, 2.5},
    {"Scheat", 345.9436, 28.0828, 2.4},        {"Achernar", 24.4285, -57.2367, 0.5},
}};

namespace {

constexpr double kRad = std::numbers::pi / 180.0;
constexpr double kArcsec = 1.0 / 3600.0;
constexpr double kLightAuPerDay = 173.1446326846693;  // c in AU/day (IAU 2012 au)
constexpr double kObliquityJ2000 = 23.4392911;        // IAU 1980, degrees

struct Frame {
    Vec3 v;       // Earth's barycentric velocity / c, equatorial J2000
    double T;     // Julian centuries from J2000
    double dpsi;  // nutation in longitude, degrees
};

Frame frameAt(UtcMs t) {
    const Vec3 v = earthVelocityJ2000(t);
    return {{v.x / kLightAuPerDay, v.y / kLightAuPerDay, v.z / kLightAuPerDay}, julianCenturies(t),
            nutation(t).dpsi};
}

double longitudeOfDate(double ra, double dec, const Frame& f) {
    // Unit vector toward the star, aberrated (first order: u + v/c).
    double x = std::cos(dec * kRad) * std::cos(ra * kRad) + f.v.x;
    double y = std::cos(dec * kRad) * std::sin(ra * kRad) + f.v.y;
    double z = std::sin(dec * kRad) + f.v.z;
    const double r = std::sqrt(x * x + y * y + z * z);
    x /= r, y /= r, z /= r;
    // Equator of J2000 -> ecliptic of J2000.
    const double e = kObliquityJ2000 * kRad;
    const double ye = y * std::cos(e) + z * std::sin(e);
    const double ze = -y * std::sin(e) + z * std::cos(e);
    const double lam0 = std::atan2(ye, x);
    const double bet0 = std::asin(std::clamp(ze, -1.0, 1.0));
    // Ecliptic of J2000 -> mean ecliptic and equinox of date (Meeus 21.5-21.7).
    const double t = f.T;
    const double eta = (47.0029 * t - 0.03302 * t * t + 0.000060 * t * t * t) * kArcsec * kRad;
    const double pi = (174.876384 - (869.8089 * t - 0.03536 * t * t) * kArcsec) * kRad;
    const double p = (5029.0966 * t + 1.11113 * t * t - 0.000006 * t * t * t) * kArcsec;
    const double a = std::cos(eta) * std::cos(bet0) * std::sin(pi - lam0) - std::sin(eta) * std::sin(bet0);
    const double b = std::cos(bet0) * std::cos(pi - lam0);
    const double lam = p + pi / kRad - std::atan2(a, b) / kRad;
    return norm360(lam + f.dpsi);
}

}  // namespace

double starLongitudeOfDate(double ra, double dec, UtcMs t) { return longitudeOfDate(ra, dec, frameAt(t)); }

std::vector<FixedStar> fixedStarPositions(UtcMs t) {
    const Frame f = frameAt(t);
    std::vector<FixedStar> out;
    out.reserve(kFixedStars.size());
    for (const FixedStarDef& s : kFixedStars) {
        const double lon = longitudeOfDate(s.ra, s.dec, f);
        out.push_back({std::string(s.name), lon, static_cast<int>(std::floor(lon / 30.0)) % 12,
                       std::fmod(lon, 30.0), s.mag});
    }
    return out;
}

std::vector<FixedStarContact> fixedStarContacts(std::span<const ChartPoint> bodies, const ChartAngles& angles,
                                                std::span<const FixedStar> stars, double orb) {
    std::vector<FixedStarContact> out;
    auto scan = [&](std::string_view key, std::string_view glyph, double lon) {
        for (const FixedStar& s : stars) {
            const double d = std::abs(wrap180(lon - s.lon));
            if (d <= orb) out.push_back({std::string(key), std::string(glyph), s.name, d});
        }
    };
    for (const ChartPoint& p : bodies) scan(p.key, p.glyph, p.longitude);
    scan("ASC", "Asc", angles.ascendant);
    scan("MC", "MC", angles.mc);
    std::stable_sort(out.begin(), out.end(),
                     [](const FixedStarContact& a, const FixedStarContact& b) { return a.orb < b.orb; });
    return out;
}

}  // namespace sl::engine
