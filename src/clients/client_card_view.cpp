// The client card: header, birth row, contacts, tags, the action row with
// the Charts menu, and the two-column body (packages and sessions on the
// left, the session form and "Return to Dashboard" on the right).
#include "ui/icons.hpp"
#include "ui/hx_vals.hpp"
#include "clients/client_icons.hpp"
#include "clients/clients_feature.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <vector>

namespace sl::workspace {

using ui::flag;
using ui::Html;
using ui::Icon;

namespace {


void chartsMenu(Html& h, const Client& c, const CardMenus& menus, const ui::Texts& t) {
    const std::string& id = c.id;
    h.open("div", {{"class", "charts-menu"}});
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline"}, {"id", "charts-menu-button"},
                      {"aria-haspopup", "menu"}, {"aria-expanded", menus.chartsOpen ? "true" : "false"},
                      {"hx-post", "/act/card/charts"}});
    clientIcon(h, ClientIcon::Orbit);
    h.text(t.get("chartsMenu"));
    ui::icon(h, Icon::ChevronDown, menus.chartsOpen ? "chevron is-open" : "chevron");
    h.close("button");
    if (menus.chartsOpen) {
        // Marks the menu as a popup: a click anywhere outside closes it and
        // still reaches what was clicked (web/app.js sends sl-dismiss).
        h.leaf("div", {{"class", "click-away"}, {"hx-post", "/act/card/charts"}, {"hx-trigger", "sl-dismiss"},
                       {"hx-vals", ui::hxVals("close", "1")}},
               "");
        h.open("div", {{"class", "menu-panel"}, {"role", "menu"}, {"aria-labelledby", "charts-menu-button"},
                       {"data-popup-panel", ""}});
        for (const auto& e : chartMenuEntries()) {
            h.open("button", {{"type", "button"}, {"class", "menu-item"}, {"role", "menuitem"},
                              {"title", t.get(e.tooltipKey)}, {"hx-post", "/act/card/chart"},
                              {"hx-vals", ui::hxVals({{"id", id}, {"run", e.runs}})}});
            clientIcon(h, e.runs == "natal" ? ClientIcon::Star
                          : e.runs == "relocation" ? ClientIcon::Route
                          : e.runs == "lunar-return" ? ClientIcon::Moon
                          : e.runs.starts_with("partner") ? ClientIcon::Orbit
                                                          : ClientIcon::Sun);
            h.leaf("span", {}, t.get(e.labelKey));
            h.close("button");
        }
        h.close("div");
    }
    h.close("div");
}

}  // namespace

bool renderClientCard(Html& h, const WorkspaceState& s, const ui::Texts& t, const Screen& screen) {
    const auto& card = s.slice<SelectedClient>();
    if (!card.client) return false;
    const Client c = clientFromRow(*card.client);
    const std::string& id = c.id;
    const bool active = c.active();
    const auto& menus = s.slice<CardMenus>();

    h.open("article", {{"class", "client-card"}, {"id", "client-card"}, {"data-client", id}});
    h.open("header", {{"class", "notebook-card card-head"}});
    h.open("div", {{"class", "card-title-row"}});
    h.leaf("h1", {{"class", "serif-heading card-name"}}, c.name);
    h.leaf("span", {{"class", active ? "card-status is-active" : "card-status is-passive"}},
           t.get(active ? "activeDanisan" : "passiveDanisan"));
    h.close("div");

    const std::string birthLong = longDate(c, t);
    h.open("div", {{"class", "card-birth-row"}});
    h.open("span", {{"class", "card-fact"}});
    ui::icon(h, Icon::Calendar);
    h.leaf("span", {{"class", "fact-label"}}, t.get("birthDateLabel"));
    h.leaf("span", {{"class", "fact-value"}}, birthLong);
    h.close("span");
    h.open("span", {{"class", "card-fact"}});
    clientIcon(h, ClientIcon::Sun);
    h.leaf("span", {{"class", "fact-label"}}, t.get("birthTimeLabel"));
    h.leaf("span", {{"class", "fact-value"}}, c.birthTime);
    h.close("span");
    h.open("span", {{"class", "card-fact card-place"}});
    ui::icon(h, Icon::MapPin);
    h.leaf("span", {{"class", "fact-label"}}, t.get("birthPlaceLabel"));
    h.leaf("span", {{"class", "fact-value ellipsis"}, {"title", c.birthPlace}}, c.birthPlace);
    h.close("span");
    h.close("div");
    screen.drawSlot(h, Slot::CardBirthNote, s);

    const std::string &email = c.email, &phone = c.phone, &referral = c.referralSource;
    if (!email.empty() || !phone.empty() || !referral.empty()) {
        h.open("div", {{"class", "card-contact-row"}});
        if (!email.empty()) {
            h.open("span", {{"class", "card-fact"}});
            ui::icon(h, Icon::Mail);
            h.leaf("span", {{"class", "fact-value"}}, email);
            h.close("span");
        }
        if (!phone.empty()) {
            h.open("span", {{"class", "card-fact"}});
            clientIcon(h, ClientIcon::Message);
            h.leaf("span", {{"class", "fact-value"}}, phone);
            h.close("span");
        }
        if (!referral.empty())
            h.leaf("span", {{"class", "card-fact card-referral"}}, std::string(t.get("referral")) + ": " + referral);
        h.close("div");
    }

    if (!c.tags.empty()) {
        h.open("div", {{"class", "card-tags"}});
        for (const auto& tag : c.tags)
            h.leaf("button", {{"type", "button"}, {"class", "tag-chip card-tag"}, {"title", t.get("filterByTagTitle")},
                              {"hx-post", "/act/list/tag"}, {"hx-vals", ui::hxVals({{"tag", tag}})}},
                   tag);
        h.close("div");
    }

    h.open("div", {{"class", "card-actions"}});
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline copy-birth"},
                      {"data-copy-text", birthDataLine(c, birthLong)},
                      {"data-copied", "\u2713 " + std::string(t.get("copied"))}});
    h.text(t.get("copyData"));
    h.close("button");
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline"}, {"title", t.get("editClientTitle")},
                      {"hx-post", "/act/client-form/edit"}, {"hx-vals", ui::hxVals({{"id", id}})}});
    clientIcon(h, ClientIcon::Edit);
    h.text(t.get("editClient"));
    h.close("button");
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline"}, {"title", t.get("journeyTitle")},
                      {"hx-post", "/act/client/journey"}, {"hx-vals", ui::hxVals({{"id", id}})}});
    clientIcon(h, ClientIcon::Route);
    h.text(t.get("journeyBtn"));
    h.close("button");
    chartsMenu(h, c, menus, t);
    if (!email.empty()) {
        h.open("button", {{"type", "button"}, {"class", "btn btn-gold"}, {"hx-post", "/act/client/reengage"},
                          {"hx-vals", ui::hxVals({{"id", id}})}});
        ui::icon(h, Icon::Mail);
        h.text(t.get("reengageEmail"));
        h.close("button");
    }
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline"}, {"id", "change-status"},
                      {"title", "Change Active/Passive Status"}, {"hx-post", "/act/client/status"},
                      {"hx-vals", ui::hxVals({{"id", id}})}});
    clientIcon(h, ClientIcon::Refresh);
    h.text(t.get("changeStatus"));
    h.close("button");
    h.open("button", {{"type", "button"}, {"class", "btn btn-icon btn-danger"}, {"id", "delete-client"},
                      {"title", t.get("deleteCard")}, {"aria-label", t.get("deleteCard")}, {"hx-post", "/act/client/delete"},
                      {"hx-vals", ui::hxVals({{"id", id}})},
                      {"hx-confirm", c.name + " " + std::string(t.get("confirmDeleteClient"))}});
    ui::icon(h, Icon::Trash);
    h.close("button");
    h.close("div");
    h.close("header");

    h.open("div", {{"class", "card-body"}});
    h.open("div", {{"class", "card-left"}, {"data-scroll-area", ""}});
    screen.drawSlot(h, Slot::CardPackages, s);
    h.leaf("h2", {{"class", "serif-heading section-title"}}, t.get("sessionNotesHistory"));
    if (screen.drawSlot(h, Slot::CardSessions, s)) {
        // The session journal draws the timeline and its own empty state.
    } else if (card.sessions.empty()) {
        h.open("div", {{"class", "notebook-card empty-sessions"}});
        h.leaf("p", {{"class", "empty-title"}}, t.get("noSessionYet"));
        h.leaf("p", {{"class", "empty-text"}}, t.get("noSessionText"));
        h.close("div");
    } else {
        h.open("ol", {{"class", "session-timeline"}, {"id", "session-timeline"}});
        for (const auto& row : card.sessions) {
            h.open("li", {{"class", "notebook-card session-item"}});
            h.leaf("span", {{"class", "session-date"}}, shortDate(row, "session_date", t));
            h.leaf("strong", {{"class", "session-topic"}}, row.text("topic"));
            h.leaf("p", {{"class", "session-notes"}}, row.text("notes"));
            h.close("li");
        }
        h.close("ol");
    }
    h.close("div");
    h.open("aside", {{"class", "card-right"}});
    h.leaf("h2", {{"class", "serif-heading section-title"}}, t.get("addNewSession"));
    screen.drawSlot(h, Slot::CardSessionForm, s);
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline btn-block return-dashboard"},
                      {"hx-post", "/act/client/back"}});
    clientIcon(h, ClientIcon::ArrowLeft, "gold-icon");
    h.text(t.get("returnToDashboard"));
    h.close("button");
    h.close("aside");
    h.close("div");
    h.close("article");
    return true;
}

}  // namespace sl::workspace
