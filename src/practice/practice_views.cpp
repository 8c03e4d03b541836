// The revenue chart, the Revenue Analytics dialog and the data explorer.
#include "practice/practice_views.hpp"

#include "i18n/date_format.hpp"
#include "i18n/number_format.hpp"
#include "ui/dialog.hpp"
#include "ui/hx_vals.hpp"
#include "ui/icons.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace sl::practice {

using ui::Html;
using ui::Icon;

namespace chart {
double scaleTop(std::int64_t largest) {
    const double m = std::max<double>(1, static_cast<double>(largest));
    const double p = std::pow(10.0, std::floor(std::log10(m)));
    return std::ceil(m / p) * p;
}
}  // namespace chart

const char* currencyColour(std::size_t index) { return chart::kColours[index % 6]; }

namespace {

// A coordinate for the markup: at most two decimals, no trailing zeros.
std::string num(double v) {
    std::string s = fmt::format("{:.2f}", v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}


std::string localeOr(std::string_view l) { return l.empty() ? i18n::systemNumberLocale() : std::string(l); }

}  // namespace

// ---- the chart -------------------------------------------------------------------

// SVG elements are written with an end tag: inside an HTML page an SVG element
// without "/>" or "</tag>" would hold everything after it.
void renderRevenueChart(Html& h, const RevenueSeries& series, const ui::Texts& t, std::string_view numberLocale) {
    using namespace chart;
    const std::string locale = localeOr(numberLocale);
    const std::size_t n = series.currencies.size();
    bool any = false;
    std::int64_t largest = 0;
    for (const auto& m : series.months) {
        if (m.total > 0) any = true;
        for (const auto& c : m.byCurrency) largest = std::max(largest, c.amount);
    }

    h.open("div", {{"class", "rev-chart"}});
    h.open("svg", {{"class", "rev-chart-svg"}, {"viewBox", "0 0 720 300"}, {"role", "group"},
                   {"aria-label", t.get("revenueChartLabel")}, {"xmlns", "http://www.w3.org/2000/svg"}});
    if (!any) {
        h.leaf("text", {{"x", "360"}, {"y", "150"}, {"text-anchor", "middle"}, {"font-size", "12"},
                        {"fill", "#8E9691"}},
               t.get("revenueEmpty"));
        h.close("svg");
        h.close("div");
        return;
    }
    const double top = scaleTop(largest);
    auto yOf = [&](double v) { return kBaseline - v / top * kPlotHeight; };

    // Grid and scale labels.
    for (double k : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        const double value = std::round(top * k);
        const std::string y = num(yOf(value));
        h.leaf("line", {{"x1", "48"}, {"x2", "704"}, {"y1", y}, {"y2", y}, {"stroke", "#E3DFD5"}, {"stroke-width", "1"}}, "");
        h.leaf("text", {{"x", "42"}, {"y", num(yOf(value) + 3)}, {"text-anchor", "end"}, {"font-size", "9"},
                        {"fill", "#8E9691"}, {"font-family", "ui-sans-serif, system-ui"}},
               i18n::formatInteger(static_cast<std::int64_t>(value), locale));
    }

    // Bars, one group per month.
    const double g = 0.62 * kSlot;
    const double f = n > 0 ? g / static_cast<double>(n) : g;
    for (int m = 0; m < 12; ++m) {
        const auto& month = series.months[static_cast<std::size_t>(m)];
        h.open("g", {{"class", "rev-month rev-m" + std::to_string(m)}});
        const double start = xOf(m) - g / 2;
        for (std::size_t r = 0; r < month.byCurrency.size(); ++r) {
            const auto amount = month.byCurrency[r].amount;
            if (amount == 0) continue;
            const double height = static_cast<double>(amount) / top * kPlotHeight;
            h.leaf("rect", {{"x", num(start + static_cast<double>(r) * f)}, {"y", num(kBaseline - height)},
                             {"width", num(std::max(1.0, f - 1.5))}, {"height", num(height)}, {"rx", "1.5"},
                             {"fill", currencyColour(r)}}, "");
        }
        h.close("g");
    }

    // Trend lines through all twelve months, dots where there is revenue.
    for (std::size_t r = 0; r < n; ++r) {
        std::string points;
        for (int m = 0; m < 12; ++m) {
            if (!points.empty()) points += ' ';
            points += num(xOf(m)) + "," + num(yOf(static_cast<double>(series.months[static_cast<std::size_t>(m)].byCurrency[r].amount)));
        }
        h.leaf("polyline", {{"points", points}, {"fill", "none"}, {"stroke", currencyColour(r)},
                             {"stroke-width", "1.2"}, {"stroke-dasharray", "3 3"}, {"opacity", "0.5"}}, "");
        for (int m = 0; m < 12; ++m) {
            const auto amount = series.months[static_cast<std::size_t>(m)].byCurrency[r].amount;
            if (amount <= 0) continue;
            h.leaf("circle", {{"cx", num(xOf(m))}, {"cy", num(yOf(static_cast<double>(amount)))}, {"r", "1.8"},
                               {"fill", currencyColour(r)}}, "");
        }
    }

    // Month labels.
    for (int m = 0; m < 12; ++m)
        h.leaf("text", {{"x", num(xOf(m))}, {"y", "290"}, {"text-anchor", "middle"}, {"font-size", "9"},
                        {"fill", "#5C6460"}},
               series.months[static_cast<std::size_t>(m)].label);

    // Hover zones, last so that they lie on top; each is a keyboard stop whose
    // name reads the month's figures.
    for (int m = 0; m < 12; ++m) {
        const auto& month = series.months[static_cast<std::size_t>(m)];
        std::string label = month.label;
        for (const auto& c : month.byCurrency)
            if (c.amount > 0) label += ", " + moneyText(c.currency, c.amount, locale);
        h.leaf("rect", {{"class", "rev-zone rev-z" + std::to_string(m)}, {"x", num(kLeft + kSlot * m)}, {"y", "16"},
                         {"width", num(kSlot)}, {"height", "256"}, {"fill", "transparent"}, {"tabindex", "0"},
                         {"role", "img"}, {"aria-label", label}}, "");
    }
    h.close("svg");

    // Tooltips: shown by the style sheet while their month's zone is hovered
    // or focused; only months with revenue have one.
    for (int m = 0; m < 12; ++m) {
        const auto& month = series.months[static_cast<std::size_t>(m)];
        if (month.total <= 0) continue;
        h.open("div", {{"class", "rev-tip rev-t" + std::to_string(m)}, {"aria-hidden", "true"}});
        h.leaf("strong", {}, month.label);
        for (std::size_t r = 0; r < month.byCurrency.size(); ++r) {
            const auto& c = month.byCurrency[r];
            if (c.amount <= 0) continue;
            h.open("div", {{"class", "rev-tip-row"}});
            h.leaf("span", {{"class", "rev-swatch rev-c" + std::to_string(r % 6)}}, "");
            h.text(moneyText(c.currency, c.amount, locale));
            h.close("div");
        }
        h.close("div");
    }
    h.close("div");

    // Legend.
    h.open("ul", {{"class", "rev-legend"}});
    for (std::size_t r = 0; r < n; ++r) {
        h.open("li", {});
        h.leaf("span", {{"class", "rev-swatch rev-c" + std::to_string(r % 6)}}, "");
        h.text(series.currencies[r]);
        h.close("li");
    }
    h.close("ul");

    // The same figures as a table for screen readers.
    h.open("table", {{"class", "sr-only"}});
    h.leaf("caption", {}, t.get("revenueChartLabel"));
    h.open("thead", {});
    h.open("tr", {});
    h.leaf("th", {{"scope", "col"}}, t.get("signForecastMonth"));  // "Month"
    for (const auto& c : series.currencies) h.leaf("th", {{"scope", "col"}}, c);
    h.close("tr");
    h.close("thead");
    h.open("tbody", {});
    for (const auto& month : series.months) {
        h.open("tr", {});
        h.leaf("th", {{"scope", "row"}}, month.label);
        for (const auto& c : month.byCurrency) h.leaf("td", {}, moneyText(c.currency, c.amount, locale));
        h.close("tr");
    }
    h.close("tbody");
    h.close("table");
}

// ---- Revenue Analytics -------------------------------------------------------------

void renderPracticeHealth(Html& h, const PracticeHealth& p, bool coachingAvailable, const ui::Texts& t,
                          std::string_view numberLocale, bool coachingRunning, std::string_view coaching) {
    const std::string locale = localeOr(numberLocale);
    h.open("section", {{"class", "practice-health"}, {"aria-labelledby", "practice-health-title"}});
    h.open("h3", {{"class", "serif-heading ph-title"}, {"id", "practice-health-title"}});
    ui::icon(h, Icon::Target, "ph-gold");
    h.text(t.get("practiceHealthTitle"));
    h.close("h3");
    if (p.target > 0) {
        h.open("div", {{"class", "ph-line"}});
        h.leaf("span", {}, t.get("phThisMonth"));
        h.open("span", {{"class", "ph-figure"}});
        h.text(moneyText(p.currency, p.monthRevenue, locale));
        h.leaf("span", {{"class", "ph-muted"}},
               " / " + moneyText(p.currency, p.target, locale) + " (" + i18n::formatDecimal(p.pct, 2, locale) + "%)");
        h.close("span");
        h.close("div");
        const double fill = std::clamp(p.pct, 0.0, 100.0);
        // The fill width is one of 101 classes (no inline styles under the CSP).
        const std::string width = std::to_string(static_cast<int>(std::floor(fill)));
        h.open("div", {{"class", "ph-track"}, {"role", "progressbar"}, {"aria-valuemin", "0"}, {"aria-valuemax", "100"},
                       {"aria-valuenow", num(fill)}});
        h.leaf("div", {{"class", std::string("ph-fill w") + width + (p.pct >= 100 ? " ph-done" : "")}}, "");
        h.close("div");
        if (p.remaining > 0)
            h.leaf("p", {{"class", "ph-note"}},
                   t.fill("phToGoal", {{"amount", moneyText(p.currency, p.remaining, locale)},
                                       {"n", std::to_string(p.sessionsToGoal)}}));
        else
            h.leaf("p", {{"class", "ph-note"}}, t.get("phGoalReached"));
    } else {
        h.leaf("p", {{"class", "ph-hint"}}, t.get("phSetTarget"));
    }
    h.open("div", {{"class", "ph-dormant"}});
    ui::icon(h, Icon::Alert, "ph-red");
    if (p.dormantCount > 0) {
        // The text's own order decides where the two bold figures stand.
        const std::string n = std::to_string(p.dormantCount);
        const std::string amount = moneyText(p.currency, p.dormantAtRisk, locale);
        const std::string text =
            t.fillCounted("phDormant", {{"n", "\x01"}, {"amount", "\x02"}}, {{"n", double(p.dormantCount)}});
        h.open("p", {});
        for (char c : text) {
            if (c == '\x01') h.leaf("strong", {{"class", "ph-ink"}}, n);
            else if (c == '\x02') h.leaf("strong", {{"class", "ph-risk"}}, amount);
            else h.text(std::string_view(&c, 1));
        }
        h.close("p");
    } else {
        h.leaf("p", {}, t.get("phNoDormant"));
    }
    h.close("div");
    if (coachingAvailable && (p.target > 0 || p.dormantCount > 0)) {
        h.open("button", {{"type", "button"},
                          {"class", coachingRunning ? "btn btn-secondary ph-coach htmx-request" : "btn btn-secondary ph-coach"},
                          {"hx-post", "/act/revenue/coach"},
                          {"hx-disabled-elt", "this"},
                          ui::flag("disabled", coachingRunning)});
        h.leaf("span", {{"class", "busy-idle"}}, t.get("coachingBtn"));
        h.leaf("span", {{"class", "busy-text"}}, t.get("interpreting"));
        h.close("button");
        if (!coaching.empty()) h.leaf("div", {{"class", "ai-answer ph-coaching"}}, coaching);
    }
    h.close("section");
}

void renderRevenueDialog(Html& h, const RevenueViewModel& m, const ui::Texts& t) {
    ui::DialogModel dm;
    dm.id = "revenue";
    dm.title = std::string(t.get("revenueModalTitle"));
    dm.enlargeable = true;
    dm.enlarged = m.enlarged;
    dm.widthClass = "dialog-revenue";
    const std::string locale = localeOr(m.numberLocale);
    ui::renderDialog(h, dm, t, [&] {
        h.leaf("p", {{"class", "rev-subtitle"}},
               std::string(t.get("revenueMonthly")) + " · " + std::to_string(m.series.year));
        renderRevenueChart(h, m.series, t, locale);
        if (!m.series.currencies.empty()) {
            h.open("div", {{"class", "rev-totals"}});
            for (std::size_t i = 0; i < m.series.currencies.size(); ++i) {
                h.open("div", {{"class", "rev-total"}});
                h.leaf("div", {{"class", "serif-heading rev-total-figure"}},
                       moneyText(m.series.currencies[i], m.series.annualTotals[i], locale));
                h.leaf("div", {{"class", "rev-total-caption"}}, t.get("annualRevenue"));
                h.close("div");
            }
            h.close("div");
        }
        renderPracticeHealth(h, m.health, m.coachingAvailable, t, locale, m.coachingRunning, m.coaching);
    });
}

// ---- the data explorer ---------------------------------------------------------------

namespace {

struct Column {
    const char* header;   // language-table key
    const char* sortKey;  // "" = not sortable
};

constexpr Column kClientColumns[] = {
    {"nameSurname", "name"},   {"colStatus", "status"},     {"birthDate", "birthDate"},  {"birthTime", ""},
    {"birthPlace", "birthPlace"}, {"colCoords", ""},        {"colTimezone", ""},         {"email", ""},
    {"phone", ""},             {"referral", ""},            {"colSessions", "sessions"}, {"colValue", "value"},
    {"colLastSession", "lastSession"},
};
constexpr Column kSessionColumns[] = {
    {"colDate", "date"}, {"colClient", "client"}, {"colTopic", "topic"},
    {"colFee", "fee"},   {"colNextFocus", ""},    {"colNotes", ""},
};

// Short dates repeat across thousands of rows: format each day once.
class DateCache {
public:
    explicit DateCache(std::string code) : m_code(std::move(code)) {}
    const std::string& operator()(const store::CalendarDate& d) {
        auto [it, fresh] = m_cache.try_emplace(d);
        if (fresh)
            it->second = i18n::formatDate(std::chrono::year_month_day{std::chrono::year(d.year),
                                                                      std::chrono::month(static_cast<unsigned>(d.month)),
                                                                      std::chrono::day(static_cast<unsigned>(d.day))},
                                          i18n::DateFormat::Short, m_code);
        return it->second;
    }

private:
    std::string m_code;
    std::map<store::CalendarDate, std::string> m_cache;
};

std::string_view orDash(std::string_view v) { return v.empty() ? std::string_view("—") : v; }

void headerRow(Html& h, std::span<const Column> columns, const ExplorerViewModel& m, const ui::Texts& t) {
    h.open("thead", {});
    h.open("tr", {});
    for (const auto& c : columns) {
        std::string_view key = c.sortKey;
        if (key.empty()) {
            h.leaf("th", {{"scope", "col"}}, t.get(c.header));
            continue;
        }
        const bool sorted = m.sort.key == key;
        h.open("th", {{"scope", "col"},
                      {"aria-sort", sorted ? (m.sort.ascending ? "ascending" : "descending") : "none"}});
        h.open("button", {{"type", "button"}, {"class", "explorer-sort"}, {"hx-post", "/act/explorer/sort"},
                          {"hx-vals", ui::hxVals("key", key)}});
        h.text(t.get(c.header));
        h.close("button");
        // Beside the button, not inside it: the pressed button keeps the
        // focus, and a morph swap leaves the focused element's content as it
        // was, so an arrow inside it appeared only with a later redraw. Every
        // sortable header carries the (possibly empty) arrow, so only its
        // text changes.
        h.leaf("span", {{"class", "explorer-arrow"}, {"aria-hidden", "true"}},
               sorted ? (m.sort.ascending ? " ▲" : " ▼") : "");
        h.close("th");
    }
    h.close("tr");
    h.close("thead");
}

void openClientButton(Html& h, const std::string& id, std::string_view name) {
    h.leaf("button", {{"type", "button"}, {"class", "explorer-link"}, {"hx-post", "/act/explorer/open-client"},
                      {"hx-vals", ui::hxVals("client", id)}},
           name);
}

void clientRow(Html& h, const ClientRecord& c, const ClientStats& st, DateCache& dates, const ui::Texts& t) {
    h.open("tr", {});
    h.open("td", {});
    openClientButton(h, c.id, c.name);
    h.close("td");
    const bool passive = c.status == "passive";
    h.open("td", {});
    h.leaf("span", {{"class", passive ? "pill pill-passive" : "pill pill-active"}}, t.get(passive ? "passive" : "active"));
    h.close("td");
    h.leaf("td", {{"class", "nowrap"}}, c.birth_date ? std::string_view(dates(*c.birth_date)) : std::string_view("—"));
    h.leaf("td", {{"class", "mono"}}, std::string_view(c.birth_time).substr(0, 5));
    h.leaf("td", {{"class", "cut cut-180"}, {"title", c.birth_place}}, orDash(c.birth_place));
    h.leaf("td", {{"class", "mono nowrap"}},
           c.latitude && c.longitude ? fmt::format("{:.2f}, {:.2f}", *c.latitude, *c.longitude) : std::string("—"));
    h.leaf("td", {}, orDash(c.timezone));
    h.leaf("td", {}, orDash(c.email));
    h.leaf("td", {{"class", "nowrap"}}, orDash(c.phone));
    h.leaf("td", {}, orDash(c.referral_source));
    h.leaf("td", {{"class", "center"}}, std::to_string(st.count));
    h.leaf("td", {{"class", "nowrap"}}, orDash(st.ltvStr));
    h.leaf("td", {{"class", "nowrap"}}, st.last ? std::string_view(dates(*st.last)) : std::string_view("—"));
    h.close("tr");
}

void sessionRow(Html& h, const billing::Session& s, bool clientExists, DateCache& dates) {
    h.open("tr", {});
    h.leaf("td", {{"class", "nowrap"}}, dates(s.session_date));
    h.open("td", {});
    if (clientExists && !s.client_name.empty()) openClientButton(h, s.client_id, s.client_name);
    else h.text(orDash(s.client_name));
    h.close("td");
    h.leaf("td", {{"class", "cut cut-200"}, {"title", s.topic}}, orDash(s.topic));
    h.leaf("td", {{"class", "nowrap"}},
           s.fee == 0 ? std::string("—") : std::string(billing::shownCurrency(s.currency)) + std::to_string(s.fee));
    h.leaf("td", {{"class", "cut cut-200"}, {"title", s.next_session_focus}}, orDash(s.next_session_focus));
    h.leaf("td", {{"class", "cut cut-260 muted"}, {"title", s.notes}}, orDash(s.notes));
    h.close("tr");
}

}  // namespace

void renderExplorerDialog(Html& h, const ExplorerViewModel& m, const ui::Texts& t) {
    ui::DialogModel dm;
    dm.id = "explorer";
    dm.title = std::string(t.get("explorerTitle"));
    dm.enlargeable = true;
    dm.enlarged = m.enlarged;
    dm.widthClass = "dialog-explorer";
    ui::renderDialog(h, dm, t, [&] {
        h.open("div", {{"class", "explorer-bar"}});
        h.open("div", {{"class", "explorer-tabs"}, {"role", "tablist"}});
        auto tab = [&](ExplorerTab which, const char* key, std::size_t count) {
            const bool on = m.tab == which;
            h.open("button", {{"type", "button"}, {"role", "tab"}, {"class", on ? "explorer-tab is-on" : "explorer-tab"},
                              {"aria-selected", on ? "true" : "false"}, {"hx-post", "/act/explorer/tab"},
                              {"hx-vals", ui::hxVals("tab", tabKey(which))}});
            h.text(t.get(key));
            h.leaf("span", {{"class", "explorer-count"}}, std::to_string(count));
            h.close("button");
        };
        tab(ExplorerTab::Clients, "explorerTabClients", m.clientCount);
        tab(ExplorerTab::Sessions, "explorerTabSessions", m.sessionCount);
        h.close("div");
        h.open("div", {{"class", "explorer-tools"}});
        h.open("label", {{"class", "explorer-search"}});
        ui::icon(h, Icon::Search);
        h.empty("input", {{"type", "search"}, {"name", "search"}, {"id", "explorer-search"}, {"value", m.search},
                          {"placeholder", t.get("searchClient")}, {"aria-label", t.get("searchClient")},
                          {"autocomplete", "off"}, {"hx-post", "/act/explorer/search"},
                          {"hx-trigger", "input changed delay:200ms, search"}});
        h.close("label");
        h.open("button", {{"type", "button"}, {"class", "btn btn-secondary btn-small"}, {"id", "explorer-copy"},
                          {"data-copy-action", "/act/explorer/csv-text"},
                          {"data-copied", t.get("explorerCopied")}});
        h.text(t.get("explorerCopyCsv"));
        h.close("button");
        h.open("button", {{"type", "button"}, {"class", "btn btn-secondary btn-small"}, {"id", "explorer-download"},
                          {"hx-post", "/act/explorer/download"}});
        ui::icon(h, Icon::Download);
        h.text(t.get("explorerDownloadCsv"));
        h.close("button");
        h.close("div");
        h.close("div");

        DateCache dates(t.code());
        const std::size_t shown = std::min(m.shown, m.rows.size());
        h.open("div", {{"class", "explorer-scroll"}});
        h.open("table", {{"class", "explorer-table"}, {"id", "explorer-table"}});
        if (m.tab == ExplorerTab::Sessions) {
            headerRow(h, kSessionColumns, m, t);
            h.open("tbody", {});
            for (std::size_t i = 0; i < shown; ++i) {
                const auto& s = m.sessions[m.rows[i]];
                sessionRow(h, s, m.clientExists && m.clientExists(s.client_id), dates);
            }
        } else {
            headerRow(h, kClientColumns, m, t);
            h.open("tbody", {});
            for (std::size_t i = 0; i < shown; ++i)
                clientRow(h, m.clients[m.rows[i]], *m.index->statsOf(m.rows[i]), dates, t);
        }
        h.close("tbody");
        h.close("table");
        if (shown < m.rows.size()) {
            // The next rows load when this marker scrolls into view; its id
            // names the row count so a morph never reuses it for the next one.
            const std::string count = std::to_string(shown);
            h.open("div", {{"id", "explorer-more-" + count}, {"class", "list-more"},
                           {"hx-post", "/act/explorer/more"}, {"hx-trigger", "intersect once"},
                           {"hx-vals", ui::hxVals("shown", count)}, {"aria-hidden", "true"}});
            h.leaf("span", {{"class", "spinner"}}, "");
            h.close("div");
        }
        h.close("div");
    });
}

}  // namespace sl::practice
