#pragma once
// Declinations of the ten bodies and their parallels / contraparallels.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/instant.hpp"

namespace sl::engine {

struct Declination {
    std::string key;
    std::string glyph;
    double dec = 0;            // degrees, north positive
    bool outOfBounds = false;  // |dec| > true obliquity of date
};

// For Sun ... Pluto in body order, from the library's apparent ecliptic
// longitude and latitude of date (never the tables) and the true obliquity
// of date: sin dec = sin b cos e + cos b sin e sin l, which is the apparent
// declination of the true equator of date (Swiss Ephemeris' SEFLG_EQUATORIAL).
std::vector<Declination> declinations(UtcMs t);

struct DeclinationContact {
    std::string a, b;
    std::string aGlyph, bGlyph;
    std::string_view kind;  // "parallel" or "contraparallel"
    double orb = 0;         // degrees
};

// Pairs i < j: |da - db| <= orb is a parallel, else |da + db| <= orb a
// contraparallel; sorted by orb ascending (ties keep pair order).
std::vector<DeclinationContact> declinationContacts(std::span<const Declination> list, double orb = 1.0);

}  // namespace sl::engine
