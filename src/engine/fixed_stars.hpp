#pragma once
// Thirty fixed stars and their conjunctions with chart points.
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/chart_point.hpp"
#include "engine/houses.hpp"
#include "engine/instant.hpp"

namespace sl::engine {

struct FixedStarDef {
    std::string_view name;
    std::string_view catalogue;  // the star's entry in Swiss Ephemeris' sefstars.txt (",alLeo": Bayer designation)
    double ra;   // J2000 right ascension, degrees (for reference; positions come from the catalogue)
    double dec;  // J2000 declination, degrees
    double mag;  // visual magnitude (carried, not used for contacts)
};

extern const std::array<FixedStarDef, 30> kFixedStars;

struct FixedStar {
    std::string name;
    double lon = 0;  // apparent ecliptic longitude of date, degrees [0, 360)
    int sign = 0;
    double degInSign = 0;
    double mag = 0;
};

// Apparent ecliptic longitude of date of every star, in list order: Swiss
// Ephemeris' swe_fixstar2_ut from its catalogue (ICRS positions with proper
// motion, parallax and radial velocity; precession, nutation, annual
// aberration and light deflection to the true equinox of date).
std::vector<FixedStar> fixedStarPositions(UtcMs t);

struct FixedStarContact {
    std::string body;
    std::string bodyGlyph;
    std::string star;
    double orb = 0;  // degrees
};

// The chart's points followed by the Ascendant ("ASC", glyph "Asc") and the
// Midheaven ("MC", glyph "MC"); a conjunction within orb (inclusive) with any
// star is listed; sorted by orb ascending (ties keep discovery order).
std::vector<FixedStarContact> fixedStarContacts(std::span<const ChartPoint> bodies, const ChartAngles& angles,
                                                std::span<const FixedStar> stars, double orb = 1.0);

}  // namespace sl::engine
