#pragma once
// Zodiacal releasing from the Lot of Spirit (Vettius Valens, Anthology IV):
// life chapters (level 1, 360-day years) and their sub-periods (level 2,
// 30-day years), each lasting the minor years of its sign, with the loosing
// of the bond when a cycle of twelve signs completes, and peaks in the signs
// angular to the Lot of Fortune.
#include <optional>
#include <string_view>
#include <vector>

#include "engine/chart.hpp"
#include "engine/instant.hpp"

namespace sl::timing {

// Minor years of the signs (period lengths), 0 = Aries ... 11 = Pisces.
int minorYears(int sign);

struct ReleasingPeriod {
    int level = 1;              // 1 = chapter, 2 = sub-period
    int sign = 0;               // 0..11
    std::string_view ruler;     // traditional ruler of `sign`
    engine::UtcMs startMs = 0;  // UTC ms
    engine::UtcMs endMs = 0;    // UTC ms, clipped to the end of the span
    bool lb = false;            // first period after a loosing of the bond
    bool peak = false;          // sign angular (1st/4th/7th/10th) to Fortune's sign

    bool operator==(const ReleasingPeriod&) const = default;
};

struct Releasing {
    int spiritSign = 0;
    int fortuneSign = 0;
    bool diurnal = true;
    std::vector<ReleasingPeriod> l1;           // all chapters of the span
    std::optional<ReleasingPeriod> currentL1;  // the chapter holding `now`
    std::vector<ReleasingPeriod> l2;           // sub-periods of the current chapter
    std::optional<ReleasingPeriod> currentL2;  // the sub-period holding `now`
};

// Consecutive periods from `startSign`, starting at `startMs`, until `endMs`
// (a period that would overrun is clipped to `endMs`; a remainder of 1 s or
// less starts no new period). daysPerYear: 360 for chapters, 30 for
// sub-periods. At most 4000 periods.
std::vector<ReleasingPeriod> releasingPeriods(int level, int startSign, engine::UtcMs startMs,
                                              engine::UtcMs endMs, double daysPerYear,
                                              int fortuneSign);

// Releasing from the natal chart. Longitudes in degrees (ecliptic of date);
// diurnal from the chart's sect; natalUtc and now in UTC ms; the chapters
// cover spanYears Julian years (365.25 days) from the birth.
Releasing zodiacalReleasing(double ascendant, double sun, double moon, bool diurnal,
                            engine::UtcMs natalUtc, engine::UtcMs now, double spanYears = 120.0);

// Releasing of a chart from its own instant (`birthUtc`; for a return chart
// the return instant), Ascendant, Sun and Moon, with the sect of the chart.
// None when the chart has no Sun or no Moon or its instant is empty or not a
// timestamp (composite charts).
std::optional<Releasing> chartReleasing(const engine::Chart& chart, engine::UtcMs now);

}  // namespace sl::timing
