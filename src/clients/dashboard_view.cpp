// The dashboard's own panels: the three figure cards, the referrals and sign
// horoscope buttons, and "Upcoming Birthdays".
#include "i18n/date_format.hpp"
#include "ui/hx_vals.hpp"
#include "ui/icons.hpp"
#include "clients/client_icons.hpp"
#include "clients/clients_feature.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

namespace sl::workspace {

using ui::Html;
using ui::Icon;

namespace {


// Zodiac glyphs, Aries first, as text symbols (U+FE0E).
constexpr std::array<std::string_view, 12> kSignGlyphs{
    "\u2648\uFE0E", "\u2649\uFE0E", "\u264A\uFE0E", "\u264B\uFE0E", "\u264C\uFE0E", "\u264D\uFE0E",
    "\u264E\uFE0E", "\u264F\uFE0E", "\u2650\uFE0E", "\u2651\uFE0E", "\u2652\uFE0E", "\u2653\uFE0E"};

std::string_view planetGlyph(std::string_view planet) {
    if (planet == "Sun") return "\u2609\uFE0E";
    if (planet == "Moon") return "\u263D\uFE0E";
    if (planet == "Mercury") return "\u263F\uFE0E";
    if (planet == "Venus") return "\u2640\uFE0E";
    if (planet == "Mars") return "\u2642\uFE0E";
    if (planet == "Jupiter") return "\u2643\uFE0E";
    if (planet == "Saturn") return "\u2644\uFE0E";
    return planet;
}

void figureCard(Html& h, std::string_view cls, std::string_view caption, std::string_view figure,
                std::string_view line, std::string_view action, std::initializer_list<ui::HxVal> v,
                std::string_view apart = {}) {
    h.open("button", {{"type", "button"}, {"class", std::string("notebook-card figure-card ") + std::string(cls)},
                      {"hx-post", action}, {"hx-vals", ui::hxVals(v)}});
    h.leaf("span", {{"class", "figure-caption"}}, caption);
    h.leaf("span", {{"class", "figure-value serif-heading"}}, figure);
    if (!apart.empty()) h.leaf("span", {{"class", "figure-apart"}}, apart);
    h.leaf("span", {{"class", "figure-line"}}, std::string(line) + " \u2192");
    h.close("button");
}

}  // namespace

void renderDashboardFigures(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& f = s.slice<WorkspaceData>().figures;
    h.open("div", {{"class", "figure-cards"}});
    figureCard(h, "", t.get("registeredClients"), std::to_string(f.totalClients), t.get("totalPortfolio"),
               "/act/explorer/open", {{"tab", "clients"}});
    figureCard(h, "", t.get("sessionsDone"), std::to_string(f.totalSessions), t.get("totalSessionsJournal"),
               "/act/explorer/open", {{"tab", "sessions"}});
    figureCard(h, "figure-revenue", t.get("annualRevenue"), f.annualRevenue, t.get("revenueFromSessions"),
               "/act/revenue/open", {},
               f.bookedAhead.empty() ? std::string() : t.fill("revenueBooked", {{"amount", f.bookedAhead}}));
    h.close("div");
    h.leaf("button", {{"type", "button"}, {"class", "notebook-card wide-link"}, {"hx-post", "/act/referrals/open"}},
           std::string(t.get("referralsBtn")) + " \u2192");
    h.leaf("button", {{"type", "button"}, {"class", "notebook-card wide-link"}, {"hx-post", "/act/forecast/open"}},
           std::string(t.get("signForecastBtn")) + " \u2192");
}

void renderBirthdayPanel(Html& h, const WorkspaceState& s, const ui::Texts& t,
                         const std::vector<UpcomingBirthday>& birthdays) {
    if (birthdays.empty()) return;
    h.open("section", {{"class", "notebook-card birthday-panel"}, {"id", "birthdays"}});
    h.open("header", {{"class", "panel-head"}});
    clientIcon(h, ClientIcon::Cake, "panel-icon");
    h.leaf("h2", {{"class", "serif-heading panel-title"}}, t.get("birthdaysTitle"));
    h.leaf("span", {{"class", "count-pill"}}, std::to_string(birthdays.size()));
    h.close("header");
    h.open("ul", {{"class", "birthday-list"}});
    const std::size_t shown = s.slice<BirthdayPanelState>().all ? birthdays.size()
                                                                 : std::min(birthdays.size(), kBirthdayPage);
    for (std::size_t i = 0; i < shown; ++i) {
        const UpcomingBirthday& b = birthdays[i];
        const BirthdayPill pill = birthdayPill(b.daysUntil);
        std::string pillText = pill.kind == BirthdayPillKind::Today
                                   ? std::string(t.get("apptToday"))
                                   : t.fill("birthdayInDays", {{"n", std::to_string(b.daysUntil)}});
        const char* pillClass = pill.kind == BirthdayPillKind::Today  ? "day-pill is-today"
                                : pill.kind == BirthdayPillKind::Soon ? "day-pill is-soon"
                                                                      : "day-pill is-later";
        h.open("li", {{"class", "birthday-item"}});
        h.leaf("span", {{"class", pillClass}, {"data-colour", pill.colour}}, pillText);
        h.open("div", {{"class", "birthday-main"}});
        h.leaf("button", {{"type", "button"}, {"class", "link-button birthday-name"}, {"hx-post", "/act/client/open"},
                          {"hx-vals", ui::hxVals({{"id", b.clientId}})}},
               b.name);
        std::string line = i18n::formatDateOfUtcMillis(b.nextBirthdayMs, i18n::DateFormat::DayMonth, t.code());
        line += " \u00B7 ";
        line += t.fill("birthdayTurns", {{"age", std::to_string(b.turningAge)}});
        line += " \u00B7 ";
        line += t.get("profectionHouse");
        line += " ";
        line += std::to_string(b.profectionHouse);
        if (b.profection && b.profection->sign >= 0 && b.profection->sign < 12) {
            line += " ";
            line += kSignGlyphs[static_cast<std::size_t>(b.profection->sign)];
            line += " \u00B7 ";
            line += t.get("profectionLord");
            line += " ";
            line += planetGlyph(b.profection->lord);
        }
        h.leaf("p", {{"class", "birthday-line"}}, line);
        h.close("div");
        h.open("div", {{"class", "birthday-actions"}});
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline btn-small"}, {"hx-post", "/act/client/reach-out"},
                          {"hx-vals", ui::hxVals({{"id", b.clientId}, {"date", b.nextBirthdayIso}})}},
               t.get("reachOut"));
        const Client* client = findClientRecord(s, b.clientId);
        if (client && !whatsAppDigits(client->phone).empty()) {
            h.open("button", {{"type", "button"}, {"class", "btn-icon whatsapp"}, {"title", "WhatsApp"},
                              {"aria-label", "WhatsApp"}, {"hx-post", "/act/client/whatsapp"},
                              {"hx-vals", ui::hxVals({{"id", b.clientId}})}});
            rowIcon(h, RowIcon::Message);
            h.close("button");
        }
        h.close("div");
        h.close("li");
    }
    if (shown < birthdays.size()) {
        // The rest on request: a button, not a trigger on scrolling, so the
        // dashboard never grows while the sidebar list is being scrolled.
        h.open("li", {{"class", "birthday-more"}});
        h.leaf("button", {{"type", "button"}, {"class", "btn-link"}, {"hx-post", "/act/birthdays/more"}},
               t.fill("birthdaysShowMore", {{"n", std::to_string(birthdays.size() - shown)}}));
        h.close("li");
    }
    h.close("ul");
    h.close("section");
}

}  // namespace sl::workspace
