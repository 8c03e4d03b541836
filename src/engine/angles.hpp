#pragma once
// Angle helpers shared by the whole chart engine. All angles are degrees,
// ecliptic of date, tropical zodiac.
#include <cmath>

namespace sl::engine {

// Folds any angle into [0, 360). fmod keeps the dividend's sign, hence the
// second fold.
inline double norm360(double x) {
    double r = std::fmod(std::fmod(x, 360.0) + 360.0, 360.0);
    return r == 360.0 ? 0.0 : r;
}

// Folds a signed difference into (-180, 180]; exactly -180 becomes +180.
inline double wrap180(double x) {
    double t = norm360(x + 180.0) - 180.0;
    return t == -180.0 ? 180.0 : t;
}

// 0 = Aries ... 11 = Pisces.
inline int signIndex(double x) { return static_cast<int>(std::floor(norm360(x) / 30.0)) % 12; }

}  // namespace sl::engine
