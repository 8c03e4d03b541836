// The dashboard's outreach panel, its privacy box and the sidebar's privacy
// badge. Views only: the groups come from opportunityGroups(), the counters
// from the workspace figures.
#include "ai/assistant.hpp"
#include "clients/clients_feature.hpp"
#include "i18n/number_format.hpp"
#include "outreach/countdown.hpp"
#include "outreach/outreach_ai.hpp"
#include "outreach/outreach_feature.hpp"
#include "ui/hx_vals.hpp"
#include "ui/inline_texts.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace sl::outreach {

using ui::Html;
using ui::hxVals;
using workspace::WorkspaceState;

namespace {

std::string_view tierClass(Tier t) {
    switch (t) {
        case Tier::High: return "op-dot tier-high";
        case Tier::Med: return "op-dot tier-med";
        case Tier::Low: return "op-dot tier-low";
    }
    return "op-dot tier-low";
}

// "Value ~ $1,234": the display currency and the value rounded to a whole
// number with the computer's digit grouping.
std::string valueText(const OpportunityGroup& g, const ui::Texts& t) {
    return std::string(t.get("valueLabel")) + " " + g.currency + i18n::formatInteger(std::llround(g.ltv));
}

void iconButton(Html& h, std::string_view cls, std::string_view label, std::string_view title, std::string_view action,
                const std::string& vals) {
    h.leaf("button", {{"type", "button"}, {"class", cls}, {"title", title}, {"aria-label", title},
                      {"hx-post", action}, {"hx-vals", vals}},
           label);
}

void renderRow(Html& h, const Opportunity& o, bool past, const ui::Texts& t) {
    const bool dim = past || o.contacted();
    auto li = h.scoped("li", {{"class", dim ? "op-row is-dim" : "op-row"}});
    {
        auto line = h.scoped("div", {{"class", "op-line"}});
        h.leaf("span", {{"class", tierClass(o.tier)}, {"title", tierName(o.tier)}, {"role", "img"},
                        {"aria-label", tierName(o.tier)}},
               "");
        if (o.isSolarReturn()) h.leaf("span", {{"class", "op-cake"}, {"aria-hidden", "true"}}, "\U0001F382");
        h.leaf("span", {{"class", "op-title"}}, o.title);
        if (o.kind == OpportunityKind::Dormant) h.leaf("span", {{"class", "badge badge-reengage"}}, t.get("reengageBadge"));
        if (o.kind == OpportunityKind::Followup) h.leaf("span", {{"class", "badge badge-followup"}}, t.get("followupBadge"));
        if (o.contacted()) h.leaf("span", {{"class", "badge badge-contacted"}}, t.get("contactedBadge"));
        if (o.kind == OpportunityKind::Transit && o.client && !offeredForOutreach(o.client))
            h.leaf("span", {{"class", "badge badge-passive"}}, t.get("passive"));
    }
    {
        auto sub = h.scoped("p", {{"class", "op-sub"}});
        if (o.kind == OpportunityKind::Transit && o.targetDate) {
            // A Solar Return row names the client's birthday (the exact
            // return's UTC date can be the day before or after it).
            const bool birthday = o.isSolarReturn() && o.birthday;
            h.text(birthday ? t.get("birthdayDateLabel") : t.get("exactDateLabel"));
            h.text(" ");
            h.text(longDate(birthday ? *o.birthday : *o.targetDate, t));
            h.text(" \u00B7 ");
            h.leaf("span", {{"class", "op-countdown"}}, countdownText(o.daysRef, *o.targetDate, t));
            if (o.profection) {
                h.text(" ");
                h.leaf("span", {{"class", "op-profection"}, {"title", t.get("profectionTitle")}},
                       "\u00B7 house " + std::to_string(o.profection->house) + " " + signGlyph(o.profection->sign) +
                           " \u00B7 Lord of the Year " + planetGlyph(o.profection->lord));
            }
        } else if (o.kind == OpportunityKind::Dormant) {
            h.text(t.fill("dormantSub", {{"n", std::to_string(o.daysRef)}}));
        } else {
            h.text(t.fill("followupSub", {{"n", std::to_string(o.daysRef)}}));
        }
    }
    auto actions = h.scoped("div", {{"class", "op-actions"}});
    const OutreachClient* c = o.client;
    // A passive client's transit alert is listed but not offered for outreach.
    const bool reach = o.kind != OpportunityKind::Transit || offeredForOutreach(c);
    if (reach && c && !c->email.empty())
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline btn-small op-reach"},
                          {"title", t.get("reachOutTitle")}, {"hx-post", "/act/outreach/compose"},
                          {"hx-vals", hxVals({{"client", c->id}, {"key", o.key}})}},
               t.get("reachOut"));
    if (reach && c && !workspace::whatsAppDigits(c->phone).empty())
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline btn-small op-whatsapp"},
                          {"hx-post", "/act/outreach/whatsapp"}, {"hx-vals", hxVals({{"key", o.key}})}},
               "WhatsApp");
    if (c) {
        const std::string date = o.targetDate ? o.targetDate->iso() : std::string();
        const std::string vals = o.kind == OpportunityKind::Transit
                                     ? hxVals({{"kind", "transit"}, {"client", c->id}, {"date", date}})
                                     : hxVals({{"kind", "natal"}, {"client", c->id}});
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline btn-small"}, {"title", t.get("chartTitle")},
                          {"hx-post", "/act/chart/open"}, {"hx-vals", vals}},
               t.get("chartShort"));
    }
    {
        const bool running = ai::inFlight().running(talkingPointsInFlight(o.key));
        auto b = h.scoped("button", {{"type", "button"},
                                     {"class", running ? "btn btn-outline btn-small op-talking htmx-request"
                                                       : "btn btn-outline btn-small op-talking"},
                                     {"hx-post", "/act/outreach/talking-points"}, {"hx-vals", hxVals({{"key", o.key}})},
                                     {"hx-disabled-elt", "this"}, ui::flag("disabled", running)});
        h.leaf("span", {{"class", "busy-idle"}}, t.get("talkingPointsBtn"));
        h.leaf("span", {{"class", "busy-text"}}, t.get("interpreting"));
    }
    if (c)
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline btn-small"}, {"hx-post", "/act/client/open"},
                          {"hx-vals", hxVals({{"id", c->id}})}},
               t.get("cardOpen"));
    else  // the client is not loaded: nothing to open
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline btn-small"}, ui::flag("disabled")},
               t.get("cardOpen"));
    if (o.kind == OpportunityKind::Transit) {
        const std::string vals = hxVals({{"id", o.alertId}});
        if (!o.contacted())
            iconButton(h, "btn-icon op-contacted", "\u2713", t.get("markContactedTitle"), "/act/outreach/contacted", vals);
        iconButton(h, "btn-icon op-snooze", "\u23F0", t.get("snoozeTitle"), "/act/outreach/snooze", vals);
        iconButton(h, "btn-icon op-dismiss", "\u2715", t.get("dismiss"), "/act/outreach/dismiss", vals);
    } else {
        iconButton(h, "btn-icon op-dismiss", "\u2715", t.get("dismiss"), "/act/outreach/dismiss-op",
                   hxVals({{"key", o.key}}));
    }
}

void renderGroup(Html& h, const OpportunityGroup& g, const WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<OutreachState>();
    auto li = h.scoped("li", {{"class", "op-group"}});
    {
        auto head = h.scoped("div", {{"class", "op-group-head"}});
        const std::string_view dot = g.ups.empty() ? "op-dot tier-none" : tierClass(g.ups.front().tier);
        h.leaf("span", {{"class", dot}, {"aria-hidden", "true"}}, "");
        std::string name = g.client ? g.client->name : std::string();
        if (name.empty() && !g.ups.empty()) name = g.ups.front().title;
        if (g.client)
            h.leaf("button", {{"type", "button"}, {"class", "link-button op-client"}, {"hx-post", "/act/client/open"},
                              {"hx-vals", hxVals({{"id", g.clientId}})}},
                   g.client->name);
        else
            h.leaf("span", {{"class", "op-client"}}, name);
        if (g.ltv > 0) h.leaf("span", {{"class", "op-value"}}, valueText(g, t));
    }
    if (!g.ups.empty()) {
        auto ul = h.scoped("ul", {{"class", "op-rows"}});
        for (const auto& o : g.ups) renderRow(h, o, false, t);
    }
    if (!g.pasts.empty()) {
        const bool open = st.pastOpen.contains(g.clientId);
        const std::string label = std::string(open ? "\u25BE " : "\u25B8 ") + std::string(t.get("pastEventsLabel")) +
                                  " (" + std::to_string(g.pasts.size()) + ")";
        h.leaf("button", {{"type", "button"}, {"class", "link-button op-past-toggle"},
                          {"aria-expanded", open ? "true" : "false"}, {"hx-post", "/act/outreach/past"},
                          {"hx-vals", hxVals({{"client", g.clientId}})}},
               label);
        if (open) {
            auto ul = h.scoped("ul", {{"class", "op-rows op-past"}});
            for (const auto& o : g.pasts) renderRow(h, o, true, t);
        }
    }
}

// The alerts due within a week and not yet contacted whose notification the
// page has not yet taken during this run, for the page's notification script;
// the script reports the tags it takes (outreach/notified), so a reload or a
// second window shows nothing again. Nothing is drawn once all are taken.
void renderNotifications(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<OutreachState>();
    const std::int64_t now = s.clock.nowUtcMs();
    const std::string today = s.clock.utcToday().iso();
    std::vector<std::pair<std::string, std::string>> due;  // tag, body
    for (const auto& a : st.alerts) {
        if (a.status == "contacted") continue;
        if (auto p = st.pending.find(a.id); p != st.pending.end()) continue;
        const int d = daysUntil(a.targetDate, now);
        if (d < 0 || d > 7) continue;
        const auto client = std::find_if(st.clients.begin(), st.clients.end(),
                                         [&](const OutreachClient& c) { return c.id == a.clientId; });
        if (client != st.clients.end() && !offeredForOutreach(&*client)) continue;
        std::string tag = a.id + "-" + today;
        if (st.notified.contains(tag)) continue;
        due.emplace_back(std::move(tag), a.clientName + " \u00B7 " + a.transitName);
    }
    if (due.empty()) return;
    const std::string title = "Starledger \u2014 " + std::string(composerLabel(t, ComposerLabel::NotificationTitle));
    auto box = h.scoped("div", {{"id", "outreach-notify"}, {"hidden", "hidden"}, {"data-title", title}});
    for (const auto& [tag, body] : due) h.leaf("i", {{"data-tag", tag}, {"data-body", body}}, "");
}

}  // namespace

void renderOutreachPanel(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<OutreachState>();
    const auto& figures = s.slice<workspace::WorkspaceData>().figures;
    const auto& groups = opportunityGroups(s);
    auto section = h.scoped("section", {{"class", "notebook-card outreach-panel"}, {"id", "outreach-panel"},
                                         {"aria-labelledby", "outreach-title"}});
    {
        auto head = h.scoped("header", {{"class", "panel-head op-head"}});
        h.leaf("span", {{"class", "op-sparkle"}, {"aria-hidden", "true"}}, "\u2728");
        h.leaf("h2", {{"class", "serif-heading panel-title"}, {"id", "outreach-title"}}, t.get("upcomingTransits"));
        h.leaf("button", {{"type", "button"}, {"class", "btn-icon op-info"}, {"title", "Information"},
                          {"aria-label", "Information"}, {"aria-expanded", st.infoOpen ? "true" : "false"},
                          {"hx-post", "/act/outreach/info"}},
               "\u24D8");
        if (figures.contacted > 0)
            h.leaf("span", {{"class", "op-booked"}, {"title", t.get("bookedTitle")}},
                   fmt::format("\u2713 {}/{} {}", figures.booked, figures.contacted, t.get("bookedLabel")));
        h.leaf("span", {{"class", "pill op-chip"}}, t.get("proactiveOpportunities"));
    }
    if (st.infoOpen) {
        auto info = h.scoped("div", {{"class", "op-info-box"}});
        h.leaf("strong", {}, t.get("astronomicalTitle"));
        h.leaf("p", {}, t.get("transitExplanation"));
    }
    if (groups.empty()) {
        h.leaf("p", {{"class", "op-empty"}}, t.get("noTransitAlerts"));
    } else {
        auto ul = h.scoped("ul", {{"class", "op-groups"}, {"id", "op-groups"}});
        const std::size_t shown = std::min(groups.size(), st.groupsShown);
        for (std::size_t i = 0; i < shown; ++i) renderGroup(h, groups[i], s, t);
        if (shown < groups.size())
            h.leaf("li", {{"class", "op-more"}, {"hx-post", "/act/outreach/more"}, {"hx-trigger", "intersect once"},
                          {"hx-swap", "none"}},
                   "");
    }
    renderNotifications(h, s, t);
    // Asks every few seconds whether the store published a newer alert list
    // (a refresh runs behind every change); answers only when it did.
    h.leaf("div", {{"id", "outreach-poll"}, {"hx-post", "/act/outreach/poll"}, {"hx-trigger", "every 2s"},
                   {"hx-swap", "none"}, {"hx-vals", hxVals({{"v", std::to_string(st.alertsVersion)}})}},
           "");
}

void renderPrivacyBox(Html& h, const WorkspaceState&, const ui::Texts& t) {
    auto box = h.scoped("section", {{"class", "notebook-card privacy-box"}, {"id", "privacy-box"}});
    h.leaf("h2", {{"class", "serif-heading panel-title"}}, t.get("privacyAssurance"));
    h.leaf("p", {}, t.get("privacyText"));  // the asterisks stay as written
}

void renderPrivacyBadge(Html& h, const WorkspaceState&, const ui::Texts& t) {
    h.leaf("button", {{"type", "button"}, {"class", "pill pill-local privacy-badge"}, {"title", t.get("privacyTitle")},
                      {"hx-post", "/act/privacy/open"}},
           "\U0001F512 " + std::string(t.get("privacyBadge")));
}

}  // namespace sl::outreach
