// Routes of the outreach features, the reload hook that keeps their records
// current, the opportunity model memo and the wiring into the screen.
#include "clients/client.hpp"
#include "clients/clients_feature.hpp"
#include "engine/chart.hpp"
#include "engine/time.hpp"
#include "outreach/alert_states.hpp"
#include "outreach/outreach_feature.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>

namespace sl::outreach {

using workspace::ActionContext;
using workspace::BadRequest;
using workspace::Region;
using workspace::ReloadScope;
using workspace::WorkspaceState;

namespace {

struct Feature {
    OutreachWiring wiring;
};

// Reads the published alert list when the store has a newer one. Returns
// true when it changed what the panel shows.
bool takePublishedAlerts(store::Database& db, OutreachState& st) {
    const std::uint64_t version = db.alertsVersion();
    if (version == st.alertsVersion && !st.alerts.empty()) return false;
    if (version == st.alertsVersion && st.alertsVersion != 0) return false;
    st.alerts = alertsFromRows(db.transitAlerts());
    st.alertsVersion = version;
    // A change stays shown as the statement left it until a list published
    // after it agrees, and at the latest two publications on (the refresh
    // that was running when it was made, and the one run after it).
    for (auto it = st.pending.begin(); it != st.pending.end();) {
        const auto& p = it->second;
        const OutreachAlert* listed = nullptr;
        for (const auto& a : st.alerts)
            if (a.id == it->first) listed = &a;
        const bool agrees = p.kind == PendingAlertChange::Kind::Hidden
                                ? listed == nullptr
                                : (listed == nullptr || listed->status == "contacted");
        if (version >= p.versionAtChange + 2 || (version > p.versionAtChange && agrees)) it = st.pending.erase(it);
        else ++it;
    }
    ++st.generation;
    return true;
}

void reloadRecords(store::Database* db, WorkspaceState& s) {
    auto& st = s.slice<OutreachState>();
    const auto& data = s.slice<workspace::WorkspaceData>();
    // The clients feature's typed records (built once per reload), copied
    // again unless the reload kept the client list.
    const auto& directory = workspace::clientDirectory(s);
    if (data.clientsChanged || st.clients.size() != directory.size()) {
        st.clients.clear();
        st.clients.reserve(directory.size());
        for (const workspace::Client& c : directory) {
            OutreachClient o;
            o.id = c.id;
            o.name = c.name;
            o.status = c.status;
            o.email = c.email;
            o.phone = c.phone;
            o.referralSource = c.referralSource;
            o.birthDate = c.birthDate ? c.birthDate->iso() : c.birthDateText;
            o.birthTime = c.birthTime;
            o.timezone = c.timezone;
            o.latitude = c.latitude;
            o.longitude = c.longitude;
            st.clients.push_back(std::move(o));
        }
    }
    st.packages = packagesFromRows(data.packages);
    // The typed sessions follow what the reload did to the list (kept,
    // some rows taken out or put in), or are made again from every row.
    if (!workspace::followSessions(st.sessions, data.sessions, data.sessionsChange, sessionFromRow))
        st.sessions = sessionsFromRows(data.sessions);
    st.facts.reset();
    if (db) takePublishedAlerts(*db, st);
    ++st.generation;
}

const OutreachClient* loadedClient(const OutreachState& st, std::string_view id) {
    for (const auto& c : st.clients)
        if (c.id == id) return &c;
    return nullptr;
}

std::string alertIdOf(ActionContext& cx) {
    std::string id = cx.form.get("id");
    if (!isUuid(id)) throw BadRequest("not an alert id");
    return id;
}

// After a status statement the panel shows the change at once and the
// store's worker refreshes the alerts behind the answer (one run at a time; a
// request while one runs schedules one more). The statement changed nothing
// but one transit_alerts row: of the loaded data only the contacted and
// booked counters can differ, so they are read again; the client, session
// and package lists stay as loaded (re-reading 2,000 clients and running
// every feature's reload hook cost 100 ms at that size, and none of them
// reads an alert's status).
void afterAlertChange(ActionContext& cx, store::Database& db, const std::string& id, PendingAlertChange::Kind kind) {
    auto counters = readCounters(db);  // logged by the store on failure
    cx.edit([&](WorkspaceState& s) {
        auto& st = s.slice<OutreachState>();
        st.pending[id] = {kind, db.alertsVersion()};
        ++st.generation;
        if (counters) {
            auto& figures = s.slice<workspace::WorkspaceData>().figures;
            figures.contacted = counters->contacted;
            figures.booked = counters->booked;
        }
        // The panel's groups before the refresh starts: on two cores the
        // scan would otherwise compete with building them.
        opportunityGroups(s);
    });
    db.refreshAlerts();
    cx.rerender(Region::Main);
}

void alertAction(ActionContext& cx, std::string_view which) {
    const std::string id = alertIdOf(cx);
    store::Database* db = cx.database();
    if (!db) return cx.noRerender();
    std::expected<void, store::DbError> done;
    PendingAlertChange::Kind kind = PendingAlertChange::Kind::Hidden;
    if (which == "contacted") {
        done = markAlertContacted(*db, id);
        kind = PendingAlertChange::Kind::Contacted;
    } else if (which == "snooze") {
        const std::int64_t now = cx.edit([](WorkspaceState& s) { return s.clock.nowUtcMs(); });
        done = snoozeAlert(*db, id, snoozeUntil(now));
    } else {
        done = dismissAlert(*db, id);
    }
    // A failed statement is logged; the list is not refreshed.
    if (!done) return cx.noRerender();
    afterAlertChange(cx, *db, id, kind);
}

// Hands a link to the system (outside the lock: the desktop opener may take a
// moment); a failure is logged and the page opens it in a new window instead.
void openLink(ActionContext& cx, const std::string& url) {
    if (auto r = cx.services().openExternal(url); !r) {
        store::logError("open_external failed, falling back to window.open:", r.error());
        cx.events().openWindow(url);
    }
}

// Opens the composer with its draft.
void openComposer(WorkspaceState& s, const OutreachClient& client, int templateIndex, std::optional<TransitRef> transit,
                  std::optional<ProfectionLine> profection) {
    auto& c = s.slice<OutreachState>().composer;
    c = {};
    c.open = true;
    c.client = client;
    c.templateIndex = templateIndex;
    c.transit = std::move(transit);
    c.profection = std::move(profection);
    c.offerIndex = 0;
    refreshDraft(c, s);
}

int parseSmallInt(const std::string& text, int lo, int hi) {
    int v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) throw BadRequest("bad number");
    return v;
}

void compose(const Feature&, ActionContext& cx) {
    const std::string clientId = cx.form.get("client");
    cx.edit([&](WorkspaceState& s) {
        const auto& st = s.slice<OutreachState>();
        const OutreachClient* client = loadedClient(st, clientId);
        if (!client) throw BadRequest("unknown client");
        if (cx.form.has("key")) {
            const Opportunity* o = findOpportunity(opportunityGroups(s), cx.form.get("key"));
            if (!o) throw BadRequest("unknown opportunity");
            std::optional<TransitRef> transit;
            if (o->kind == OpportunityKind::Transit && o->targetDate) transit = TransitRef{o->title, *o->targetDate};
            const OutreachClient copy = *client;
            openComposer(s, copy, o->templateIndex, transit, o->profection);
            return;
        }
        int templateIndex = 0;
        if (cx.form.has("template")) templateIndex = parseSmallInt(cx.form.get("template"), 0, kTemplateCount - 1);
        std::optional<TransitRef> transit;
        std::optional<ProfectionLine> profection;
        if (cx.form.has("transit-name")) {
            auto date = store::CalendarDate::parse(cx.form.get("transit-date"));
            if (!date) throw BadRequest("bad transit date");
            transit = TransitRef{cx.form.get("transit-name"), *date};
            if (cx.form.get("profection") == "1") profection = st.natal->profectionAt(*client, date->utcMillis());
        }
        const OutreachClient copy = *client;
        openComposer(s, copy, templateIndex, std::move(transit), std::move(profection));
    });
    cx.rerender(Region::Dialogs);
}

void composerChange(const Feature&, ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        auto& c = s.slice<OutreachState>().composer;
        if (!c.open) throw BadRequest("no composer");
        if (cx.form.has("template")) c.templateIndex = parseSmallInt(cx.form.get("template"), 0, kTemplateCount - 1);
        if (cx.form.has("offer")) c.offerIndex = parseSmallInt(cx.form.get("offer"), 0, kCustomOfferIndex);
        if (cx.form.has("custom")) c.customText = cx.form.get("custom");
        refreshDraft(c, s);
    });
    cx.rerender(Region::Dialogs);
}

// Hand edits of subject and body: kept until the next rebuild of the draft.
void composerEdit(const Feature&, ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        auto& c = s.slice<OutreachState>().composer;
        if (!c.open) return;
        if (cx.form.has("subject")) c.subject = cx.form.get("subject");
        if (cx.form.has("body")) c.body = cx.form.get("body");
    });
    cx.noRerender();
}

void send(const Feature&, ActionContext& cx) {
    const std::string via = cx.form.get("via");
    if (via != "gmail" && via != "mailto") throw BadRequest("unknown way to send");
    std::string url;
    cx.edit([&](WorkspaceState& s) {
        auto& c = s.slice<OutreachState>().composer;
        if (!c.open) throw BadRequest("no composer");
        if (cx.form.has("subject")) c.subject = cx.form.get("subject");
        if (cx.form.has("body")) c.body = cx.form.get("body");
        // No address: "mailto:?subject=…" and Gmail's form with an empty
        // "to", so the astrologer can still write to the client.
        url = via == "gmail" ? gmailComposeLink(c.client.email, c.subject, c.body)
                             : mailtoLink(c.client.email, c.subject, c.body);
    });
    cx.noRerender();
    if (!url.empty()) openLink(cx, url);
}

void discard(const Feature&, ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) { s.slice<OutreachState>().composer = {}; });
    cx.rerender(Region::Dialogs);
}

void whatsapp(const Feature&, ActionContext& cx) {
    std::string url;
    cx.edit([&](WorkspaceState& s) {
        const Opportunity* o = findOpportunity(opportunityGroups(s), cx.form.get("key"));
        if (!o || !o->client) throw BadRequest("unknown opportunity");
        const std::string digits = workspace::whatsAppDigits(o->client->phone);
        if (digits.empty()) return;
        url = ui::whatsappLink(digits, workspace::whatsAppMessage(o->client->name, o->title, s.settings.astrologerName,
                                                                  s.texts.turkish()));
    });
    cx.noRerender();
    if (!url.empty()) openLink(cx, url);
}

void dismissOpportunity(const Feature& f, ActionContext& cx) {
    const std::string key = cx.form.get("key");
    if (!key.starts_with("dormant-") && !key.starts_with("followup-")) throw BadRequest("not a dormant or follow-up key");
    cx.edit([&](WorkspaceState& s) {
        auto& map = s.settings.dismissedOps;
        recordDismissal(map, key, s.clock.nowUtcMs());
        if (f.wiring.saveDismissed) {
            try {
                f.wiring.saveDismissed(map);
            } catch (...) {
                // A failing save is ignored: the dismissal holds for this run.
            }
        }
        ++s.slice<OutreachState>().generation;
    });
    cx.rerender(Region::Main);
}

// The page took these notification tags (shown, or asked permission for):
// they are not listed again during this run. Tags are alert ids and a date
// ("<uuid>-2026-12-15"); anything else is refused, and the set is bounded.
void notified(const Feature&, ActionContext& cx) {
    constexpr std::size_t kMaxTags = 10'000;
    const auto tags = cx.form.all("tag");
    for (const auto& tag : tags) {
        const bool plain = !tag.empty() && tag.size() <= 80 &&
                           std::all_of(tag.begin(), tag.end(), [](char c) {
                               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                      c == '-';
                           });
        if (!plain) throw BadRequest("not a notification tag");
    }
    cx.edit([&](WorkspaceState& s) {
        auto& seen = s.slice<OutreachState>().notified;
        for (const auto& tag : tags)
            if (seen.size() < kMaxTags) seen.insert(tag);
    });
    cx.noRerender();
}

void poll(const Feature&, ActionContext& cx) {
    store::Database* db = cx.database();
    bool changed = false;
    if (db)
        cx.edit([&](WorkspaceState& s) {
            auto& st = s.slice<OutreachState>();
            if (cx.form.get("v") != std::to_string(db->alertsVersion()) || st.alertsVersion != db->alertsVersion())
                changed = takePublishedAlerts(*db, st) || cx.form.get("v") != std::to_string(st.alertsVersion);
        });
    if (changed) cx.rerender(Region::Main);
    else cx.noRerender();
}

std::optional<OutreachClient> clientWithCoordinates(const Feature& f, ActionContext& cx, const std::string& id) {
    std::optional<OutreachClient> loaded;
    cx.edit([&](WorkspaceState& s) {
        if (const OutreachClient* c = loadedClient(s.slice<OutreachState>(), id)) loaded = *c;
    });
    if (!loaded) throw BadRequest("unknown client");
    if (loaded->hasCoordinates()) return loaded;
    if (f.wiring.withCoordinates) return f.wiring.withCoordinates(id);  // outside the lock: may ask the geocoder
    return std::nullopt;
}

void computeMap(WorkspaceState& s) {
    auto& tm = s.slice<OutreachState>().timeMap;
    if (!tm.natal) return;
    tm.map = computeTimeMap(*tm.natal, tm.range, static_cast<double>(s.clock.nowUtcMs()));
}

void openTimeMap(const Feature& f, ActionContext& cx) {
    const std::string id = cx.form.get("client");
    auto client = clientWithCoordinates(f, cx, id);
    cx.edit([&](WorkspaceState& s) {
        if (!client || !client->hasCoordinates()) {
            cx.alert(std::string(s.texts.get("geocodeBackfillBtn")));
            return;
        }
        const double birth = engine::localToUtc(client->birthDate, client->birthTime, client->timezone);
        auto& tm = s.slice<OutreachState>().timeMap;
        tm = {};
        tm.open = true;
        tm.clientId = id;
        tm.clientName = client->name;
        tm.natal = engine::computeChart(birth, *client->latitude, *client->longitude, s.settings.houseSystem);
        computeMap(s);
    });
    cx.rerender(Region::Dialogs);
}

void timeMapRange(const Feature&, ActionContext& cx) {
    const int years = parseSmallInt(cx.form.get("years"), 1, 5);
    if (years != 1 && years != 3 && years != 5) throw BadRequest("range is 1, 3 or 5 years");
    cx.edit([&](WorkspaceState& s) {
        auto& tm = s.slice<OutreachState>().timeMap;
        if (!tm.open) throw BadRequest("no time map");
        tm.range = years;
        computeMap(s);
    });
    cx.rerender(Region::Dialogs);
}

void openJourney(const Feature&, ActionContext& cx) {
    const std::string id = cx.form.get("client");
    cx.edit([&](WorkspaceState& s) {
        const OutreachClient* c = loadedClient(s.slice<OutreachState>(), id);
        if (!c) throw BadRequest("unknown client");
        auto& js = s.slice<OutreachState>().journey;
        // The narrative belongs to the client it was written for.
        std::string narrative = js.clientId == id ? std::move(js.narrative) : std::string();
        js = {true, id, c->name, std::move(narrative)};
    });
    cx.rerender(Region::Dialogs);
}

void openReferrals(const Feature&, ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) { s.slice<OutreachState>().referralsOpen = true; });
    cx.rerender(Region::Dialogs);
}

void openPrivacy(const Feature&, ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) { s.slice<OutreachState>().privacyOpen = true; });
    cx.rerender(Region::Dialogs);
}

}  // namespace

void refreshDraft(ComposerState& c, const WorkspaceState& s) {
    const std::string key = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", c.client.id, c.client.name,
                                        c.transit ? c.transit->name + c.transit->date.iso() : "",
                                        c.profection ? fmt::format("{}{}{}", c.profection->house, c.profection->sign,
                                                                   c.profection->lord)
                                                     : "",
                                        c.templateIndex, c.offerIndex, c.customText, s.texts.code(),
                                        s.settings.astrologerName, c.open);
    if (key == c.builtFrom) return;
    c.builtFrom = key;
    DraftInput in;
    in.clientName = c.client.name;
    in.transit = c.transit;
    in.profection = c.profection;
    in.templateIndex = c.templateIndex;
    in.offerIndex = c.offerIndex;
    in.customText = c.customText;
    in.astrologerName = s.settings.astrologerName;
    const Draft d = buildDraft(in, s.texts);
    c.subject = d.subject;
    c.body = d.body;
}

const std::vector<OpportunityGroup>& opportunityGroups(const WorkspaceState& s) {
    auto& st = s.slice<OutreachState>();
    const std::int64_t now = s.clock.nowUtcMs();
    const std::int64_t day = now >= 0 ? now / kDayMs : -1 - (-now - 1) / kDayMs;
    // Days, tiers and dismissals change only at UTC midnight.
    const std::string key = fmt::format("{}|{}|{}", st.generation, day, s.texts.code());
    if (key == st.groupsKey) return st.groups;

    std::vector<OutreachAlert> alerts;
    alerts.reserve(st.alerts.size());
    for (const auto& a : st.alerts) {
        auto p = st.pending.find(a.id);
        if (p == st.pending.end()) {
            alerts.push_back(a);
        } else if (p->second.kind == PendingAlertChange::Kind::Contacted) {
            alerts.push_back(a);
            alerts.back().status = "contacted";
            alerts.back().contactedAtSet = true;
        }
    }
    OpportunityInput in;
    in.clients = &st.clients;
    in.sessions = &st.sessions;
    in.packages = &st.packages;
    in.alerts = &alerts;
    in.dismissed = &s.settings.dismissedOps;
    in.nowMs = now;
    in.followupPrefix = std::string(s.texts.get("followupTitlePrefix"));
    in.dormantTitle = std::string(s.texts.get("dormantTitle"));
    if (!st.facts) st.facts = std::make_shared<const SessionFacts>(sessionFacts(st.sessions, st.packages));
    in.facts = st.facts.get();
    auto cache = st.natal;
    in.profection = [cache](const OutreachClient& c, std::int64_t at) { return cache->profectionAt(c, at); };
    st.groups = buildOpportunities(in);
    st.groupsKey = key;
    return st.groups;
}

void registerOutreach(workspace::Shell& shell, OutreachWiring wiring) {
    auto f = std::make_shared<const Feature>(Feature{std::move(wiring)});
    auto& ws = shell.workspace;
    auto& actions = shell.actions;
    auto& screen = shell.screen;

    ws.onReload([&ws](WorkspaceState& s) { reloadRecords(ws.database(), s); });

    screen.addSlot(workspace::Slot::DashboardPanels, 70, renderOutreachPanel);
    screen.addSlot(workspace::Slot::DashboardPanels, 80, renderPrivacyBox);
    screen.addSlot(workspace::Slot::SidebarBottom, 50, renderPrivacyBadge);
    screen.addStylesheet("/outreach.css");
    screen.addScript("/outreach.js");

    const bool chartPdf = static_cast<bool>(f->wiring.prepareChartPdf);
    screen.addDialog({std::string(kComposerDialog),
                      [](const WorkspaceState& s) { return s.slice<OutreachState>().composer.open; },
                      [chartPdf](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
                          renderComposer(h, s, t, chartPdf);
                      },
                      [](WorkspaceState& s) { s.slice<OutreachState>().composer = {}; }});
    screen.addDialog({std::string(kReferralsDialog),
                      [](const WorkspaceState& s) { return s.slice<OutreachState>().referralsOpen; }, renderReferrals,
                      [](WorkspaceState& s) { s.slice<OutreachState>().referralsOpen = false; }});
    screen.addDialog({std::string(kPrivacyDialog),
                      [](const WorkspaceState& s) { return s.slice<OutreachState>().privacyOpen; }, renderPrivacy,
                      [](WorkspaceState& s) { s.slice<OutreachState>().privacyOpen = false; }});
    screen.addDialog({std::string(kTimeMapDialog),
                      [](const WorkspaceState& s) { return s.slice<OutreachState>().timeMap.open; }, renderTimeMap,
                      [](WorkspaceState& s) { s.slice<OutreachState>().timeMap = {}; }});
    screen.addDialog({std::string(kJourneyDialog),
                      [](const WorkspaceState& s) { return s.slice<OutreachState>().journey.open; }, renderJourney,
                      [](WorkspaceState& s) { s.slice<OutreachState>().journey = {}; }});

    actions.add("outreach", "info", [](ActionContext& cx) {
        cx.edit([](WorkspaceState& s) {
            auto& st = s.slice<OutreachState>();
            st.infoOpen = !st.infoOpen;
        });
        cx.rerender(Region::Main);
    });
    actions.add("outreach", "past", [](ActionContext& cx) {
        const std::string client = cx.form.get("client");
        cx.edit([&](WorkspaceState& s) {
            auto& open = s.slice<OutreachState>().pastOpen;
            if (!open.erase(client)) open.insert(client);
        });
        cx.rerender(Region::Main);
    });
    actions.add("outreach", "more", [](ActionContext& cx) {
        cx.edit([](WorkspaceState& s) { s.slice<OutreachState>().groupsShown += kPanelPage; });
        cx.rerender(Region::Main);
    });
    actions.add("outreach", "contacted", [](ActionContext& cx) { alertAction(cx, "contacted"); });
    actions.add("outreach", "snooze", [](ActionContext& cx) { alertAction(cx, "snooze"); });
    actions.add("outreach", "dismiss", [](ActionContext& cx) { alertAction(cx, "dismiss"); });
    actions.add("outreach", "poll", f, poll);
    actions.add("outreach", "notified", f, notified);
    actions.add("outreach", "dismiss-op", f, dismissOpportunity);
    actions.add("outreach", "whatsapp", f, whatsapp);
    actions.add("outreach", "compose", f, compose);
    actions.add("outreach", "composer", f, composerChange);
    actions.add("outreach", "composer-edit", f, composerEdit);
    actions.add("outreach", "send", f, send);
    actions.add("outreach", "discard", f, discard);
    actions.add("referrals", "open", f, openReferrals);
    actions.add("privacy", "open", f, openPrivacy);
    actions.add("timemap", "open", f, openTimeMap);
    actions.add("timemap", "range", f, timeMapRange);
    actions.add("journey", "open", f, openJourney);
    registerOutreachAi(shell, f->wiring.prepareChartPdf);
}

}  // namespace sl::outreach
