#include "reports/chart_report.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/angles.hpp"
#include "reports/file_names.hpp"
#include "reports/page_flow.hpp"
#include "reports/pdf_render.hpp"
#include "reports/text_layout.hpp"
#include "wheel/svg_text.hpp"
#include "wheel/wheel_svg.hpp"
#include "engine/zodiac.hpp"

namespace sl::reports {
namespace {

constexpr double kLeft = 80;
constexpr double kRight = 1160;
constexpr double kSecondColumn = 630;
constexpr double kTextWidth = 1080;

// The wheel is drawn at 620 px and shown at 860 px, centred (190 + 430 = 620).
constexpr double kWheelSize = 620;
constexpr double kWheelShown = 860;
constexpr double kWheelX = 190;

std::string footerText(const ChartReportInput& in) {
    const auto day = in.date.value_or(utcToday());
    std::string text = fmt::format("{} · {:04}-{:02}-{:02}", in.labels.generatedBy, static_cast<int>(day.year()),
                                   static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    if (in.astrologerName && !in.astrologerName->empty()) text += " · " + *in.astrologerName;
    return text;
}

// The wheel's outer <svg ...> tag becomes a nested svg placed on the page;
// the wheel's texts take the page's font list.
std::string nestedWheel(const ChartReportInput& in, double y) {
    wheel::WheelOptions options;
    options.size = kWheelSize;
    options.title = in.title;
    options.transits = in.transits;
    options.idPrefix = "pdf";
    std::string svg = wheel::renderWheelSvg(in.chart, options);
    const auto tagEnd = svg.find('>');
    std::string nested = fmt::format(
        "<svg x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" viewBox=\"0 0 620 620\" font-family=\"", kWheelX, y,
        kWheelShown, kWheelShown);
    wheel::appendEscaped(nested, kSansFonts);
    nested += "\">";
    svg.replace(0, tagEnd + 1, nested);
    return svg;
}

// Two columns of short texts: the items on the page split in halves, the
// first ceil(n/2) on the left. When the rows do not fit, the page takes as
// many full rows as fit (left column first) and the rest continues on the
// next page under a repeated heading.
void twoColumnBlock(PageFlow& flow, const std::vector<std::string>& items, double step, const TextStyle& style,
                    const std::function<void()>& heading, double gapAfter) {
    std::size_t next = 0;
    while (true) {
        const std::size_t remaining = items.size() - next;
        const auto fit = static_cast<std::size_t>(flow.rowsThatFit(step));
        const std::size_t rows = (remaining + 1) / 2;
        if (rows <= fit) {
            for (std::size_t i = 0; i < remaining; ++i) {
                const bool left = i < rows;
                const double y = flow.y + step * static_cast<double>(left ? i : i - rows);
                flow.page().richText(left ? kLeft : kSecondColumn, y, items[next + i], style);
            }
            flow.y += step * static_cast<double>(rows) + gapAfter;
            return;
        }
        for (std::size_t i = 0; i < 2 * fit; ++i) {
            const bool left = i < fit;
            const double y = flow.y + step * static_cast<double>(left ? i : i - fit);
            flow.page().richText(left ? kLeft : kSecondColumn, y, items[next + i], style);
        }
        next += 2 * fit;
        flow.newPage();
        heading();
    }
}

std::string escapedLine(std::string_view text) {
    std::string out;
    wheel::appendEscaped(out, text);
    return out;
}

}  // namespace

std::chrono::year_month_day utcToday() {
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
}

std::string positionLine(const engine::ChartPoint& point) {
    std::string out = textGlyph(point.glyph);
    out += "  ";
    out += engine::degreesMinutesText(point.degInSign);
    out += ' ';
    const int sign = std::clamp(point.sign, 0, 11);
    out += textGlyph(engine::kSigns[static_cast<std::size_t>(sign)].glyph);
    if (point.retro) {
        out += " \u211E";
        out += kTextPresentation;
    }
    return out;
}

std::string pointLine(const ReportPoint& point) {
    const double lon = engine::norm360(point.longitude);
    std::string out = textGlyph(point.glyph);
    out += "  ";
    out += point.label;
    out += "  ";
    out += engine::degreesMinutesText(engine::degreesInSign(lon));
    out += ' ';
    out += textGlyph(engine::kSigns[static_cast<std::size_t>(engine::signIndex(lon))].glyph);
    return out;
}

std::vector<std::string> chartReportPages(const ChartReportInput& in) {
    const std::vector<std::string> titleLines = wrapLines(in.title, 38, kTextWidth);
    const std::string footer = footerText(in);

    // Continuation pages: the title's first line, small (with "…" when the
    // title runs on), and a rule.
    auto header = [&](SvgPage& page) {
        double y = 110;
        if (!titleLines.empty()) {
            const std::string line = titleLines.size() > 1 ? titleLines.front() + " …" : titleLines.front();
            page.text(kLeft, y, line, {.size = 18, .fill = kMuted, .serif = true});
            y += 16;
        }
        page.rule(kLeft, y, kRight, 1.5);
        return y + 40;
    };
    auto drawFooter = [&](SvgPage& page) {
        page.rule(kLeft, 1682, kRight, 1);
        page.text(kLeft, 1700, footer, {.size = 15, .fill = kMuted});
    };
    PageFlow flow(110, header, drawFooter);

    // 1-4: title block.
    for (const auto& line : titleLines) {
        flow.ensure(0);
        flow.page().text(kLeft, flow.y, line, {.size = 38, .fill = kInk, .bold = true, .serif = true});
        flow.y += 48;
    }
    if (in.subtitle) {
        for (const auto& line : wrapLines(*in.subtitle, 18, kTextWidth)) {
            flow.ensure(0);
            flow.page().text(kLeft, flow.y, line, {.size = 18, .fill = kMuted});
            flow.y += 26;
        }
    }
    flow.ensure(8);
    // A chart without a horizon (heliocentric) has no houses to name.
    if (in.chart.houses)
        flow.page().text(kLeft, flow.y, in.labels.houseSystem + ": " + in.houseSystemValue, {.size = 17, .fill = kMuted});
    flow.y += 8;
    flow.page().rule(kLeft, flow.y, kRight, 1.5);
    flow.y += 24;

    // 5: the wheel, whole on one page (its bottom above the footer rule).
    flow.ensure(kWheelShown - 16);
    flow.page().raw(nestedWheel(in, flow.y));
    flow.y += 890;

    // 6-7: positions.
    const TextStyle heading{.size = 22, .fill = kGreen, .bold = true, .serif = true};
    const TextStyle rowStyle{.size = 20, .fill = kInk};
    const bool paired = !in.transits.empty();
    auto positionsHeading = [&] {
        flow.page().text(kLeft, flow.y, in.labels.positions, heading);
        flow.y += 30;
        if (paired) {
            const TextStyle colHead{.size = 15, .fill = kMuted, .bold = true};
            flow.page().text(kLeft, flow.y, in.nameA.value_or("Natal"), colHead);
            flow.page().text(kSecondColumn, flow.y, in.nameB.value_or(in.outerColumn), colHead);
            flow.y += 26;
        }
    };
    // The heading goes with at least its first row.
    flow.ensure(30 + (paired ? 26 : 0));
    positionsHeading();
    if (paired) {
        const std::size_t rows = std::max(in.chart.planets.size(), in.transits.size());
        std::size_t i = 0;
        while (i < rows) {
            const auto fit = static_cast<std::size_t>(flow.rowsThatFit(30));
            const std::size_t now = std::min(fit, rows - i);
            for (std::size_t r = 0; r < now; ++r, ++i) {
                const double y = flow.y + 30.0 * static_cast<double>(r);
                if (i < in.chart.planets.size())
                    flow.page().richText(kLeft, y, escapedLine(positionLine(in.chart.planets[i])), rowStyle);
                if (i < in.transits.size())
                    flow.page().richText(kSecondColumn, y, escapedLine(positionLine(in.transits[i])), rowStyle);
            }
            if (i < rows) {
                flow.newPage();
                positionsHeading();
            } else {
                flow.y += 30.0 * static_cast<double>(now);
            }
        }
        flow.y += 16;
    } else {
        std::vector<std::string> items;
        for (const auto& p : in.chart.planets) items.push_back(escapedLine(positionLine(p)));
        twoColumnBlock(flow, items, 30, rowStyle, positionsHeading, 16);
    }

    // 7b: chart points.
    if (!in.points.empty()) {
        std::vector<std::string> items;
        for (const auto& p : in.points) items.push_back(escapedLine(pointLine(p)));
        auto pointsHeading = [&] {
            flow.page().text(kLeft, flow.y, in.labels.points, heading);
            flow.y += 30;
        };
        flow.ensure(60);
        pointsHeading();
        twoColumnBlock(flow, items, 28, {.size = 18, .fill = kInk}, pointsHeading, 16);
    }

    // 8: aspects of a two-person chart.
    if (!in.aspects.empty()) {
        const std::size_t n = std::min(in.aspects.size(), kReportAspectLimit);
        std::vector<std::string> items;
        for (std::size_t i = 0; i < n; ++i) {
            const auto& a = in.aspects[i];
            std::string row = escapedLine(textGlyph(a.aGlyph) + " ");
            row += tspan(textGlyph(a.symbol), a.color.empty() ? kInk : std::string_view(a.color), true);
            row += escapedLine(" " + textGlyph(a.bGlyph) + "  ");
            row += tspan(engine::degreesMinutesText(a.orb), kMuted, false, 14);
            items.push_back(std::move(row));
        }
        auto aspectsHeading = [&] {
            flow.page().text(kLeft, flow.y, in.labels.aspects, heading);
            flow.y += 30;
        };
        flow.ensure(30);
        aspectsHeading();
        twoColumnBlock(flow, items, 28, {.size = 19, .fill = kInk}, aspectsHeading, 10);
    }

    return flow.finish();
}

std::expected<ReportDocument, std::string> buildChartReport(const ChartReportInput& input) {
    auto pdf = renderPdf(chartReportPages(input), {.title = input.title});
    if (!pdf) return std::unexpected(pdf.error());
    return ReportDocument{std::move(*pdf), reportFileName(input.title)};
}

}  // namespace sl::reports
