#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <tuple>
#include <random>

#include "engine/angles.hpp"
#include "engine/houses.hpp"
#include "engine/time.hpp"
#include "swe_reference.hpp"

namespace sl::engine {
namespace {

void expectCusps(const Cusps& got, const std::array<double, 12>& want, double tol, const std::string& what) {
    for (int i = 0; i < 12; ++i)
        EXPECT_LE(std::abs(wrap180(got[i] - want[i])), tol) << what << " cusp " << (i + 1) << " got " << got[i];
}

struct WorkedCase {
    const char* system;
    std::array<double, 12> cusps;
};

// Worked example at RAMC 0, e 23.4392911, latitude 51.5 N (cusps to 0.01).
const WorkedCase kLondonLike[] = {
    {"placidus", {116.57, 132.62, 152.55, 180.00, 218.65, 262.43, 296.57, 312.62, 332.55, 0.00, 38.65, 82.43}},
    {"koch", {116.57, 137.91, 158.88, 180.00, 239.50, 272.73, 296.57, 317.91, 338.88, 0.00, 59.50, 92.73}},
    {"regiomontanus", {116.57, 135.84, 154.42, 180.00, 222.56, 268.30, 296.57, 315.84, 334.42, 0.00, 42.56, 88.30}},
    {"porphyry", {116.57, 137.71, 158.86, 180.00, 218.86, 257.71, 296.57, 317.71, 338.86, 0.00, 38.86, 77.71}},
    {"equal", {116.57, 146.57, 176.57, 206.57, 236.57, 266.57, 296.57, 326.57, 356.57, 26.57, 56.57, 86.57}},
    {"whole-sign", {90, 120, 150, 180, 210, 240, 270, 300, 330, 0, 30, 60}},
};

TEST(Houses, WorkedExampleAtRamcZero) {
    const ChartAngles a = anglesFromRamc(0, 23.4392911, 51.5);
    EXPECT_NEAR(a.mc, 0.0, 1e-9);
    EXPECT_NEAR(a.ascendant, 116.5685, 0.0001);
    for (const WorkedCase& c : kLondonLike) {
        const HouseResult h = houseCusps(a, 51.5, c.system);
        EXPECT_EQ(h.system, c.system);
        expectCusps(h.cusps, c.cusps, 0.005 + 1e-9, c.system);
    }
}

TEST(Houses, EquatorQuadrantSystemsAgree) {
    const ChartAngles a = anglesFromRamc(0, 23.4392911, 0);
    EXPECT_NEAR(a.mc, 0, 1e-9);
    EXPECT_NEAR(a.ascendant, 90, 1e-9);
    const std::array<double, 12> want{90, 117.91, 147.82, 180, 212.18, 242.09, 270, 297.91, 327.82, 0, 32.18, 62.09};
    for (const char* sys : {"placidus", "koch", "regiomontanus"}) expectCusps(houseCusps(a, 0, sys).cusps, want, 0.005, sys);
}

TEST(Houses, PolarFallbacks) {
    const ChartAngles a = anglesFromRamc(45, 23.44, 70);
    const HouseResult p = houseCusps(a, 70, "placidus");
    EXPECT_EQ(p.system, "whole-sign");
    expectCusps(p.cusps, {150, 180, 210, 240, 270, 300, 330, 0, 30, 60, 90, 120}, 1e-9, "placidus fallback");
    // Koch is undefined anywhere inside the polar circle, even where its
    // formulas still give numbers (here houses 5 and 6 would be 16 and 22 deg
    // wide, and Swiss Ephemeris refuses).
    const HouseResult k = houseCusps(a, 70, "koch");
    EXPECT_EQ(k.system, "whole-sign");
    expectCusps(k.cusps, {150, 180, 210, 240, 270, 300, 330, 0, 30, 60, 90, 120}, 1e-9, "koch fallback");
    const ChartAngles b = anglesFromRamc(90, 23.44, 80);
    EXPECT_EQ(houseCusps(b, 80, "koch").system, "whole-sign");
    // Regiomontanus holds wherever the Midheaven culminates above the
    // horizon (here at 33 deg); Porphyry never falls back.
    EXPECT_EQ(houseCusps(b, 80, "regiomontanus").system, "regiomontanus");
    EXPECT_EQ(houseCusps(b, 80, "porphyry").system, "porphyry");
}

constexpr double kRad = std::numbers::pi / 180;
double sinD(double x) { return std::sin(x * kRad); }
double cosD(double x) { return std::cos(x * kRad); }
double asinD(double x) { return std::asin(x) / kRad; }
double atan2D(double y, double x) { return std::atan2(y, x) / kRad; }

bool inZodiacOrder(const Cusps& c) {
    double turn = 0;
    for (int h = 0; h < 12; ++h) turn += norm360(c[(h + 1) % 12] - c[h]);
    return std::abs(turn - 360.0) < 1e-6;
}

// Swiss Ephemeris' cusps for the same RAMC, latitude and obliquity.
Cusps sweCusps(const ChartAngles& a, double lat, char code) {
    double cusps[13], ascmc[10];
    test::sweReady();
    swe_houses_armc(a.ramc, lat, a.obliquity, code, cusps, ascmc);
    Cusps c{};
    for (int i = 0; i < 12; ++i) c[i] = cusps[i + 1];
    return c;
}

// Tromso's longitude (18.96 E) on the winter solstice at noon and at
// midnight (Europe/Oslo), at 66.5 (just outside the polar circle), 69.65
// (Tromso) and 80 deg, north and south. At noon the Midheaven (273.4, dec
// -23.4) culminates below the horizon north of 66.6 N: Regiomontanus' cusps
// would run backwards there (337.55, 106.62, 98.25, 93.41, ...). At midnight
// the MC (93.4, dec +23.4) is the one below the horizon south of 66.6 S.
TEST(Houses, KochAndRegiomontanusInsideThePolarCircles) {
    struct Case {
        const char* time;
        double lat;
        const char* koch;
        const char* regio;
    };
    const Case cases[] = {
        {"12:00", 66.5, "koch", "regiomontanus"},        {"12:00", -66.5, "koch", "regiomontanus"},
        {"12:00", 69.65, "whole-sign", "whole-sign"},    {"12:00", -69.65, "whole-sign", "regiomontanus"},
        {"12:00", 80, "whole-sign", "whole-sign"},       {"12:00", -80, "whole-sign", "regiomontanus"},
        {"00:00", 66.5, "koch", "regiomontanus"},        {"00:00", -66.5, "koch", "regiomontanus"},
        {"00:00", 69.65, "whole-sign", "regiomontanus"}, {"00:00", -69.65, "whole-sign", "whole-sign"},
        {"00:00", 80, "whole-sign", "regiomontanus"},    {"00:00", -80, "whole-sign", "whole-sign"},
    };
    for (const Case& c : cases) {
        const std::string where = std::string(c.time) + " lat " + std::to_string(c.lat);
        const ChartAngles a = chartAngles(localToUtc("1990-12-21", c.time, "Europe/Oslo"), c.lat, 18.96);
        for (const auto& [name, code, want] : {std::tuple{"koch", 'K', c.koch}, {"regiomontanus", 'R', c.regio}}) {
            const HouseResult h = houseCusps(a, c.lat, name);
            EXPECT_EQ(h.system, want) << name << " " << where;
            EXPECT_TRUE(inZodiacOrder(h.cusps)) << name << " " << where;
            if (h.system == "whole-sign")
                expectCusps(h.cusps, wholeSignCusps(a.ascendant), 0, where);
            else
                expectCusps(h.cusps, sweCusps(a, c.lat, code), 0.02, std::string(name) + " " + where);
        }
    }
    // The noon chart at Tromso itself: the Ascendant's sign opens house 1.
    // Ascendant: swetest -b21.12.1990 -ut11:00 -house18.96,69.65,R -fPl
    // (house 1 = 337.5584011; with the mean obliquity it was 337.5500).
    const ChartAngles tromso = chartAngles(localToUtc("1990-12-21", "12:00", "Europe/Oslo"), 69.65, 18.96);
    EXPECT_NEAR(tromso.ascendant, 337.5584011, 1e-6);
    EXPECT_EQ(houseCusps(tromso, 69.65, "regiomontanus").cusps[0], 330.0);
}

// Both sides of each limit. Koch: |latitude| = 90 - obliquity, the polar
// circle itself included. Regiomontanus: the Midheaven's culmination
// altitude 90 - |latitude - dec(MC)| reaching 0; at RAMC 270 (MC 270,
// dec = -obliquity) in the north and RAMC 90 in the south that is the polar
// circle too.
TEST(Houses, PolarLimitsOnBothSides) {
    const double eps = 23.4392911, limit = 90.0 - eps;
    for (double sign : {1.0, -1.0}) {
        const double ramc = sign > 0 ? 270.0 : 90.0;
        for (const auto& [lat, koch, regio] : {std::tuple{limit - 1e-6, "koch", "regiomontanus"},
                                               {limit, "whole-sign", "whole-sign"},
                                               {limit + 1e-6, "whole-sign", "whole-sign"}}) {
            const ChartAngles a = anglesFromRamc(ramc, eps, sign * lat);
            EXPECT_EQ(houseCusps(a, sign * lat, "koch").system, koch) << sign * lat;
            const HouseResult r = houseCusps(a, sign * lat, "regiomontanus");
            EXPECT_EQ(r.system, regio) << sign * lat;
            EXPECT_TRUE(inZodiacOrder(r.cusps)) << sign * lat;
        }
        // Across the Regiomontanus limit away from the polar circle: at 75 N
        // the MC culminates below the horizon while its declination is below
        // -15, i.e. for MC in (220.59, 319.41); at 75 S while it is above +15,
        // MC in (40.59, 139.41). Step 0.01 deg to either side of the edge
        // 220.59 (north) and 139.41 (south).
        const double edge = 180.0 - asinD(sinD(-sign * 15.0) / sinD(eps));
        for (const auto& [mc, defined] : {std::pair{edge - 0.01, sign > 0}, {edge + 0.01, sign < 0}}) {
            const double ramc2 = norm360(atan2D(sinD(mc) * cosD(eps), cosD(mc)));
            const ChartAngles a = anglesFromRamc(ramc2, eps, sign * 75);
            EXPECT_NEAR(a.mc, mc, 1e-9);
            const HouseResult r = houseCusps(a, sign * 75, "regiomontanus");
            EXPECT_EQ(r.system, defined ? "regiomontanus" : "whole-sign") << sign * 75 << " mc " << a.mc;
            EXPECT_TRUE(inZodiacOrder(r.cusps));
        }
    }
}

// Inside the polar circles over a grid of latitudes and sidereal angles:
// Koch always falls back; Regiomontanus either falls back or gives cusps in
// zodiac order equal to Swiss Ephemeris' (which never refuses it, but turns
// the houses backwards where the MC culminates below the horizon).
TEST(Houses, PolarGridIsOrderedAndAgreesWithSwissEphemeris) {
    const double eps = obliquityOfDate(946728000000.0);
    int kept = 0, dropped = 0;
    for (double lat = 66.75; lat <= 89.75; lat += 1.0) {
        for (double sign : {1.0, -1.0}) {
            for (double ramc = 0; ramc < 360; ramc += 5) {
                const double phi = sign * lat;
                const ChartAngles a = anglesFromRamc(ramc, eps, phi);
                EXPECT_EQ(houseCusps(a, phi, "koch").system, "whole-sign") << phi << " " << ramc;
                const HouseResult r = houseCusps(a, phi, "regiomontanus");
                ASSERT_TRUE(inZodiacOrder(r.cusps)) << phi << " " << ramc;
                const bool mcAbove = std::abs(phi - asinD(sinD(a.mc) * sinD(eps))) < 90.0;
                EXPECT_EQ(r.system, mcAbove ? "regiomontanus" : "whole-sign") << phi << " " << ramc;
                if (r.system == "regiomontanus") {
                    ++kept;
                    expectCusps(r.cusps, sweCusps(a, phi, 'R'), 0.02, "regiomontanus " + std::to_string(phi));
                } else {
                    ++dropped;
                }
            }
        }
    }
    RecordProperty("regiomontanusKept", kept);
    RecordProperty("regiomontanusFellBack", dropped);
}

TEST(Houses, SouthernLatitude) {
    const ChartAngles a = anglesFromRamc(300, 23.44, -33.9);
    EXPECT_NEAR(a.ascendant, 25.21, 0.005);
    EXPECT_NEAR(a.mc, 297.91, 0.005);
    expectCusps(houseCusps(a, -33.9, "placidus").cusps,
                {25.21, 53.63, 84.84, 117.91, 150.50, 180.00, 205.21, 233.63, 264.84, 297.91, 330.50, 0.00}, 0.005,
                "placidus south");
}

TEST(Houses, UnknownNameIsPlacidus) {
    const ChartAngles a = anglesFromRamc(0, 23.4392911, 51.5);
    const HouseResult h = houseCusps(a, 51.5, "campanus");
    EXPECT_EQ(h.system, "placidus");
    EXPECT_NEAR(h.cusps[1], 132.62, 0.005);
}

TEST(Houses, HouseOf) {
    const Cusps eq = houseCusps(anglesFromRamc(0, 23.4392911, 51.5), 51.5, "equal").cusps;
    EXPECT_EQ(houseOf(eq[0], eq), 1);
    EXPECT_EQ(houseOf(eq[0] - 0.01, eq), 12);
    EXPECT_EQ(houseOf(0.0, eq), 9);  // cusp 9 = 356.57, cusp 10 = 26.57
    Cusps degenerate{};               // every house of zero width
    EXPECT_EQ(houseOf(123, degenerate), 1);
}

// A longitude exactly on a cusp opens that cusp's house, for every cusp and
// system: the preceding house ends just before it. Charts at 51.5 N and
// 33.9 S, and one at 40 N whose Midheaven lies in Capricorn (so cusp 10 sits
// below cusp 1 in longitude and the houses wrap past 0 Aries).
TEST(Houses, HouseOfALongitudeOnEachCusp) {
    const std::pair<double, double> charts[] = {{0, 51.5}, {300, -33.9}, {275, 40}};
    for (const auto& [ramc, lat] : charts) {
        const ChartAngles a = anglesFromRamc(ramc, 23.4392911, lat);
        for (std::string_view system : kHouseSystems) {
            const HouseResult h = houseCusps(a, lat, system);
            ASSERT_EQ(h.system, system);
            for (int k = 0; k < 12; ++k) {
                const double cusp = h.cusps[k];
                EXPECT_EQ(houseOf(cusp, h.cusps), k + 1) << system << " ramc " << ramc << " cusp " << k + 1;
                // 1e-9 deg before the cusp: still the previous house.
                EXPECT_EQ(houseOf(norm360(cusp - 1e-9), h.cusps), k == 0 ? 12 : k)
                    << system << " ramc " << ramc << " before cusp " << k + 1;
            }
        }
    }
}

// Against Swiss Ephemeris' own house routine (swe_houses_armc) with the same
// RAMC and obliquity, over a grid of latitudes and sidereal angles.
// Placidus here takes exactly 20 semi-arc steps while Swiss Ephemeris
// iterates to convergence; the grid shows the difference stays far below 0.02.
TEST(Houses, AgreeWithSwissEphemerisHouseRoutine) {
    const std::pair<const char*, int> systems[] = {{"placidus", 'P'}, {"koch", 'K'},  {"regiomontanus", 'R'},
                                                   {"porphyry", 'O'}, {"equal", 'E'}, {"whole-sign", 'W'}};
    const double eps = obliquityOfDate(946728000000.0);
    double worst = 0;
    for (double lat = -66; lat <= 66; lat += 6) {
        for (double ramc = 0; ramc < 360; ramc += 7.5) {
            const ChartAngles a = anglesFromRamc(ramc, eps, lat);
            for (const auto& [name, code] : systems) {
                double cusps[13], ascmc[10];
                test::sweReady();
                swe_houses_armc(ramc, lat, eps, code, cusps, ascmc);
                EXPECT_NEAR(wrap180(a.ascendant - ascmc[0]), 0, 1e-7);
                EXPECT_NEAR(wrap180(a.mc - ascmc[1]), 0, 1e-7);
                // Whole-sign cusps jump by 30 when the Ascendant sits exactly on a sign boundary.
                if (code == 'W' && std::abs(wrap180(a.ascendant - std::round(a.ascendant / 30) * 30)) < 1e-6) continue;
                const HouseResult h = houseCusps(a, lat, name);
                ASSERT_EQ(h.system, name) << "lat " << lat << " ramc " << ramc;
                for (int i = 0; i < 12; ++i) {
                    const double d = std::abs(wrap180(h.cusps[i] - cusps[i + 1]));
                    worst = std::max(worst, d);
                    EXPECT_LE(d, 0.02) << name << " lat " << lat << " ramc " << ramc << " cusp " << i + 1;
                }
            }
        }
    }
    RecordProperty("worstHouseDifference", std::to_string(worst));
}

// The whole chain from the clock, against Swiss Ephemeris' swe_houses
// (jd_ut, latitude, longitude, 'P' / 'K'): sidereal time, true obliquity,
// angles and cusps within 1 arc-second at every latitude where the system is
// defined (swe_houses answers ERR where it falls back), up to the polar
// circles, over instants 1900-2100.
TEST(Houses, ChartFromTheClockAgreesWithSweHousesToAnArcSecond) {
    const UtcMs instants[] = {-2208988800000.0, -1.1e12, 644230800000.0, 1.9e12, 4102444740000.0};
    const double latitudes[] = {-66.5, -66.4, -64, -55, -45, -30, -10, 0, 10, 30, 45, 51.5, 60, 64, 66.4, 66.5};
    const std::pair<const char*, int> systems[] = {{"placidus", 'P'}, {"koch", 'K'}};
    constexpr double kArcSecond = 1.0 / 3600;
    double worst = 0;
    int compared = 0;
    test::sweReady();
    for (UtcMs t0 : instants) {
        for (int step = 0; step < 24; ++step) {
            const UtcMs t = t0 + step * 3599000.0;  // a sidereal day's worth of RAMCs
            for (double lat : latitudes) {
                const double lon = -73.9 + 37.0 * step;
                const ChartAngles a = chartAngles(t, lat, lon);
                for (const auto& [name, code] : systems) {
                    double cusps[13], ascmc[10];
                    const int rc = swe_houses(test::jdOf(t), lat, lon, code, cusps, ascmc);
                    EXPECT_LE(std::abs(wrap180(a.ascendant - ascmc[0])), kArcSecond) << lat << " " << t;
                    EXPECT_LE(std::abs(wrap180(a.mc - ascmc[1])), kArcSecond) << lat << " " << t;
                    const HouseResult h = houseCusps(a, lat, name);
                    if (rc < 0 || h.system != name) {
                        EXPECT_NE(rc < 0, h.system == name) << name << " defined differently at " << lat << " " << t;
                        continue;
                    }
                    ++compared;
                    for (int i = 0; i < 12; ++i) {
                        const double d = std::abs(wrap180(h.cusps[i] - cusps[i + 1]));
                        worst = std::max(worst, d);
                        EXPECT_LE(d, kArcSecond) << name << " lat " << lat << " t " << t << " cusp " << i + 1;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 3000);
    RecordProperty("worstCuspArcSeconds", std::to_string(worst * 3600));
}

TEST(Houses, ChartAnglesUseApparentSiderealTime) {
    // RAMC = 15 * swe_sidtime (Greenwich apparent sidereal time) + east longitude.
    const UtcMs t = 644230800000.0;
    test::sweReady();
    const double gast = swe_sidtime(test::jdOf(t));
    const ChartAngles a = chartAngles(t, 41.0, 29.0);
    EXPECT_NEAR(a.ramc, norm360(gast * 15 + 29.0), 1e-9);
    EXPECT_NEAR(a.obliquity, nutation(t).trueObliquity, 0);
    // Mean obliquity J2000 (IAU 1980): 23 deg 26' 21.448".
    EXPECT_NEAR(obliquityOfDate(946728000000.0), 23.0 + 26.0 / 60 + 21.448 / 3600, 1e-6);
}

// The sidereal time shares the nutation of a preceding position at the same
// instant; it must stay Swiss Ephemeris' swe_sidtime to the bit, whatever
// was computed before it.
TEST(Houses, SiderealTimeIsSwissEphemerisToTheBit) {
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> when(-2.3e12, 4.2e12);  // 1897 .. 2103
    test::sweReady();
    for (int i = 0; i < 3000; ++i) {
        const UtcMs t = std::floor(when(rng));
        if (i % 3 == 1) tropicalLongitude(Body::Moon, t);
        if (i % 3 == 2) tropicalLongitude(Body::Mars, t + kDayMs);
        const double ref = swe_sidtime(test::jdOf(t));
        ASSERT_EQ(greenwichSiderealHours(t), ref) << t;
    }
    EXPECT_TRUE(std::isnan(greenwichSiderealHours(std::nan(""))));
}

}  // namespace
}  // namespace sl::engine
