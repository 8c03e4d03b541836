#pragma once
// The practice views: the revenue chart, the Revenue Analytics dialog and the
// data explorer dialog. Views take typed models; no SQL, no state changes.
#include "practice/explorer.hpp"
#include "practice/revenue.hpp"
#include "ui/html.hpp"
#include "ui/texts.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sl::practice {

// The chart's fixed geometry (viewBox units).
namespace chart {
inline constexpr double kWidth = 720, kHeight = 300;
inline constexpr double kLeft = 48, kRight = 704, kBaseline = 272, kPlotHeight = 256;
inline constexpr double kSlot = (kRight - kLeft) / 12;
inline constexpr const char* kColours[6] = {"#4A5C50", "#C99A75", "#B5654D", "#1D2320", "#7A8B7E", "#9C7A53"};
// The top of the scale: m = the largest amount (at least 1), p = 10^floor(log10 m),
// top = ceil(m / p) × p (3450 → 4000, 120 → 200).
double scaleTop(std::int64_t largest);
inline double xOf(int month) { return kLeft + kSlot * (month + 0.5); }
}  // namespace chart

// The colour of the currency at `index` in the series' currency order.
const char* currencyColour(std::size_t index);

// The chart (SVG with its tooltips), the legend and a table of the same
// figures for screen readers. `numberLocale` "" = the computer's format.
void renderRevenueChart(ui::Html& h, const RevenueSeries& series, const ui::Texts& t,
                        std::string_view numberLocale = {});

struct RevenueViewModel {
    RevenueSeries series;
    PracticeHealth health;
    bool enlarged = false;
    // The coaching button (the AI request is wired) and its answer.
    bool coachingAvailable = false;
    bool coachingRunning = false;
    std::string coaching;
    std::string numberLocale;  // "" = the computer's
};

void renderRevenueDialog(ui::Html& h, const RevenueViewModel& m, const ui::Texts& t);
void renderPracticeHealth(ui::Html& h, const PracticeHealth& health, bool coachingAvailable, const ui::Texts& t,
                          std::string_view numberLocale, bool coachingRunning = false,
                          std::string_view coaching = {});

struct ExplorerViewModel {
    ExplorerTab tab = ExplorerTab::Clients;
    std::string search;
    ExplorerSort sort;
    std::size_t clientCount = 0;   // all clients, search ignored
    std::size_t sessionCount = 0;  // all sessions
    std::span<const ClientRecord> clients;
    std::span<const billing::Session> sessions;
    const ExplorerIndex* index = nullptr;
    std::vector<std::uint32_t> rows;  // filtered and sorted
    std::size_t shown = 0;            // rows drawn so far (the rest load on scroll)
    // Whether a client id still exists (a session's name links to its card).
    std::function<bool(std::string_view)> clientExists;
    bool enlarged = false;
};

// Rows drawn per step: the table grows as its end scrolls into view.
inline constexpr std::size_t kExplorerPage = 150;

void renderExplorerDialog(ui::Html& h, const ExplorerViewModel& m, const ui::Texts& t);

}  // namespace sl::practice
