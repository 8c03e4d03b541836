// Derived charts against the worked values of the chart descriptions and
// against Swiss Ephemeris' own crossing searches (swe_solcross_ut,
// swe_mooncross_ut) as the independent reference.
#include <gtest/gtest.h>

#include <swephexp.h>

#include <cmath>
#include <string>

#include "engine/angles.hpp"
#include "engine/chart_points.hpp"
#include "engine/derived_charts.hpp"
#include "engine/ephemeris.hpp"
#include "engine/time.hpp"

namespace sl::engine {
namespace {

double jdOf(UtcMs t) { return t / kDayMs + 2440587.5; }
UtcMs msOf(double jd) { return (jd - 2440587.5) * kDayMs; }

void sweReady() {
    static thread_local bool ready = false;
    if (!ready) {
        swe_set_ephe_path(ephemerisPath().c_str());
        ready = true;
    }
}

double sweLon(int ipl, UtcMs t, int flags = SEFLG_SWIEPH) {
    sweReady();
    double xx[6];
    char serr[AS_MAXCH];
    swe_calc_ut(jdOf(t), ipl, flags, xx, serr);
    return xx[0];
}

// Next instant at or after `from` when the apparent Sun / Moon reaches lon.
UtcMs sweSunCross(double lon, UtcMs from) {
    sweReady();
    char serr[AS_MAXCH];
    return msOf(swe_solcross_ut(lon, jdOf(from), SEFLG_SWIEPH, serr));
}
UtcMs sweMoonCross(double lon, UtcMs from) {
    sweReady();
    char serr[AS_MAXCH];
    return msOf(swe_mooncross_ut(lon, jdOf(from), SEFLG_SWIEPH, serr));
}

Chart chartWith(std::initializer_list<double> lons, double asc = 0) {
    Chart c;
    c.birthUtc = "2000-01-01T12:00:00.000Z";
    int i = 0;
    for (double lon : lons) {
        c.planets.push_back(makePoint(kBodies[i].key, kBodies[i].glyph, lon));
        ++i;
    }
    c.angles = {asc, norm360(asc + 270), 12.5, 23.44};
    c.houseSystem = "placidus";
    for (int k = 0; k < 12; ++k) c.cusps[k] = norm360(asc + 30.0 * k + 3.0);
    return c;
}

TEST(Progression, ADayForEachTropicalYear) {
    const UtcMs birth = utcFromFields(1990, 6, 1, 9, 0);
    struct Case {
        double lifeMs, progressedMs;
    } cases[] = {
        {30 * kTropicalYearMs, 30 * kDayMs},   // 30 years -> 30 days
        {kTropicalYearMs / 2, kDayMs / 2},      // 6 months -> 12 hours
        {0, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(progressedInstant(birth, birth + c.lifeMs) - birth, c.progressedMs, 1e-3) << c.lifeMs;
}

TEST(SolarArc, OneYearIsTheSunsMotionOnTheFirstDayOfLife) {
    // The Sun moves about 1.019 deg/day near perihelion (early January) and
    // about 0.953 deg/day near aphelion (early July).
    const UtcMs jan = utcFromFields(1990, 1, 5, 12, 0);
    const UtcMs jul = utcFromFields(1990, 7, 5, 12, 0);
    EXPECT_NEAR(solarArc(jan, sweLon(SE_SUN, jan), jan + kTropicalYearMs), 1.02, 0.005);
    EXPECT_NEAR(solarArc(jul, sweLon(SE_SUN, jul), jul + kTropicalYearMs), 0.95, 0.005);
}

TEST(SolarArc, DirectsEveryNatalPlanetWithoutRetrogradeFlags) {
    const BirthData p{utcFromFields(1985, 3, 10, 6, 30), 48.85, 2.35};
    const UtcMs now = utcFromFields(2026, 12, 14, 0, 0);
    const DerivedChart d = solarArcChart(p, "placidus", now);
    const double arc = solarArc(p.birth, d.chart.planets[0].longitude, now);
    EXPECT_NEAR(arc, 41.0, 1.5);  // roughly one degree per year of life
    ASSERT_EQ(d.transits.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(d.transits[i].key, d.chart.planets[i].key);
        EXPECT_NEAR(wrap180(d.transits[i].longitude - d.chart.planets[i].longitude - arc), 0, 1e-9);
        EXPECT_FALSE(d.transits[i].retro);
    }
}

TEST(SolarReturn, ConvergesToTheSunsReturn) {
    struct Case {
        UtcMs birth;
        int year;
        UtcMs earliest, latest;
    } cases[] = {
        // Born 29 February: in a common year the search starts on 1 March.
        {utcFromFields(1988, 2, 29, 10, 30), 2025, utcFromFields(2025, 2, 28, 0, 0), utcFromFields(2025, 3, 2, 0, 0)},
        {utcFromFields(1988, 2, 29, 10, 30), 2028, utcFromFields(2028, 2, 28, 0, 0), utcFromFields(2028, 3, 1, 0, 0)},
        {utcFromFields(1975, 12, 31, 23, 50), 2026, utcFromFields(2026, 12, 30, 0, 0), utcFromFields(2027, 1, 2, 0, 0)},
    };
    for (const Case& c : cases) {
        const double sun = sweLon(SE_SUN, c.birth);
        const UtcMs t = solarReturnInstant(c.birth, sun, c.year);
        EXPECT_GE(t, c.earliest);
        EXPECT_LE(t, c.latest);
        EXPECT_NEAR(t, sweSunCross(sun, c.earliest), 1000.0) << isoUtc(t);
    }
}

TEST(LunarReturn, TenDaysAfterTheLastGivesTheNextOne) {
    const double moon = 123.4;
    const UtcMs last = sweMoonCross(moon, utcFromFields(2025, 1, 1, 0, 0));
    const UtcMs now = last + 10 * kDayMs;
    const UtcMs r = lunarReturnInstant(moon, now);
    EXPECT_NEAR(r, sweMoonCross(moon, now), 1000.0) << isoUtc(r);
    EXPECT_GT(r - now, 16 * kDayMs);
    EXPECT_LT(r - now, 18.5 * kDayMs);
}

TEST(LunarReturn, AFewDaysBeforeTheReturnNeedsNoRetry) {
    const double moon = 301.0;
    const UtcMs next = sweMoonCross(moon, utcFromFields(2026, 5, 1, 0, 0));
    const UtcMs r = lunarReturnInstant(moon, next - 3 * kDayMs);
    EXPECT_NEAR(r, next, 1000.0);
}

TEST(Composite, MidpointsOfTheShorterArc) {
    const Chart a = chartWith({10, 350, 100}, 15);
    const Chart b = chartWith({190, 10, 120}, 45);
    const Chart c = compositeChart(a, b);
    ASSERT_EQ(c.planets.size(), 3u);
    EXPECT_DOUBLE_EQ(c.planets[0].longitude, 100);  // exactly opposite Suns
    EXPECT_DOUBLE_EQ(c.planets[1].longitude, 0);
    EXPECT_DOUBLE_EQ(c.planets[2].longitude, 110);
    EXPECT_EQ(c.planets[0].key, "Sun");
    EXPECT_DOUBLE_EQ(c.angles.ascendant, 30);
    EXPECT_DOUBLE_EQ(c.cusps[0], 33);
    EXPECT_DOUBLE_EQ(c.angles.obliquity, a.angles.obliquity);
    EXPECT_EQ(c.houseSystem, "placidus");
    EXPECT_TRUE(c.birthUtc.empty());
    EXPECT_EQ(c.latitude, 0);
    EXPECT_EQ(c.longitude, 0);
}

// A partner born inside a polar circle: Placidus and Koch fall back to
// whole-sign there. The composite then has one system for all twelve cusps
// (whole-sign from the composite Ascendant, whose sign opens house 1), and
// the same chart whichever person is A. Before, its cusps mixed A's quadrant
// cusps with B's sign boundaries and cusp 1 lay between the two.
void expectSameCusps(const Cusps& x, const Cusps& y, const std::string& what) {
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(std::abs(wrap180(x[i] - y[i])), 0, 1e-9) << what << " cusp " << i + 1;
}

TEST(Composite, PolarPartnerGivesOneSystemWhicheverPersonIsA) {
    const BirthData paris{utcFromFields(1985, 3, 10, 14, 20), 48.86, 2.35};
    const BirthData longyearbyen{utcFromFields(1992, 12, 1, 9, 0), 78.22, 15.65};
    const BirthData cape{utcFromFields(1979, 8, 3, 22, 5), -33.92, 18.42};
    for (const char* system : {"placidus", "koch"}) {
        ASSERT_EQ(natalChart(longyearbyen, system).chart.houseSystem, "whole-sign") << system;
        const Chart ab = compositeOf(paris, longyearbyen, system).chart;
        const Chart ba = compositeOf(longyearbyen, paris, system).chart;
        EXPECT_EQ(ab.houseSystem, "whole-sign") << system;
        EXPECT_EQ(ba.houseSystem, ab.houseSystem) << system;
        EXPECT_EQ(ab.cusps, wholeSignCusps(ab.angles.ascendant)) << system;
        expectSameCusps(ba.cusps, ab.cusps, system);
        EXPECT_NEAR(wrap180(ba.angles.ascendant - ab.angles.ascendant), 0, 1e-9);
        EXPECT_DOUBLE_EQ(ba.angles.obliquity, ab.angles.obliquity);
        EXPECT_EQ(houseOf(ab.angles.ascendant, ab.cusps), 1);
        // Two partners outside the polar circles: midpoints of the cusps, and
        // cusp 1 is the composite Ascendant.
        const Chart pc = compositeOf(paris, cape, system).chart;
        const Chart cp = compositeOf(cape, paris, system).chart;
        EXPECT_EQ(pc.houseSystem, system);
        EXPECT_DOUBLE_EQ(pc.cusps[0], pc.angles.ascendant);
        expectSameCusps(cp.cusps, pc.cusps, system);
    }
}

TEST(Harmonic, NumberIsRoundedAndClamped) {
    struct Case {
        double n;
        int h;
    } cases[] = {{0, 1}, {-3, 1}, {1, 1}, {5, 5}, {5.4, 5}, {5.5, 6}, {32, 32}, {40, 32}, {NAN, 1}};
    for (const Case& c : cases) EXPECT_EQ(harmonicNumber(c.n), c.h) << c.n;
    EXPECT_EQ(harmonicStep(1, -1), 1);  // "-" at H1 keeps H1
    EXPECT_EQ(harmonicStep(32, +1), 32);
    EXPECT_EQ(harmonicStep(5, +1), 6);
}

TEST(Harmonic, MultipliesLongitudesAndUsesWholeSignHouses) {
    Chart natal = chartWith({10, 100, 359}, 95);
    natal.planets[2].retro = true;
    const Chart h1 = harmonicChart(natal, 0);  // N = 0 gives H1
    for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(h1.planets[i].longitude, natal.planets[i].longitude);
    EXPECT_EQ(h1.houseSystem, "whole-sign");
    EXPECT_DOUBLE_EQ(h1.cusps[0], 90);
    const Chart h5 = harmonicChart(natal, 5);
    EXPECT_NEAR(h5.planets[0].longitude, 50, 1e-9);
    EXPECT_NEAR(h5.planets[1].longitude, 140, 1e-9);
    EXPECT_NEAR(h5.planets[2].longitude, 355, 1e-9);
    EXPECT_FALSE(h5.planets[2].retro);
    EXPECT_NEAR(h5.angles.ascendant, 115, 1e-9);
    EXPECT_NEAR(h5.angles.mc, norm360(natal.angles.mc * 5), 1e-9);
    EXPECT_DOUBLE_EQ(h5.angles.ramc, natal.angles.ramc);
    EXPECT_DOUBLE_EQ(h5.cusps[0], 90);
    EXPECT_DOUBLE_EQ(h5.cusps[11], 60);
    EXPECT_EQ(h5.birthUtc, natal.birthUtc);
    const Chart h40 = harmonicChart(natal, 40);
    EXPECT_NEAR(h40.planets[0].longitude, norm360(10.0 * 32), 1e-9);
}

TEST(Harmonic, StepsFromTheStoredNatalChart) {
    const BirthData p{utcFromFields(1990, 6, 1, 9, 0), 41.01, 28.98};
    const DerivedChart h5 = harmonicOf(p, "placidus", 5);
    EXPECT_EQ(h5.harmonic, 5);
    EXPECT_EQ(h5.frame, "harmonic");
    ASSERT_TRUE(h5.harmonicBase);
    const DerivedChart h7 = withHarmonic(h5, 7);
    EXPECT_EQ(h7.harmonic, 7);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_NEAR(h7.chart.planets[i].longitude, norm360(h5.harmonicBase->planets[i].longitude * 7), 1e-9);
}

TEST(Draconic, TheNatalNorthNodeBecomesZeroAries) {
    const UtcMs t = utcFromFields(1990, 6, 1, 9, 0);
    Chart natal = computeChart(t, 41.01, 28.98);
    const double node = meanNode(t);
    natal.planets[4] = makePoint("Mars", "\u2642", node);
    natal.planets[6].retro = true;
    const Chart d = draconicChart(natal);
    EXPECT_EQ(d.planets[4].longitude, 0);
    EXPECT_EQ(d.planets[4].sign, 0);
    EXPECT_EQ(d.planets[4].degInSign, 0);
    EXPECT_TRUE(d.planets[6].retro);
    EXPECT_NEAR(wrap180(d.planets[0].longitude - (natal.planets[0].longitude - node)), 0, 1e-9);
    EXPECT_NEAR(wrap180(d.angles.ascendant - (natal.angles.ascendant - node)), 0, 1e-9);
    EXPECT_NEAR(wrap180(d.cusps[9] - (natal.cusps[9] - node)), 0, 1e-9);
    EXPECT_DOUBLE_EQ(d.angles.ramc, natal.angles.ramc);
    EXPECT_EQ(d.birthUtc, natal.birthUtc);
    // Without an instant (a composite) nothing moves.
    Chart composite = natal;
    composite.birthUtc.clear();
    EXPECT_DOUBLE_EQ(draconicChart(composite).planets[0].longitude, natal.planets[0].longitude);
}

TEST(Heliocentric, NineBodiesWithEarthOppositeTheSun) {
    const UtcMs t = utcFromFields(1990, 6, 1, 9, 0);
    const Chart c = heliocentricChart(t);
    const char* keys[] = {"Mercury", "Venus", "Earth", "Mars", "Jupiter", "Saturn", "Uranus", "Neptune", "Pluto"};
    ASSERT_EQ(c.planets.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(c.planets[i].key, keys[i]);
    EXPECT_EQ(c.planets[2].glyph, "\u2295");
    // The apparent geocentric Sun differs from the geometric heliocentric
    // Earth + 180 by the annual aberration (~20") and light time.
    EXPECT_NEAR(wrap180(c.planets[2].longitude - sweLon(SE_SUN, t) - 180), 0, 0.02);
    EXPECT_NEAR(c.planets[4].longitude, sweLon(SE_JUPITER, t, SEFLG_SWIEPH | SEFLG_HELCTR | SEFLG_TRUEPOS), 1e-6);
    EXPECT_EQ(c.angles.ascendant, 0);
    EXPECT_EQ(c.houseSystem, "whole-sign");
    EXPECT_EQ(c.cusps[3], 90);
    EXPECT_EQ(c.birthUtc, "1990-06-01T09:00:00.000Z");
}

TEST(SignForecast, LeoJune2025) {
    const Chart c = signForecastChart(4, 6, 2025);
    EXPECT_EQ(c.birthUtc, "2025-06-01T12:00:00.000Z");
    EXPECT_EQ(c.angles.ascendant, 120);
    EXPECT_EQ(c.angles.mc, 30);
    EXPECT_EQ(c.angles.obliquity, 23.4367);
    const double cusps[12] = {120, 150, 180, 210, 240, 270, 300, 330, 0, 30, 60, 90};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(c.cusps[k], cusps[k]) << k;
    EXPECT_EQ(c.houseSystem, "whole-sign");
    EXPECT_EQ(c.latitude, 0);
    const UtcMs t = utcFromFields(2025, 6, 1, 12, 0);
    const int ipl[] = {SE_SUN, SE_MOON, SE_MERCURY, SE_VENUS, SE_MARS, SE_JUPITER, SE_SATURN, SE_URANUS, SE_NEPTUNE, SE_PLUTO};
    ASSERT_EQ(c.planets.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(wrap180(c.planets[i].longitude - sweLon(ipl[i], t)), 0, 1e-3) << i;
}

TEST(ChartKinds, OuterRingsAndFlags) {
    const BirthData a{utcFromFields(1990, 6, 1, 9, 0), 41.01, 28.98};
    const BirthData b{utcFromFields(1992, 11, 20, 17, 45), 51.5, -0.12};
    const UtcMs now = utcFromFields(2026, 12, 14, 8, 0);

    const DerivedChart transit = transitChart(a, "placidus", transitNoon(2026, 12, 14));
    EXPECT_EQ(isoUtc(transit.instant), "2026-12-14T12:00:00.000Z");
    EXPECT_NEAR(transit.transits[0].longitude, sweLon(SE_SUN, transit.instant), 1e-3);
    EXPECT_EQ(transit.chart.birthUtc, "1990-06-01T09:00:00.000Z");

    const DerivedChart progressed = progressedChart(a, "placidus", now);
    EXPECT_NEAR(progressed.transits[0].longitude, sweLon(SE_SUN, progressedInstant(a.birth, now)), 1e-3);

    const AspectSettings settings = defaultAspectSettings();
    const DerivedChart syn = synastryChart(a, b, "placidus", settings);
    ASSERT_TRUE(syn.aspects);
    EXPECT_EQ(syn.aspects->size(), findAspects(syn.chart.planets, syn.transits, settings).size());
    // A first in every hit: the orb is measured from A's planet to B's body.
    const auto lonOf = [](const std::vector<ChartPoint>& list, const std::string& key) {
        for (const ChartPoint& p : list)
            if (p.key == key) return p.longitude;
        return std::nan("");
    };
    for (const AspectHit& h : *syn.aspects)
        EXPECT_NEAR(std::fabs(separation(lonOf(syn.chart.planets, h.a), lonOf(syn.transits, h.b)) -
                              aspectByKey(h.aspect)->deg),
                    h.orb, 1e-9);
    const BodyPositions bb = bodyPositions(b.birth);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(syn.transits[i].retro, bb[i].retro);
    EXPECT_FALSE(syn.frame);

    const DerivedChart rel = relocationChart(a.birth, 40.71, -74.0, "placidus");
    EXPECT_TRUE(rel.relocated);
    EXPECT_EQ(rel.chart.latitude, 40.71);
    EXPECT_EQ(rel.chart.birthUtc, transit.chart.birthUtc);

    const DerivedChart helio = heliocentricOf({a.birth, 0, 0});
    EXPECT_EQ(helio.frame, "heliocentric");
    for (const ChartPoint& p : helio.chart.planets) {
        EXPECT_NE(p.key, "Sun");
        EXPECT_NE(p.key, "Moon");
    }
    EXPECT_EQ(draconicOf(a, "placidus").frame, "draconic");
    EXPECT_EQ(compositeOf(a, b, "placidus").chart.birthUtc, "");
}

}  // namespace
}  // namespace sl::engine
