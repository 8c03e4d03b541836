#include "timing/zodiacal_releasing.hpp"

#include "engine/chart_point.hpp"
#include "engine/time.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sl::timing::releasingPeriods;
using sl::timing::zodiacalReleasing;

constexpr double kDay = 86400000.0;
constexpr double kT0 = 567000000000.0;  // 1987-12-19, an arbitrary birth instant

// A Capricorn chapter (27 minor years × 360 days = 9,720 days) released in
// 30-day years: the twelve sub-periods from Capricorn take 211 × 30 = 6,330
// days; the thirteenth would return to Capricorn, so the bond is loosed and
// releasing continues from the opposite sign, Cancer. Hand computation of the
// remaining lengths: Cancer 750, Leo 570, Virgo 600, Libra 240, Scorpio 450,
// Sagittarius 360 (ends at day 9,300), then Capricorn clipped at day 9,720.
TEST(ZodiacalReleasing, CapricornChapterLoosesTheBond) {
    const auto subs = releasingPeriods(2, 9, kT0, kT0 + 9720 * kDay, 30.0, 0);
    const std::vector<int> signs{9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(subs.size(), signs.size());
    for (std::size_t i = 0; i < subs.size(); ++i) {
        EXPECT_EQ(subs[i].sign, signs[i]) << i;
        EXPECT_EQ(subs[i].level, 2);
        EXPECT_EQ(subs[i].lb, i == 12) << i;
        if (i > 0) {
            EXPECT_EQ(subs[i].startMs, subs[i - 1].endMs) << "periods are contiguous at " << i;
        }
    }
    EXPECT_EQ(subs[12].startMs, kT0 + 6330 * kDay);
    EXPECT_EQ(subs[12].ruler, "Moon");
    EXPECT_EQ(subs[18].startMs, kT0 + 9300 * kDay);
    EXPECT_EQ(subs[18].endMs, kT0 + 9720 * kDay) << "the last sub-period ends with the chapter";
    EXPECT_EQ(subs[0].ruler, "Saturn");
}

TEST(ZodiacalReleasing, PeriodsAreClippedAtTheEnd) {
    // Aries 15 years × 30 days = 450 days, but the span is 100 days.
    const auto one = releasingPeriods(2, 0, kT0, kT0 + 100 * kDay, 30.0, 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].endMs, kT0 + 100 * kDay);

    // A remainder of one second or less starts no further period.
    const auto exact = releasingPeriods(2, 0, kT0, kT0 + 450 * kDay + 1000.0, 30.0, 0);
    ASSERT_EQ(exact.size(), 1u);
    EXPECT_EQ(exact[0].endMs, kT0 + 450 * kDay);

    EXPECT_TRUE(releasingPeriods(1, 0, kT0, kT0, 360.0, 0).empty());
}

TEST(ZodiacalReleasing, PeaksAreAngularToFortune) {
    // Fortune in Gemini (2): peaks in Gemini, Virgo, Sagittarius, Pisces.
    const auto subs = releasingPeriods(2, 0, kT0, kT0 + 211 * 30 * kDay, 30.0, 2);
    ASSERT_EQ(subs.size(), 12u);
    for (const auto& p : subs) {
        const bool angular = p.sign == 2 || p.sign == 5 || p.sign == 8 || p.sign == 11;
        EXPECT_EQ(p.peak, angular) << p.sign;
    }
}

TEST(ZodiacalReleasing, ChaptersSpanOneHundredTwentyYears) {
    // Asc 0°, Sun 100°, Moon 40°, day chart: Spirit = 0 + 100 − 40 = 60°
    // (Gemini), Fortune = 0 + 40 − 100 = 300° (Aquarius).
    const double now = kT0 + 40 * 365.25 * kDay;
    const auto r = zodiacalReleasing(0.0, 100.0, 40.0, true, kT0, now);
    EXPECT_EQ(r.spiritSign, 2);
    EXPECT_EQ(r.fortuneSign, 10);
    ASSERT_FALSE(r.l1.empty());
    EXPECT_EQ(r.l1.front().sign, 2);
    EXPECT_EQ(r.l1.front().startMs, kT0);
    // 211 × 360 days exceed the span: no loosing of the bond among chapters.
    for (const auto& p : r.l1) EXPECT_FALSE(p.lb);
    EXPECT_EQ(r.l1.back().endMs, kT0 + 120 * 365.25 * kDay);

    // Gemini 20 × 360 = 7,200 days, Cancer 25 × 360 = 9,000 days: day 14,610
    // (40 Julian years) lies in Cancer, which starts at day 7,200.
    ASSERT_TRUE(r.currentL1.has_value());
    EXPECT_EQ(r.currentL1->sign, 3);
    EXPECT_EQ(r.currentL1->startMs, kT0 + 7200 * kDay);
    ASSERT_FALSE(r.l2.empty());
    EXPECT_EQ(r.l2.front().sign, 3);
    EXPECT_EQ(r.l2.front().level, 2);
    EXPECT_EQ(r.l2.back().endMs, r.currentL1->endMs);
    ASSERT_TRUE(r.currentL2.has_value());
    EXPECT_LE(r.currentL2->startMs, now);
    EXPECT_LT(now, r.currentL2->endMs);
}

TEST(ZodiacalReleasing, NightChartSwapsTheLots) {
    const auto r = zodiacalReleasing(0.0, 100.0, 40.0, false, kT0, kT0);
    EXPECT_EQ(r.spiritSign, 10);  // 0 + 40 − 100 = 300°
    EXPECT_EQ(r.fortuneSign, 2);  // 0 + 100 − 40 = 60°
    EXPECT_FALSE(r.diurnal);
}

TEST(ZodiacalReleasing, NoCurrentPeriodOutsideTheSpan) {
    const auto before = zodiacalReleasing(0.0, 100.0, 40.0, true, kT0, kT0 - kDay);
    EXPECT_FALSE(before.currentL1.has_value());
    EXPECT_TRUE(before.l2.empty());
    EXPECT_FALSE(before.currentL2.has_value());

    const auto after = zodiacalReleasing(0.0, 100.0, 40.0, true, kT0, kT0 + 121 * 365.25 * kDay);
    EXPECT_FALSE(after.currentL1.has_value());
}

TEST(ZodiacalReleasing, IterationsAreBounded) {
    // One-day years over ten thousand years would need far more than 4,000
    // periods; the list stops there.
    const auto many = releasingPeriods(2, 0, kT0, kT0 + 1e4 * 365.25 * kDay, 1.0, 0);
    EXPECT_EQ(many.size(), 4000u);
}

TEST(ZodiacalReleasing, FromAChart) {
    // Ascendant 0°, MC 270°: a Sun at 200° stands on the Midheaven's side of
    // the horizon (day chart), so Spirit = 0 + 200 − 40 = 160° (Virgo) and
    // Fortune = 0 + 40 − 200 = 200° (Libra).
    sl::engine::Chart chart;
    chart.birthUtc = "1990-06-01T09:00:00.000Z";
    chart.angles.ascendant = 0;
    chart.angles.mc = 270;
    chart.planets = {sl::engine::makePoint("Sun", "\u2609", 200), sl::engine::makePoint("Moon", "\u263D", 40)};
    const double birth = *sl::engine::parseIsoUtc(chart.birthUtc);
    const auto r = sl::timing::chartReleasing(chart, birth + 1000 * kDay);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->diurnal);
    EXPECT_EQ(r->spiritSign, 5);
    EXPECT_EQ(r->fortuneSign, 6);
    EXPECT_EQ(r->l1.front().startMs, birth);
    ASSERT_TRUE(r->currentL1.has_value());
    EXPECT_EQ(r->currentL1->sign, 5);

    // Sun below the horizon: night chart, the lots swap.
    auto night = chart;
    night.planets[0] = sl::engine::makePoint("Sun", "\u2609", 100);
    const auto n = sl::timing::chartReleasing(night, birth);
    ASSERT_TRUE(n.has_value());
    EXPECT_FALSE(n->diurnal);

    // No single instant (composite) or no Moon (heliocentric): no releasing.
    auto composite = chart;
    composite.birthUtc.clear();
    EXPECT_FALSE(sl::timing::chartReleasing(composite, birth).has_value());
    auto noMoon = chart;
    noMoon.planets.pop_back();
    EXPECT_FALSE(sl::timing::chartReleasing(noMoon, birth).has_value());
}

}  // namespace
