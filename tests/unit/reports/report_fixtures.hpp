#pragma once
// Charts and inputs shared by the report tests.
#include <chrono>

#include "engine/aspects.hpp"
#include "engine/chart.hpp"
#include "engine/time.hpp"
#include "reports/chart_report.hpp"
#include "reports/receipt.hpp"

namespace sl::reports::testing {

inline constexpr std::chrono::year_month_day kDay{std::chrono::year{2026}, std::chrono::month{3},
                                                  std::chrono::day{7}};

inline engine::Chart natalChart() {
    return engine::computeChart(engine::localToUtc("1990-05-17", "14:30", "Europe/Berlin"), 52.52, 13.405);
}
inline engine::Chart partnerChart() {
    return engine::computeChart(engine::localToUtc("1988-11-02", "06:10", "Europe/Paris"), 48.8566, 2.3522);
}

inline ChartReportInput natalInput() {
    ChartReportInput in;
    in.chart = natalChart();
    in.title = "Ada Lovelace · Natal";
    in.subtitle = "17 May 1990 · 14:30 · Berlin, Germany";
    in.houseSystemValue = "Placidus (default)";
    in.astrologerName = "Mira Stern";
    in.date = kDay;
    return in;
}

// Synastry: partner planets as the outer ring and every aspect between the
// two lists under the default settings (at least 24 for these two charts).
inline ChartReportInput synastryInput() {
    ChartReportInput in = natalInput();
    const engine::Chart b = partnerChart();
    in.transits = b.planets;
    auto all = engine::AspectSettings{};
    for (const auto& a : engine::kAspects) all[std::string(a.key)] = {std::nullopt, true};
    in.aspects = engine::findAspects(in.chart.planets, b.planets, all);
    in.title = "Ada Lovelace & Charles Babbage · Synastry";
    in.nameA = "Ada Lovelace";
    in.nameB = "Charles Babbage";
    return in;
}

inline ReceiptInput receiptInput() {
    ReceiptInput in;
    in.businessName = "Mira Stern Astrology";
    in.clientName = "Ada Lovelace";
    in.number = "R-20260307-3f2a";
    in.dateStr = "7 March 2026";
    in.currency = "$";
    in.lineItems = {{"Natal consultation", 120}};
    return in;
}

}  // namespace sl::reports::testing
