#include "engine/declinations.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/body.hpp"
#include "engine/ephemeris.hpp"
#include "engine/houses.hpp"

namespace sl::engine {

std::vector<Declination> declinations(UtcMs t) {
    constexpr double kRad = std::numbers::pi / 180.0;
    const double eps = nutation(t).trueObliquity;
    std::vector<Declination> out;
    out.reserve(kBodies.size());
    for (const BodyDef& def : kBodies) {
        const EclipticPosition p = eclipticPosition(def.body, t);
        const double l = p.lon * kRad, b = p.lat * kRad, e = eps * kRad;
        const double s = std::clamp(std::sin(b) * std::cos(e) + std::cos(b) * std::sin(e) * std::sin(l), -1.0, 1.0);
        const double dec = std::asin(s) / kRad;
        out.push_back({std::string(def.key), std::string(def.glyph), dec, std::abs(dec) > eps});
    }
    return out;
}

std::vector<DeclinationContact> declinationContacts(std::span<const Declination> list, double orb) {
    std::vector<DeclinationContact> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            const double d1 = std::abs(list[i].dec - list[j].dec);
            const double d2 = std::abs(list[i].dec + list[j].dec);
            if (d1 <= orb)
                out.push_back({list[i].key, list[j].key, list[i].glyph, list[j].glyph, "parallel", d1});
            else if (d2 <= orb)
                out.push_back({list[i].key, list[j].key, list[i].glyph, list[j].glyph, "contraparallel", d2});
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const DeclinationContact& a, const DeclinationContact& b) { return a.orb < b.orb; });
    return out;
}

}  // namespace sl::engine
