#pragma once
// Direct Swiss Ephemeris calls used as the independent reference of the
// engine tests (same data files as the engine).
#include <swephexp.h>

#include <string>

#include "engine/ephemeris.hpp"
#include "engine/instant.hpp"

namespace sl::engine::test {

inline void sweReady() {
    static thread_local bool ready = false;
    if (!ready) {
        swe_set_ephe_path(ephemerisPath().c_str());
        ready = true;
    }
}

inline double jdOf(UtcMs t) { return t / 86400000.0 + 2440587.5; }

struct SwePos {
    double lon, lat;
};

inline SwePos sweCalc(int ipl, UtcMs t, int flags = SEFLG_SWIEPH) {
    sweReady();
    double xx[6];
    char serr[AS_MAXCH];
    swe_calc_ut(jdOf(t), ipl, flags, xx, serr);
    return {xx[0], xx[1]};
}

// Longitude speed, degrees per day (apparent, of date).
inline double sweSpeed(int ipl, UtcMs t) {
    sweReady();
    double xx[6];
    char serr[AS_MAXCH];
    swe_calc_ut(jdOf(t), ipl, SEFLG_SWIEPH | SEFLG_SPEED, xx, serr);
    return xx[3];
}

}  // namespace sl::engine::test
