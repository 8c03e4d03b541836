#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/angles.hpp"
#include "engine/asteroids.hpp"
#include "engine/chart.hpp"
#include "engine/chart_points.hpp"
#include "engine/declinations.hpp"
#include "engine/extra_points.hpp"
#include "engine/fixed_stars.hpp"
#include "engine/time.hpp"
#include "swe_reference.hpp"

namespace sl::engine {
namespace {

std::vector<ChartPoint> pointsAt(const std::vector<double>& lons) {
    static const char* keys[] = {"Sun", "Moon", "Mercury", "Venus", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto", "X1", "X2"};
    std::vector<ChartPoint> out;
    for (std::size_t i = 0; i < lons.size(); ++i) out.push_back(makePoint(keys[i], "?", lons[i]));
    return out;
}

std::vector<double> evenly(double from, double to, int count) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i) v.push_back(from + (to - from) * i / (count - 1));
    return v;
}

TEST(ChartShape, Cases) {
    EXPECT_EQ(chartShape(pointsAt(evenly(0, 90, 10))).kind, "bundle");
    EXPECT_EQ(chartShape(pointsAt(evenly(0, 170, 10))).kind, "bowl");
    {
        auto lons = evenly(0, 150, 9);
        lons.push_back(250);  // G1 = 110 (250 -> 360), G2 = 100 (150 -> 250)
        const ChartShape s = chartShape(pointsAt(lons));
        EXPECT_EQ(s.kind, "bucket");
        EXPECT_EQ(s.handle, "Pluto");
    }
    {
        auto lons = evenly(100, 250, 9);
        lons.insert(lons.begin() + 4, 10);  // lone body first in longitude order, G1 = 120, G2 = 90
        const ChartShape s = chartShape(pointsAt(lons));
        EXPECT_EQ(s.kind, "bucket");
        EXPECT_EQ(s.handle, "Mars");
    }
    EXPECT_EQ(chartShape(pointsAt(evenly(0, 324, 10))).kind, "splash");  // 36 deg apart
    // Two groups facing each other, both empty arcs >= 90.
    EXPECT_EQ(chartShape(pointsAt({0, 10, 20, 30, 40, 180, 190, 200, 210, 220})).kind, "seesaw");
    // One empty arc of 130, the rest even: locomotive.
    EXPECT_EQ(chartShape(pointsAt(evenly(0, 230, 10))).kind, "locomotive");
    EXPECT_EQ(chartShape(pointsAt({10})).kind, "splay");
    EXPECT_FALSE(chartShape(pointsAt({10})).handle.has_value());
}

TEST(Dignities, Table) {
    struct Case {
        const char* key;
        int sign;
        const char* want;  // nullptr = none
    };
    const Case cases[] = {
        {"Sun", 4, "domicile"},     {"Sun", 10, "detriment"},   {"Sun", 6, "fall"},
        {"Sun", 0, "exaltation"},   {"Venus", 5, "fall"},       {"Uranus", 4, "detriment"},
        {"Uranus", 0, nullptr},     {"Mercury", 5, "domicile"}, {"Mercury", 11, "detriment"},
        {"Earth", 4, nullptr},      {"Moon", 7, "fall"},        {"Saturn", 6, "exaltation"},
    };
    for (const Case& c : cases) {
        const auto d = dignityOf(c.key, c.sign);
        if (c.want == nullptr)
            EXPECT_FALSE(d.has_value()) << c.key << " " << c.sign;
        else
            EXPECT_EQ(d.value_or("none"), c.want) << c.key << " " << c.sign;
    }
}

TEST(Sect, SunOnTheAscendantIsNight) {
    EXPECT_FALSE(sectOf(100, 100, 10).diurnal);
    EXPECT_EQ(sectOf(100, 100, 10).sectLight, "Moon");
    EXPECT_TRUE(sectOf(50, 100, 10).diurnal);  // between MC and ASC: above
    EXPECT_EQ(partOfFortune(100, 50, 200, true), 250);
    EXPECT_EQ(partOfFortune(100, 50, 200, false), 310);
}

TEST(Balance, CountsSigns) {
    const Balance b = balanceOf(pointsAt({5, 35, 65, 95, 125}));  // Aries Taurus Gemini Cancer Leo
    EXPECT_EQ(b.elements, (std::array<int, 4>{2, 1, 1, 1}));
    EXPECT_EQ(b.modalities, (std::array<int, 3>{2, 2, 1}));
    EXPECT_EQ(b.polarities, (std::array<int, 2>{3, 2}));
}

TEST(Midpoints, ShorterArcAndOrder) {
    EXPECT_EQ(midpointOf(350, 10), 0);
    EXPECT_EQ(midpointOf(10, 190), 100);
    EXPECT_EQ(midpointOf(190, 10), 280);
    const auto list = midpointList(pointsAt(evenly(0, 90, 10)));
    ASSERT_EQ(list.size(), 45u);
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LE(list[i - 1].longitude, list[i].longitude);
    EXPECT_EQ(list.front().aKey, "Sun");
    EXPECT_EQ(list.front().bKey, "Moon");
}

// Reference: swetest -edir/usr/share/libswe/ephe -b<date> -ut<time> -pmtA
// -fPl -head (mean node, true node, mean apogee; default flags: apparent,
// true ecliptic and equinox of date). 2000-02-29 12:00 UT shows the fault of
// the plain Meeus mean perigee + 180 (269.926, 29°55' Sagittarius): the
// projected mean apogee lies in Capricorn.
TEST(LunarPoints, AgreeWithSwetestToHalfAnArcSecond) {
    struct Case {
        const char* when;
        UtcMs t;
        double meanNode, trueNode, meanApogee;
    };
    const Case cases[] = {
        {"1900-01-01 00:00", -2208988800000.0, 259.1613071, 260.2683505, 154.3327671},
        {"1966-07-15 06:30", -109359000000.0, 52.3072381, 53.7448199, 341.7102078},
        {"2000-02-29 12:00", 951825600000.0, 121.9164093, 123.1976666, 270.0261640},
        {"2050-07-01 12:00", 2540289600000.0, 228.3694583, 229.8651149, 158.1544962},
        {"2099-12-31 23:59", 4102444740000.0, 350.9376830, 349.8346672, 12.2233800},
    };
    constexpr double kHalfArcSecond = 0.5 / 3600;
    for (const Case& c : cases) {
        EXPECT_LE(std::abs(wrap180(meanNode(c.t) - c.meanNode)), kHalfArcSecond) << c.when;
        EXPECT_LE(std::abs(wrap180(trueNode(c.t) - c.trueNode)), kHalfArcSecond) << c.when;
        EXPECT_LE(std::abs(wrap180(blackMoonLilith(c.t) - c.meanApogee)), kHalfArcSecond) << c.when;
    }
    EXPECT_EQ(signIndex(blackMoonLilith(951825600000.0)), 9);  // Capricorn, not Sagittarius
}

// Declinations of the true equator of date: swe_calc_ut with SEFLG_SWIEPH |
// SEFLG_EQUATORIAL (swetest -fPd), within 0.1 arc-second, on three dates
// (the mean obliquity left them up to the nutation in obliquity, ~9", off).
TEST(Declinations, MatchSwissEphemerisEquatorial) {
    const int ipl[] = {SE_SUN, SE_MOON, SE_MERCURY, SE_VENUS, SE_MARS, SE_JUPITER, SE_SATURN, SE_URANUS, SE_NEPTUNE, SE_PLUTO};
    for (UtcMs t : {-2208988800000.0, 644230800000.0, 4102444740000.0}) {
        const auto list = declinations(t);
        ASSERT_EQ(list.size(), 10u);
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_NEAR(list[i].dec, test::sweCalc(ipl[i], t, SEFLG_SWIEPH | SEFLG_EQUATORIAL).lat, 0.1 / 3600)
                << list[i].key << " " << t;
    }
}

TEST(Declinations, ContactsAndOutOfBounds) {
    const std::vector<Declination> list{
        {"Sun", "a", 20.0, false}, {"Moon", "b", 20.8, false}, {"Mercury", "c", -20.5, false}, {"Venus", "d", 5, false}};
    const auto c = declinationContacts(list);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].kind, "contraparallel");  // Moon/Mercury |20.8 - 20.5| = 0.3
    EXPECT_EQ(c[0].a, "Moon");
    EXPECT_NEAR(c[0].orb, 0.3, 1e-9);
    EXPECT_EQ(c[1].kind, "contraparallel");  // Sun/Mercury 0.5
    EXPECT_EQ(c[1].b, "Mercury");
    EXPECT_EQ(c[2].kind, "parallel");  // Sun/Moon 0.8
    // A pair within orb both ways is a parallel.
    const std::vector<Declination> near0{{"Sun", "a", 0.2, false}, {"Moon", "b", 0.3, false}};
    EXPECT_EQ(declinationContacts(near0).at(0).kind, "parallel");
    // Out of bounds beyond the obliquity of date.
    const auto dec = declinations(localToUtc("2006-09-15", "12:00", ""));  // Moon's major standstill season
    for (const auto& d : dec) EXPECT_EQ(d.outOfBounds, std::abs(d.dec) > nutation(localToUtc("2006-09-15", "12:00", "")).trueObliquity);
}

// Reference: swetest -edir/usr/share/libswe/ephe -b<date> -ut<time> -pf
// -xf<star> -fPl -head (catalogue sefstars.txt, proper motion included). At
// the ends of 1900-2100 the J2000 directions without proper motion were up to
// 69" off (Arcturus); within 0.5" now.
TEST(FixedStars, MatchSwetestWithProperMotion) {
    const char* names[] = {"Arcturus", "Sirius", "Procyon", "Regulus", "Spica", "Algol", "Achernar", "Zubenelgenubi"};
    struct Case {
        const char* when;
        UtcMs t;
        double lon[8];
    };
    const Case cases[] = {
        {"1900-01-01 00:00", -2208988800000.0,
         {202.8414525, 102.7160963, 114.4167194, 148.4477070, 202.4495951, 54.7827961, 343.8909324, 223.6899558}},
        {"2000-01-01 12:00", 946728000000.0,
         {204.2281731, 104.0853041, 115.7874968, 149.8290408, 203.8361481, 56.1681901, 345.3025881, 225.0755123}},
        {"2099-12-31 12:00", 4102401600000.0,
         {205.6288534, 105.4685005, 117.1723169, 151.2244239, 205.2367376, 57.5677624, 346.7284476, 226.4751102}},
    };
    for (const Case& c : cases) {
        const auto stars = fixedStarPositions(c.t);
        ASSERT_EQ(stars.size(), 30u);
        EXPECT_EQ(stars[0].name, "Algol");
        EXPECT_EQ(stars[29].name, "Achernar");
        for (int k = 0; k < 8; ++k) {
            const FixedStar* found = nullptr;
            for (const FixedStar& s : stars)
                if (s.name == names[k]) found = &s;
            ASSERT_NE(found, nullptr) << names[k];
            EXPECT_LE(std::abs(wrap180(found->lon - c.lon[k])), 0.5 / 3600) << names[k] << " " << c.when;
            EXPECT_EQ(found->sign, signIndex(c.lon[k])) << names[k];
        }
    }
    // Every catalogue name of the list is known to the catalogue.
    for (const FixedStarDef& d : kFixedStars) EXPECT_NO_THROW(fixedStarLongitude(d.catalogue, 0.0)) << d.name;
}

TEST(FixedStars, ContactsWithinOneDegreeInclusive) {
    std::vector<FixedStar> stars{{"Regulus", 150.0, 5, 0.0, 1.4}};
    const ChartAngles angles{150.5, 60.0, 0, 23.44};
    const auto pts = pointsAt({150.96, 151.04, 149.0, 300});
    const auto c = fixedStarContacts(pts, angles, stars);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].body, "ASC");
    EXPECT_EQ(c[0].bodyGlyph, "Asc");
    EXPECT_EQ(c[1].body, "Sun");
    EXPECT_NEAR(c[1].orb, 0.96, 1e-9);
    EXPECT_EQ(c[2].body, "Mercury");  // exactly 1 deg
}

TEST(Asteroids, FromTheSecondTableOnly) {
    const UtcMs t = 644230800000.0;
    const auto list = asteroidPositions(t);
    ASSERT_EQ(list.size(), 5u);
    const int ipl[] = {SE_CHIRON, SE_CERES, SE_PALLAS, SE_JUNO, SE_VESTA};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].key, kAsteroids[i].key);
        EXPECT_LE(std::abs(wrap180(list[i].lon - test::sweCalc(ipl[i], t).lon)), 0.001);
        const bool ref = wrap180(test::sweCalc(ipl[i], t + 43200000).lon - test::sweCalc(ipl[i], t - 43200000).lon) < 0;
        EXPECT_EQ(list[i].retro, ref) << list[i].key;
    }
    EXPECT_TRUE(asteroidPositions(-2208988800000.0 - 1).empty());
    EXPECT_TRUE(asteroidPositions(4102444800000.0 + 1).empty());
    // At the very first sample the motion test looks 12 h before the table:
    // the library answers there.
    const UtcMs first = -2208988800000.0;
    const auto atFirst = asteroidPositions(first);
    ASSERT_EQ(atFirst.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const bool ref = wrap180(test::sweCalc(ipl[i], first + 43200000).lon - test::sweCalc(ipl[i], first - 43200000).lon) < 0;
        EXPECT_EQ(atFirst[i].retro, ref) << atFirst[i].key;
    }
}

// The tables' first and last day, where the spline would need samples beyond
// the table. Reference: swetest -edir/usr/share/libswe/ephe -b<date>
// -ut<time> -p02I -fPls -head (Sun, Mercury, Vesta: longitude, speed; the
// sign of the speed gives the motion). Within the table's normal error
// (0.001 deg); before, the clamped end samples put the Sun 4.5' and Mercury
// 5-7' off and turned a retrograde Vesta direct on 2099-12-31.
TEST(EphemerisTableEnds, FirstAndLastDayWithinTheTablesError) {
    struct Case {
        const char* when;
        UtcMs t;
        double sun, mercury, vesta;
        bool vestaRetro;
    };
    const Case cases[] = {
        {"1900-01-01 06:00", -2208967200000.0, 280.4083241, 259.3177473, 17.3852950, false},
        {"1900-01-01 12:00", -2208945600000.0, 280.6632879, 259.6393502, 17.4353178, false},
        {"1900-01-02 12:00", -2208859200000.0, 281.6831370, 260.9411479, 17.6384842, false},
        {"2099-12-31 12:00", 4102401600000.0, 280.0949931, 287.1951825, 61.1033351, true},
        {"2099-12-31 23:00", 4102441200000.0, 280.5619727, 287.9385573, 61.0481997, true},
    };
    for (const Case& c : cases) {
        const BodyPositions p = bodyPositions(c.t);
        EXPECT_LE(std::abs(wrap180(p[0].longitude - c.sun)), 0.001) << c.when << " Sun " << p[0].longitude;
        EXPECT_LE(std::abs(wrap180(p[2].longitude - c.mercury)), 0.001) << c.when << " Mercury " << p[2].longitude;
        const auto asteroids = asteroidPositions(c.t);
        ASSERT_EQ(asteroids.size(), 5u) << c.when;
        EXPECT_EQ(asteroids[4].key, "Vesta");
        EXPECT_LE(std::abs(wrap180(asteroids[4].lon - c.vesta)), 0.001) << c.when << " Vesta " << asteroids[4].lon;
        EXPECT_EQ(asteroids[4].retro, c.vestaRetro) << c.when;
    }
}

TEST(WheelExtras, ConditionsAndOrder) {
    const Chart c = computeChart(644230800000.0, 41.0, 29.0);
    const auto extras = wheelExtras(c, false);
    ASSERT_EQ(extras.size(), 13u);
    EXPECT_EQ(extras[0].key, "fortune");
    EXPECT_EQ(extras[3].key, "lilith");
    EXPECT_EQ(extras[4].key, "trueNode");
    EXPECT_EQ(extras[7].key, "eastPoint");
    EXPECT_EQ(extras[8].key, "Chiron");
    EXPECT_FALSE(extras[0].retro.has_value());
    EXPECT_TRUE(extras[8].retro.has_value());
    EXPECT_NEAR(extras[6].longitude, norm360(extras[5].longitude + 180), 1e-9);
    EXPECT_NEAR(extras[2].longitude, norm360(extras[1].longitude + 180), 1e-9);
    EXPECT_TRUE(wheelExtras(c, true).empty());
    Chart noTime = c;
    noTime.birthUtc = "";
    EXPECT_TRUE(wheelExtras(noTime, false).empty());
    noTime.birthUtc = "not a date";
    EXPECT_TRUE(wheelExtras(noTime, false).empty());
    Chart helio = c;
    helio.planets.erase(helio.planets.begin(), helio.planets.begin() + 2);  // no Sun, no Moon
    EXPECT_EQ(wheelExtras(helio, false).size(), 5u);
}

// Vertex, East Point and the true node of real charts. Reference: swetest
// -edir/usr/share/libswe/ephe -b<date> -ut<time> -house<lon>,<lat>,P -fPl
// -head ("Vertex", "equat. Asc.") and -pt -fPl (true node). Istanbul,
// Longyearbyen (78.2 N: the Placidus houses fall back, the points do not)
// and Cape Town.
TEST(WheelExtras, VertexEastPointAndTrueNodeAgreeWithSwetest) {
    struct Case {
        const char* where;
        UtcMs t;
        double lat, lon;
        double vertex, eastPoint, trueNode;
    };
    const Case cases[] = {
        {"Istanbul 1990-06-01 09:00 UT", 644230800000.0, 41.0082, 28.9784, 295.2935473, 141.1818027, 309.2486779},
        {"Longyearbyen 1992-12-01 09:00 UT", 723200400000.0, 78.22, 15.65, 132.3368489, 308.6941633, 261.5767637},
        {"Cape Town 1979-08-03 22:05 UT", 302565900000.0, -33.92, 18.42, 250.0181920, 33.7984241, 158.7718547},
    };
    constexpr double kArcSecond = 1.0 / 3600;
    for (const Case& c : cases) {
        const auto extras = wheelExtras(computeChart(c.t, c.lat, c.lon), false);
        auto lonOf = [&](std::string_view key) {
            for (const auto& e : extras)
                if (e.key == key) return e.longitude;
            ADD_FAILURE() << key << " missing at " << c.where;
            return -1.0;
        };
        EXPECT_LE(std::abs(wrap180(lonOf("vertex") - c.vertex)), kArcSecond) << c.where;
        EXPECT_LE(std::abs(wrap180(lonOf("antiVertex") - norm360(c.vertex + 180))), kArcSecond) << c.where;
        EXPECT_LE(std::abs(wrap180(lonOf("eastPoint") - c.eastPoint)), kArcSecond) << c.where;
        EXPECT_LE(std::abs(wrap180(lonOf("trueNode") - c.trueNode)), kArcSecond) << c.where;
    }
}

TEST(ComputeChart, AssemblesTheParts) {
    const UtcMs t = localToUtc("1990-06-01", "12:00", "Europe/Istanbul");
    const Chart c = computeChart(t, 41.0082, 28.9784, "koch");
    EXPECT_EQ(c.birthUtc, "1990-06-01T09:00:00.000Z");
    EXPECT_EQ(c.houseSystem, "koch");
    ASSERT_EQ(c.planets.size(), 10u);
    EXPECT_EQ(c.cusps[0], c.angles.ascendant);
    EXPECT_EQ(c.cusps[9], c.angles.mc);
    const Chart polar = computeChart(t, 78.2, 15.6, "placidus");  // Longyearbyen
    EXPECT_EQ(polar.houseSystem, "whole-sign");
}

}  // namespace
}  // namespace sl::engine
