#pragma once
// Angle helpers shared by the whole chart engine. All angles are degrees,
// ecliptic of date, tropical zodiac.
#include <cmath>
#include <string>

namespace sl::engine {

// Folds any angle into [0, 360): ((x mod 360) + 360) mod 360, fmod keeping
// the dividend's sign, hence the second fold.
// Fast path, the same bits without glibc's slow fmod: for x in [-360, 360)
// fmod(x, 360) is x itself, and y = x + 360 lies in [0, 720), where
// fmod(y, 360) is y, or y - 360 computed exactly (Sterbenz: y and 360 are
// within a factor of two).
inline double norm360(double x) {
    double r;
    if (x >= -360.0 && x < 360.0) {
        const double y = x + 360.0;
        r = y < 360.0 ? y : y - 360.0;
    } else {
        r = std::fmod(std::fmod(x, 360.0) + 360.0, 360.0);
    }
    return r == 360.0 ? 0.0 : r;
}

// fmod(lon, 30) for lon in [0, 360): the degree within the sign. The
// difference lon - 30 k is exact whenever k is the true quotient (fmod's
// result is representable and IEEE subtraction rounds the exact value);
// a quotient off by one (lon just below a multiple of 30) is caught by the
// range check and left to fmod.
inline double degreesInSign(double lon) {
    const double r = lon - 30.0 * std::floor(lon / 30.0);
    return r >= 0.0 && r < 30.0 ? r : std::fmod(lon, 30.0);
}

// Folds a signed difference into (-180, 180]; exactly -180 becomes +180.
inline double wrap180(double x) {
    double t = norm360(x + 180.0) - 180.0;
    return t == -180.0 ? 180.0 : t;
}

// 0 = Aries ... 11 = Pisces.
inline int signIndex(double x) { return static_cast<int>(std::floor(norm360(x) / 30.0)) % 12; }

// Whole degrees and whole arc-minutes of a non-negative angle, both cut
// toward zero as the whole degrees of the wheel are (29.9999 is 29°59′,
// never 30°00′, which would name the next sign). 1e-7′ of slack keeps a
// value that is a whole minute up to rounding (12 + 34/60) on its minute.
struct DegreesMinutes {
    int degrees = 0;
    int minutes = 0;
};
inline DegreesMinutes degreesMinutes(double deg) {
    const double total = std::floor(std::fabs(deg) * 60.0 + 1e-7);
    const long long m = static_cast<long long>(total);
    return {static_cast<int>(m / 60), static_cast<int>(m % 60)};
}

// "12°34′", "0°27′": degrees and arc-minutes (U+00B0, U+2032), for a
// position within its sign or an orb.
inline std::string degreesMinutesText(double deg) {
    const DegreesMinutes dm = degreesMinutes(deg);
    std::string out = std::to_string(dm.degrees);
    out += "\u00B0";
    if (dm.minutes < 10) out += '0';
    out += std::to_string(dm.minutes);
    out += "\u2032";
    return out;
}

}  // namespace sl::engine
