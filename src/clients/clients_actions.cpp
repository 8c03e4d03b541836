// The clients feature's actions (named, one per route) and its wiring: the
// route table, slots, dialogs and the reload of the status counts at the end.
#include "clients/client_records.hpp"
#include "store/diag_log.hpp"
#include "clients/place_review.hpp"
#include "store/text_fold.hpp"
#include "ui/inline_texts.hpp"
#include "clients/client_list.hpp"
#include "clients/clients_feature.hpp"
#include "clients/atlas_places.hpp"
#include "workspace/field_checks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace sl::workspace {

namespace {

using Fields = std::multimap<std::string, std::string>;

ClientFormState& formNamed(WorkspaceState& s, std::string_view name) {
    auto& d = s.slice<ClientDialogs>();
    if (name == "create") return d.create;
    if (name == "edit") return d.edit;
    throw BadRequest("unknown form");
}

// Copies the submitted field values into the form state. The place text goes
// through the search field's own rule (a changed text drops the resolved place).
void applyFields(ClientFormState& f, const Form& form, bool withPlace = true) {
    if (form.has("name")) f.values.name = form.get("name");
    if (form.has("birth_date")) f.values.birthDate = form.get("birth_date");
    if (form.has("birth_time")) f.values.birthTime = form.get("birth_time");
    if (form.has("email")) f.values.email = form.get("email");
    if (form.has("phone")) f.values.phone = form.get("phone");
    if (form.has("referral")) f.values.referral = form.get("referral");
    if (form.has("tag-text")) f.tagText = form.get("tag-text");
    if (withPlace && form.has("place")) placeTextChanged(f.place, form.get("place"));
}

// Hands an entry to another feature's route when that feature is present.
bool dispatch(const ActionRegistry& registry, ActionContext& cx, std::string_view area, std::string_view action,
              const Fields& fields) {
    const ActionHandler* handler = registry.find(area, action);
    if (!handler) return false;
    Form form(fields);
    ActionContext sub(cx.workspace(), cx.services(), cx.events(), form);
    try {
        (*handler)(sub);
    } catch (const std::exception& e) {
        store::logError("Action failed:", std::string(area) + "/" + std::string(action) + ": " + e.what());
        return false;
    }
    return true;
}

}  // namespace

// The feature's wiring object: what its actions reach besides the state.
struct ClientsFeature {
    ClientsWiring wiring;
    const ActionRegistry* registry = nullptr;

    // The birthplace search and the silent lookup: the atlas on this
    // computer unless the settings choose the online geocoder.
    std::vector<store::PlaceResult> search(const std::string& text, const std::string& language, bool online) const {
        if (!online) return wiring.atlasSearch ? wiring.atlasSearch(text, language)
                                               : store::atlasSearchPlaces(text, language);
        if (wiring.search) return wiring.search(text, language);
        return store::searchPlaces(text, language);
    }
    const store::PlaceLookup& lookup(bool online) const { return online ? wiring.lookup : wiring.atlasLookup; }
    // Another feature's route (chart/open, outreach/compose …), when registered.
    bool dispatch(ActionContext& cx, std::string_view area, std::string_view action, const Fields& fields) const {
        return sl::workspace::dispatch(*registry, cx, area, action, fields);
    }
};

PlaceSearch* placeFieldNamed(WorkspaceState& s, std::string_view field) {
    if (field == "create") return &s.slice<ClientDialogs>().create.place;
    if (field == "edit") return &s.slice<ClientDialogs>().edit.place;
    if (field == "review") return &s.slice<PlaceReviewState>().field;
    if (field == "relocation") return &s.slice<CardMenus>().relocation;
    return nullptr;
}

std::string whatsAppDigits(std::string_view phone) {
    std::string digits;
    for (char c : phone)
        if (c >= '0' && c <= '9') digits.push_back(c);
    return digits;
}

std::string whatsAppMessage(std::string_view name, std::string_view title, std::string_view astrologerName,
                            bool turkish) {
    std::string signature(store::trimView(astrologerName));
    if (signature.empty()) signature = ui::inlineText(turkish, ui::InlineText::YourAstrologer);
    return ui::fillInline(ui::inlineText(turkish, ui::InlineText::CycleMessage),
                          {{"name", name}, {"title", title}, {"signature", signature}});
}

// ---- the client form --------------------------------------------------------

namespace {

// The atlas index (130 ms to build) is made while the person starts
// typing, not on the first keystroke.
void warmAtlasFor(const WorkspaceState& s) {
    if (!s.settings.onlineGeocoder) store::warmAtlas();
}

void openNewClientForm(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        auto& d = s.slice<ClientDialogs>();
        d.edit.open = false;
        d.create.open = true;
        warmAtlasFor(s);
    });
    cx.rerender(Region::Dialogs);
}

void openEditClientForm(ActionContext& cx) {
    const std::string id = cx.form.required("id");
    // The row as stored now, with its version, read outside the lock: the
    // form's values and the version a save is checked against belong together.
    std::optional<store::Row> fresh;
    if (store::Database* db = cx.database())
        if (auto r = store::clientWithVersion(*db, id); r && *r) fresh = std::move(**r);
    cx.edit([&](WorkspaceState& s) {
        const store::Row* row = findClient(s, id);
        if (!row && !fresh) throw BadRequest("unknown client");
        auto& d = s.slice<ClientDialogs>();
        d.create.open = false;
        d.edit = editFormFor(fresh ? *fresh : *row);
        s.enlargedDialogs.erase("client-edit");
        warmAtlasFor(s);
    });
    cx.rerender(Region::Dialogs);
}

// Typed values reach the state as they change, so a re-render keeps them.
void keepClientFormFields(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) { applyFields(formNamed(s, cx.form.get("form")), cx.form); });
    cx.noRerender();
}

void cancelClientForm(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        const std::string name = cx.form.get("form");
        auto& form = formNamed(s, name);
        applyFields(form, cx.form);
        form.open = false;
        s.enlargedDialogs.erase(name == "edit" ? "client-edit" : "client-new");
    });
    cx.rerender(Region::Dialogs);
}

void addClientTag(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        auto& form = formNamed(s, cx.form.get("form"));
        applyFields(form, cx.form);
        addTag(form.values.tags, form.tagText);
        form.tagText.clear();
    });
    cx.rerender(Region::Dialogs);
}

void removeClientTag(ActionContext& cx) {
    // A position past the end (a tag removed meanwhile) removes nothing.
    const std::size_t index = cx.form.index("index");
    cx.edit([&](WorkspaceState& s) {
        auto& form = formNamed(s, cx.form.get("form"));
        applyFields(form, cx.form);
        removeTag(form.values.tags, index);
    });
    cx.rerender(Region::Dialogs);
}

void saveClientForm(const ClientsFeature& f, ActionContext& cx) {
    const std::string name = cx.form.get("form");
    store::ClientForm values;
    std::optional<store::Row> stored;
    std::string version;
    bool missing = false;
    bool online = false;
    cx.edit([&](WorkspaceState& s) {
        auto& form = formNamed(s, name);
        applyFields(form, cx.form);
        values = formToSave(form);
        stored = form.editing;
        version = form.version;
        online = s.settings.onlineGeocoder;
        if (!store::hasMandatoryFields(values)) {
            missing = true;
            cx.alert(std::string(ui::inlineText(s.texts, ui::InlineText::MandatoryFields)));
            return;
        }
        // What the date and time pickers cannot promise: a real day the chart
        // engine covers, a real clock time (the form keeps what was typed).
        requireIsoDate(s.texts, "birth_date", values.birthDate, kFirstBirthYear, kLastBirthYear);
        requireClockTime(s.texts, "birth_time", values.birthTime);
    });
    if (missing) {
        cx.rerender(Region::Dialogs);
        return;
    }
    store::Database* db = cx.database();
    if (!db) {
        cx.noRerender();
        return;
    }
    // The statements (and a lookup when no place was picked) run outside
    // the workspace lock: the rest of the screen stays responsive.
    bool ok = false;
    std::optional<store::SaveFailure> refused;
    if (name == "edit") {
        if (!stored) throw BadRequest("no client to edit");
        auto r = store::updateClient(*db, *stored, values, f.lookup(online), version);
        ok = r.has_value();
        if (!r) refused = std::move(r.error());
    } else {
        ok = store::createClient(*db, values, f.lookup(online)).has_value();
    }
    cx.edit([&](WorkspaceState& s) {
        if (!ok && refused && (refused->problem == store::SaveProblem::Changed ||
                               refused->problem == store::SaveProblem::Gone)) {
            // Another program changed or deleted the client since the form
            // opened: nothing was written; the typed values stay, the newer
            // ones show beside them, and a second save keeps the typed ones.
            auto& form = s.slice<ClientDialogs>().edit;
            form.gone = refused->problem == store::SaveProblem::Gone;
            form.newer = refused->newer;
            if (refused->newer) {
                form.editing = *refused->newer;
                form.version = refused->newer->text("row_version");
            }
            cx.alert(std::string(s.texts.get(form.gone ? "clientDeletedElsewhere" : "clientChangedElsewhere")));
            cx.changeCycle(s, {}, ReloadScope::ofClient(stored->text("id")));
            return;
        }
        if (!ok) return;  // logged; the form stays open with its values
        auto& d = s.slice<ClientDialogs>();
        if (name == "edit") {
            d.edit = {};
            s.enlargedDialogs.erase("client-edit");
        } else {
            d.create = {};
            s.enlargedDialogs.erase("client-new");
        }
        // A new client has no sessions; an edit changes only this
        // client's rows (its name is in its sessions).
        cx.changeCycle(s, {.alerts = true},
                       name == "edit" ? ReloadScope::ofClient(stored->text("id")) : ReloadScope::noSessions());
        cx.events().announce(s.texts.fill("announceClientSaved", {{"name", values.name}}));
    });
    if (!ok) {
        cx.rerender(Region::Dialogs);
    } else if (name != "edit") {
        // A new client: the form closes, the list, its counts and tag
        // filter, and the dashboard figures (or the open card) change.
        // Nothing else on screen shows clients without sessions.
        cx.rerender(Region::Dialogs);
        cx.rerender(Region::ListControls);
        cx.rerender(Region::ClientList);
        cx.rerender(Region::Main);
    }
    // An edit may rename the client wherever it shows: the whole screen.
}

// ---- the birthplace search fields -----------------------------------------

void typePlace(const ClientsFeature& f, ActionContext& cx) {
    const std::string field = cx.form.get("field");
    const std::string text = cx.form.get("place");
    std::optional<std::uint64_t> sequence;
    std::string language;
    bool online = false;
    cx.edit([&](WorkspaceState& s) {
        online = s.settings.onlineGeocoder;
        if (cx.form.has("form")) applyFields(formNamed(s, cx.form.get("form")), cx.form, false);
        PlaceSearch* p = placeFieldNamed(s, field);
        if (!p) throw BadRequest("unknown place field");
        // The same text again (focus, or typed back) reopens what is held,
        // unless no search ran for it yet.
        sequence = placeSearchFor(*p, text);
        language = s.texts.code();
    });
    if (sequence) {
        auto results = f.search(store::trimmed(text), language, online);
        cx.edit([&](WorkspaceState& s) {
            if (PlaceSearch* p = placeFieldNamed(s, field)) placeAnswered(*p, *sequence, std::move(results));
        });
    }
    cx.rerender(Region::Dialogs);
}

void pickPlaceResult(ActionContext& cx) {
    // A stale position (new results arrived meanwhile) picks nothing.
    const std::size_t index = cx.form.index("index");
    cx.edit([&](WorkspaceState& s) {
        if (cx.form.has("form")) applyFields(formNamed(s, cx.form.get("form")), cx.form, false);
        PlaceSearch* p = placeFieldNamed(s, cx.form.get("field"));
        if (!p) throw BadRequest("unknown place field");
        pickPlace(*p, index);
    });
    cx.rerender(Region::Dialogs);
}

// Sent by a click outside the list, which goes on to act on what it hit:
// the page has hidden the list already, and an answer re-drawing the dialog
// could arrive after that other action's answer and undo it.
void closePlaceResults(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        PlaceSearch* p = placeFieldNamed(s, cx.form.get("field"));
        if (!p) throw BadRequest("unknown place field");
        closePlaceList(*p);
    });
    cx.noRerender();
}

// ---- list and card ----------------------------------------------------------

void filterByTag(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        s.tagFilter = cx.form.get("tag");
        s.listRequested = 0;
    });
    cx.rerender(Region::ListControls);
    cx.rerender(Region::ClientList);
}

// The marker after the last drawn row came into view: one more page.
void showMoreClients(ActionContext& cx) {
    // No more than any list could hold.
    const std::size_t shown = cx.form.index("shown", 10'000'000);
    cx.edit([&](WorkspaceState& s) { s.listRequested = nextListRequest(shown, s.listRequested); });
    cx.rerender(Region::ClientList);
}

void showAllBirthdays(ActionContext& cx) {
    cx.edit([](WorkspaceState& s) { s.slice<BirthdayPanelState>().all = true; });
    cx.rerender(Region::Main);
}

void openClient(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        const store::Row* row = findClient(s, cx.form.required("id"));
        if (!row) throw BadRequest("unknown client");
        store::Database* db = cx.database();
        s.slice<CardMenus>().chartsOpen = false;
        if (db) openClientCard(*db, s, store::Row(*row));
    });
    cx.events().scrollTop();
    // The card, and the list for the outlined row.
    cx.rerender(Region::Main);
    cx.rerender(Region::ClientList);
}

void backToDashboard(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        s.slice<CardMenus>().chartsOpen = false;
        returnToDashboard(s);
    });
    cx.rerender(Region::Main);
    cx.rerender(Region::ClientList);
}

void toggleClientStatus(ActionContext& cx) {
    store::Database* db = cx.database();
    if (!db) return cx.noRerender();
    cx.edit([&](WorkspaceState& s) {
        const store::Row* row = findClient(s, cx.form.required("id"));
        if (!row) throw BadRequest("unknown client");
        if (store::setClientStatus(*db, row->text("id"), store::toggledStatus(row->text("status"))))
            cx.changeCycle(s, {.alerts = true}, ReloadScope::noSessions());
    });
    // The pill in the list and on the card, the counts, the dashboard.
    cx.rerender(Region::ListControls);
    cx.rerender(Region::ClientList);
    cx.rerender(Region::Main);
}

void deleteClient(ActionContext& cx) {
    store::Database* db = cx.database();
    if (!db) return cx.noRerender();
    cx.edit([&](WorkspaceState& s) {
        const std::string id = cx.form.required("id");
        if (!findClient(s, id)) throw BadRequest("unknown client");
        if (!store::deleteClient(*db, id)) return;
        if (s.slice<SelectedClient>().id() == id) returnToDashboard(s);
        s.slice<CardMenus>() = {};
        cx.changeCycle(s, {.alerts = true});
    });
}

// The Charts button toggles the menu; a click outside it sends close=1,
// which only closes (it may arrive after another action already did).
void toggleChartsMenu(ActionContext& cx) {
    const bool close = cx.form.get("close") == "1";
    cx.edit([&](WorkspaceState& s) {
        auto& m = s.slice<CardMenus>();
        m.chartsOpen = close ? false : !m.chartsOpen;
    });
    // A click outside: the page has hidden the menu (see closePlaceResults).
    if (close) return cx.noRerender();
    cx.rerender(Region::Main);
}

void runChartEntry(const ClientsFeature& f, ActionContext& cx) {
    const std::string id = cx.form.get("id");
    const std::string run = cx.form.get("run");
    bool known = false;
    for (const auto& e : chartMenuEntries()) known = known || e.runs == run;
    if (!known) throw BadRequest("unknown chart entry");
    cx.edit([&](WorkspaceState& s) {
        if (!findClient(s, id)) throw BadRequest("unknown client");
        auto& m = s.slice<CardMenus>();
        m.chartsOpen = false;
        if (run == "relocation") {
            m.relocationClient = id;
            m.relocation = {};
        } else if (run.starts_with("partner:")) {
            m.partnerClient = id;
            m.partnerMode = run.substr(8);
        }
    });
    if (run == "timemap") f.dispatch(cx, "timemap", "open", {{"client", id}});
    else if (run != "relocation" && !run.starts_with("partner:"))
        f.dispatch(cx, "chart", "open", {{"kind", run}, {"client", id}});
}

void pickPartner(const ClientsFeature& f, ActionContext& cx) {
    std::string client, mode;
    const std::string partner = cx.form.get("id");
    cx.edit([&](WorkspaceState& s) {
        auto& m = s.slice<CardMenus>();
        if (!m.partnerClient || !findClient(s, partner)) throw BadRequest("no partner to pick");
        client = *m.partnerClient;
        mode = m.partnerMode;
        m.partnerClient.reset();
    });
    f.dispatch(cx, "chart", "open", {{"kind", mode}, {"client", client}, {"partner", partner}});
}

void drawRelocation(const ClientsFeature& f, ActionContext& cx) {
    std::string client;
    std::optional<store::ResolvedPlace> place;
    cx.edit([&](WorkspaceState& s) {
        auto& m = s.slice<CardMenus>();
        if (!m.relocationClient || !m.relocation.resolved) throw BadRequest("no place picked");
        client = *m.relocationClient;
        place = m.relocation.resolved;
        m.relocationClient.reset();
        m.relocation = {};
    });
    f.dispatch(cx, "chart", "open",
               {{"kind", "relocation"}, {"client", client}, {"label", place->label},
                {"latitude", fmt::format("{}", place->latitude)}, {"longitude", fmt::format("{}", place->longitude)},
                {"timezone", place->timezone}});
}

void openJourney(const ClientsFeature& f, ActionContext& cx) {
    f.dispatch(cx, "journey", "open", {{"client", cx.form.get("id")}});
}

void reengageClient(const ClientsFeature& f, ActionContext& cx) {
    f.dispatch(cx, "outreach", "compose", {{"client", cx.form.get("id")}});
}

void reachOutOnBirthday(const ClientsFeature& f, ActionContext& cx) {
    const std::string id = cx.form.get("id");
    std::string transitName;
    cx.edit([&](WorkspaceState& s) {
        if (!findClient(s, id)) throw BadRequest("unknown client");
        transitName = std::string(s.texts.get("solarReturnBtn"));
    });
    f.dispatch(cx, "outreach", "compose",
               {{"client", id}, {"template", "3"}, {"transit-name", transitName},
                {"transit-date", cx.form.get("date")}, {"profection", "1"}});
}

void openWhatsApp(ActionContext& cx) {
    std::string url;
    cx.edit([&](WorkspaceState& s) {
        const store::Row* row = findClient(s, cx.form.required("id"));
        if (!row) throw BadRequest("unknown client");
        const std::string digits = whatsAppDigits(row->text("phone"));
        if (digits.empty()) return;
        url = whatsappLink(digits, whatsAppMessage(row->text("name"), "Solar Return", s.settings.astrologerName,
                                                   s.texts.turkish()));
    });
    cx.noRerender();
    if (url.empty()) return;
    // Outside the lock: the desktop opener may take a moment. A failure is
    // logged and the link opens in a new window of the page instead.
    if (auto r = cx.services().openExternal(url); !r) {
        store::logError("open_external failed, falling back to window.open:", r.error());
        cx.events().openWindow(url);
    }
}

// ---- locations ----------------------------------------------------------------

void resolveAllLocations(const ClientsFeature& f, ActionContext& cx) {
    store::Database* db = cx.database();
    bool already = false;
    bool online = false;
    cx.edit([&](WorkspaceState& s) {
        online = s.settings.onlineGeocoder;
        auto& r = s.slice<ResolveState>();
        already = r.running;
        r.running = true;
    });
    if (already || !db) return cx.noRerender();
    // One lookup after another, outside the lock.
    auto result = store::resolveClientLocations(*db, f.lookup(online));
    cx.edit([&](WorkspaceState& s) {
        s.slice<ResolveState>().running = false;
        if (!result) return;
        cx.changeCycle(s);
        cx.alert(s.texts.fill("geocodeBackfillDone", {{"n", std::to_string(*result)}}));
    });
}

void selectForReview(PlaceReviewState& st, const Client& client) {
    store::selectReviewClient(st.review, client);
    st.field = placeFieldFor(st.review.placeText, st.review.place);
}

void openPlaceReview(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        s.settingsOpen = false;
        auto& st = s.slice<PlaceReviewState>();
        st = {};
        st.open = true;
        if (auto id = store::firstReviewClient(clientDirectory(s)))
            if (const Client* c = findClientRecord(s, *id)) selectForReview(st, *c);
    });
}

void selectReviewClient(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        auto& st = s.slice<PlaceReviewState>();
        const Client* c = findClientRecord(s, cx.form.get("id"));
        if (!st.open || !c) throw BadRequest("unknown client");
        selectForReview(st, *c);
    });
    cx.rerender(Region::Dialogs);
}

void openReviewedCard(ActionContext& cx) {
    cx.edit([&](WorkspaceState& s) {
        auto& st = s.slice<PlaceReviewState>();
        const store::Row* row = st.review.clientId ? findClient(s, *st.review.clientId) : nullptr;
        if (!row) throw BadRequest("no client selected");
        store::Row copy = *row;
        st = {};
        if (store::Database* db = cx.database()) openClientCard(*db, s, copy);
    });
}

void saveReviewedPlace(ActionContext& cx) {
    store::Database* db = cx.database();
    if (!db) return cx.noRerender();
    cx.edit([&](WorkspaceState& s) {
        auto& st = s.slice<PlaceReviewState>();
        const store::Row* row = st.review.clientId ? findClient(s, *st.review.clientId) : nullptr;
        if (!row || !st.field.resolved) throw BadRequest("nothing to save");
        const std::string id = row->text("id");
        auto saved = store::saveReviewedPlace(*db, *row, *st.field.resolved);
        if (!saved) return;
        st.review.updated.insert(id);
        // Coordinates and the place text of one client: no session changes.
        cx.changeCycle(s, {.alerts = true}, ReloadScope::noSessions());
        if (auto next = store::nextReviewClient(clientDirectory(s), id, st.review.updated)) {
            if (const Client* n = findClientRecord(s, *next)) selectForReview(st, *n);
        } else if (const Client* fresh = findClientRecord(s, id)) {
            selectForReview(st, *fresh);
        }
    });
}

// ---- views and dialogs --------------------------------------------------------

void addViews(Screen& screen, std::shared_ptr<const ClientsFeature> f) {
    screen.addSlot(Slot::SidebarFilters, 10, renderTagFilter);
    screen.addSlot(Slot::SidebarList, 10, renderClientListSlot);
    screen.addSlot(Slot::SidebarActions, 10, renderClientActions);
    screen.addSlot(Slot::SidebarBottom, 0, renderClientAssets);
    // Dashboard order: figures and the two links (10), upcoming appointments
    // (calendar, 50), birthdays (60), outreach (70), privacy box (80).
    screen.addSlot(Slot::DashboardPanels, 10, renderDashboardFigures);
    screen.addSlot(Slot::DashboardPanels, 60, [f](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
        renderBirthdayPanel(
            h, s, t, upcomingBirthdays(clientDirectory(s), s.clock.nowUtcMs(), f->wiring.profection));
    });
    screen.addMainView(10, [&screen](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
        return renderClientCard(h, s, t, screen);
    });

    screen.addDialog({"client-new", [](const WorkspaceState& s) { return s.slice<ClientDialogs>().create.open; },
                      [](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) { renderClientFormDialog(h, s, t, false); },
                      [](WorkspaceState& s) { s.slice<ClientDialogs>().create.open = false; }});
    screen.addDialog({"client-edit", [](const WorkspaceState& s) { return s.slice<ClientDialogs>().edit.open; },
                      [](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) { renderClientFormDialog(h, s, t, true); },
                      [](WorkspaceState& s) { s.slice<ClientDialogs>().edit.open = false; }});
    screen.addDialog({"place-review", [](const WorkspaceState& s) { return s.slice<PlaceReviewState>().open; },
                      renderPlaceReviewDialog, [](WorkspaceState& s) { s.slice<PlaceReviewState>() = {}; }});
    screen.addDialog({"relocation",
                      [](const WorkspaceState& s) { return s.slice<CardMenus>().relocationClient.has_value(); },
                      renderRelocationDialog,
                      [](WorkspaceState& s) {
                          auto& m = s.slice<CardMenus>();
                          m.relocationClient.reset();
                          m.relocation = {};
                      }});
    screen.addDialog({"partner-picker",
                      [](const WorkspaceState& s) { return s.slice<CardMenus>().partnerClient.has_value(); },
                      renderPartnerDialog, [](WorkspaceState& s) { s.slice<CardMenus>().partnerClient.reset(); }});
}

}  // namespace

void registerClients(Shell& shell, ClientsWiring wiring) {
    auto f = std::make_shared<ClientsFeature>();
    f->wiring = std::move(wiring);
    f->registry = &shell.actions;
    std::shared_ptr<const ClientsFeature> feature = f;

    // After the shell's reload of the lists: the client records, once, and
    // the status switch's counts over every client.
    shell.workspace.onReload([](WorkspaceState& s) {
        // A reload that kept the client list keeps its records (the
        // directory rebuilds itself if the list was replaced after all).
        if (s.slice<WorkspaceData>().clientsChanged) rebuildClientDirectory(s);
        else clientDirectory(s);
        const StatusCounts n = statusCounts(clientDirectory(s));
        s.counts = {n.all, n.active, n.passive};
    });
    addViews(shell.screen, feature);

    auto& a = shell.actions;
    a.add("client-form", "new", openNewClientForm);
    a.add("client-form", "edit", openEditClientForm);
    a.add("client-form", "fields", keepClientFormFields);
    a.add("client-form", "cancel", cancelClientForm);
    a.add("client-form", "tag-add", addClientTag);
    a.add("client-form", "tag-remove", removeClientTag);
    a.add("client-form", "save", feature, saveClientForm);
    a.add("place", "input", feature, typePlace);
    a.add("place", "pick", pickPlaceResult);
    a.add("place", "close", closePlaceResults);
    a.add("list", "tag", filterByTag);
    a.add("list", "more", showMoreClients);
    a.add("birthdays", "more", showAllBirthdays);
    a.add("client", "open", openClient);
    a.add("client", "back", backToDashboard);
    a.add("client", "status", toggleClientStatus);
    a.add("client", "delete", deleteClient);
    a.add("client", "journey", feature, openJourney);
    a.add("client", "reengage", feature, reengageClient);
    a.add("client", "reach-out", feature, reachOutOnBirthday);
    a.add("client", "whatsapp", openWhatsApp);
    a.add("card", "charts", toggleChartsMenu);
    a.add("card", "chart", feature, runChartEntry);
    a.add("card", "partner", feature, pickPartner);
    a.add("card", "relocation-draw", feature, drawRelocation);
    a.add("birthplaces", "resolve-all", feature, resolveAllLocations);
    a.add("birthplaces", "review", openPlaceReview);
    a.add("review", "select", selectReviewClient);
    a.add("review", "open-card", openReviewedCard);
    a.add("review", "save", saveReviewedPlace);
}

}  // namespace sl::workspace
