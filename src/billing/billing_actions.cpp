// Routes of the journal and packages, the reload hook that keeps the open
// card's packages current, and the wiring into the screen.
#include "billing/billing_feature.hpp"
#include "billing/journal_store.hpp"
#include "billing/packages_store.hpp"
#include "billing/typed_values.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "workspace/workspace_data.hpp"

#include <chrono>
#include <ctime>

namespace sl::billing {

using workspace::ActionContext;
using workspace::BadRequest;
using workspace::Region;
using workspace::WorkspaceState;

namespace {

// The insert was refused because the client row is gone: another program
// deleted the client while the form was open (the foreign key on
// client_id; libpqxx 6 does not always carry the SQLSTATE, the wording is
// the server's own).
bool clientGone(const store::DbError& e) {
    return e.sqlstate == "23503" || e.message.find("violates foreign key constraint") != std::string::npos;
}

// Every client's next ideal window from the published alert list: taken
// again when a new list was published or a UTC midnight passed (a target
// counts from its day's 00:00 UTC on), else kept.
void loadNextWindows(store::Database& db, WorkspaceState& s) {
    auto& st = s.slice<JournalState>();
    constexpr std::int64_t kDayMs = 86'400'000;
    const std::int64_t now = s.clock.nowUtcMs();
    // The first day whose 00:00 UTC is not before now (a ceiling division).
    const std::int64_t firstDay = now / kDayMs + (now % kDayMs > 0 ? 1 : 0);
    // The version before the list: a list published between the two reads
    // is then taken once more, never missed.
    const std::pair key{db.alertsVersion(), firstDay};
    if (st.nextWindowsKey == key) return;
    st.nextWindows = nextIdealWindows(db.transitAlerts(), now);
    st.nextWindowsKey = key;
}

void applyJournalFields(JournalForm& f, const workspace::Form& form, store::CalendarDate today) {
    if (form.has("date")) takeJournalDate(f, form.get("date"), today);
    if (form.has("topic")) f.topic = form.get("topic");
    if (form.has("notes")) f.notes = form.get("notes");
    if (form.has("focus")) f.focus = form.get("focus");
    if (form.has("fee")) f.fee = form.get("fee");
    if (form.has("currency")) f.currency = form.get("currency");
}

void applySellFields(SellForm& f, const workspace::Form& form) {
    if (form.has("name")) f.name = form.get("name");
    if (form.has("sessions")) f.sessions = form.get("sessions");
    if (form.has("purchased")) f.purchasedAt = form.get("purchased");
    if (form.has("price")) f.price = form.get("price");
    if (form.has("currency")) f.currency = form.get("currency");
}

std::string requiredId(const ActionContext& cx) {
    std::string id = cx.form.get("id");
    if (id.empty()) throw BadRequest("no id");
    return id;
}

// The client whose own rows a write touches, from the loaded lists, so the
// reload can re-read that client's sessions only; empty when the row is not
// in the lists (the reload then reads everything).
std::string ownerIn(const store::Rows& rows, std::string_view id) {
    for (const auto& r : rows)
        if (r.text("id") == id) return r.text("client_id");
    return {};
}

// The writes here change sessions and packages, never a client row.
workspace::ReloadScope ofClient(std::string clientId) { return workspace::ReloadScope::sessionsOfClient(std::move(clientId)); }

void applyEditFields(SessionEditForm& f, const workspace::Form& form) {
    if (form.has("date")) f.date = form.get("date");
    if (form.has("time")) f.time = form.get("time");
    if (form.has("topic")) f.topic = form.get("topic");
    if (form.has("notes")) f.notes = form.get("notes");
    if (form.has("focus")) f.focus = form.get("focus");
    if (form.has("fee")) f.fee = form.get("fee");
    if (form.has("currency")) f.currency = form.get("currency");
}

// The open card's session of that id, as its record.
std::optional<Session> cardSession(const WorkspaceState& s, std::string_view id) {
    for (const auto& row : s.slice<workspace::SelectedClient>().sessions)
        if (row.text("id") == id) return sessionFromRow(row);
    return std::nullopt;
}

// After a booking was marked as held: its client's card, with the session
// open in the timeline's editor for its notes.
void openForNotes(store::Database& db, WorkspaceState& s, const std::string& clientId, const std::string& sessionId) {
    if (s.slice<workspace::SelectedClient>().id() != clientId)
        if (const store::Row* c = workspace::findClient(s, clientId)) workspace::openClientCard(db, s, store::Row(*c));
    if (auto session = cardSession(s, sessionId)) s.slice<JournalState>().edit = editFormFrom(*session);
}


}  // namespace

void registerBilling(workspace::Shell& shell, BillingWiring wiring) {
    // The database is the shell's (main sets it once); the wiring's own
    // accessor is kept for callers that still pass it.
    if (wiring.database && !shell.workspace.database()) shell.workspace.setDatabase(std::move(wiring.database));

    shell.workspace.edit([](WorkspaceState& s) {
        auto& st = s.slice<JournalState>();
        st.form.date = s.clock.localToday().iso();
        st.sell.purchasedAt = s.clock.localToday().iso();
    });

    // The card's packages and counts come from the reloaded lists; the next
    // ideal windows from the alert list as it stands at the reload.
    shell.workspace.onReload([&ws = shell.workspace](WorkspaceState& s) {
        if (auto* db = ws.database()) loadNextWindows(*db, s);
    });
    // A reload can run before a refresh of the alerts finishes (the first
    // one after the start always does): the windows follow each new list.
    shell.workspace.onAlertsPublished([&ws = shell.workspace](WorkspaceState& s) {
        if (auto* db = ws.database()) loadNextWindows(*db, s);
    });
    shell.screen.addStylesheet("/billing.css");
    shell.screen.addScript("/dictation.js");
    // The card's sections (drawn while a client is selected).
    shell.screen.addSlot(workspace::Slot::CardPackages, 10, renderPackagesSection);
    shell.screen.addSlot(workspace::Slot::CardSessions, 10, renderSessionTimeline);
    shell.screen.addSlot(workspace::Slot::CardSessionForm, 10, renderSessionForm);

    shell.screen.addDialog({std::string(kBookingMatchDialog),
                            [](const WorkspaceState& s) {
                                return s.slice<JournalState>().bookingMatch.has_value() &&
                                       s.slice<workspace::SelectedClient>().client.has_value();
                            },
                            renderBookingMatchDialog,
                            [](WorkspaceState& s) { s.slice<JournalState>().bookingMatch.reset(); }});
    shell.screen.addDialog({std::string(kSellDialog),
                            [](const WorkspaceState& s) {
                                return s.slice<JournalState>().sell.open &&
                                       s.slice<workspace::SelectedClient>().client.has_value();
                            },
                            renderSellDialog,
                            [](WorkspaceState& s) { s.slice<JournalState>().sell.open = false; }});

    auto& actions = shell.actions;
    registerJournalAi(shell);

    // ---- session journal -------------------------------------------------
    actions.add("journal", "field", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { applyJournalFields(s.slice<JournalState>().form, cx.form, s.clock.localToday()); });
        cx.noRerender();
    });

    // The page's speech recogniser failed (web/dictation.js): its error code
    // ("not-allowed", "network", "no-speech" …) goes to the diagnostic log.
    // Only a short code of letters and dashes is written, never page text.
    actions.add("journal", "dictation-error", [](ActionContext& cx) {
        store::logError("Speech recognition error", dictationErrorCode(cx.form.get("error")));
        cx.noRerender();
    });

    // Logging a session. On a day (today or earlier) the client has a
    // booking, the journal first asks whether this is that booking:
    // booking=<its id> turns the booking into this session (one row, one
    // package draw, one fee), booking=separate logs a session of its own.
    // Each write runs with the workspace lock released (a stalled database
    // must not hold every page load): the form is read under the lock, the
    // statement runs without it, and the lock is taken again for the reload.
    actions.add("journal", "add", [](ActionContext& cx) {
        std::string answer = cx.form.get("booking");
        std::string clientId;
        store::CalendarDate today;
        bool asking = false;
        auto values = cx.edit([&](WorkspaceState& s) -> std::optional<NewSession> {
            auto& st = s.slice<JournalState>();
            applyJournalFields(st.form, cx.form, s.clock.localToday());
            clientId = s.slice<workspace::SelectedClient>().id();
            if (clientId.empty()) return std::nullopt;
            requireJournalValues(s.texts, st.form);
            auto v = validateJournal(st.form);  // the page's required fields keep a failure from happening
            if (!v) return v;
            today = s.clock.localToday();
            st.bookingMatch.reset();
            // "Yes" names a booking: only an open booking of this card's
            // client on the session's day can become it (anything else, a
            // booking gone meanwhile included, is logged as a session of its own).
            if (!answer.empty() && answer != "separate") {
                bool open = false;
                for (const auto& row : s.slice<workspace::SelectedClient>().sessions) {
                    if (row.text("id") != answer) continue;
                    const Session b = sessionFromRow(row);
                    open = b.client_id == clientId && b.session_date == v->date &&
                           (b.appt_status == "scheduled" || b.appt_status == "confirmed");
                }
                if (!open) answer = "separate";
            }
            if (answer.empty() && !(today < v->date)) {
                std::vector<Session> own;
                for (const auto& row : s.slice<workspace::SelectedClient>().sessions) own.push_back(sessionFromRow(row));
                if (const Session* booking = bookingOnDay(own, clientId, v->date)) {
                    st.bookingMatch = booking->id;
                    asking = true;
                }
            }
            return v;
        });
        if (asking) return cx.rerender(Region::Dialogs);
        auto* db = cx.database();
        if (!values || !db) return;
        bool saved = false;
        if (!answer.empty() && answer != "separate") {
            auto held = markHeld(*db, answer, today, *values);
            if (!held) {
                store::logError("Error adding session:", held.error().message);
                return;
            }
            // A booking gone meanwhile (deleted, held or missed in another
            // window): the session is logged on its own, nothing typed is lost.
            saved = held->changed && held->clientId == clientId;
        }
        if (!saved) {
            if (auto r = addSession(*db, clientId, *values); !r) {
                // The form keeps its contents; the list is unchanged.
                store::logError("Error adding session:", r.error().message);
                if (clientGone(r.error()))
                    cx.edit([&](WorkspaceState& s) { cx.alert(std::string(s.texts.get("sessionClientDeleted"))); });
                return;
            }
        }
        cx.edit([&](WorkspaceState& s) {
            resetAfterSave(s.slice<JournalState>().form, s.clock.localToday());
            cx.changeCycle(s, {}, ofClient(clientId));
            cx.events().announce(std::string(s.texts.get("announceSessionSaved")));
        });
    });

    // "Mark as held" (card timeline, calendar day window, upcoming list):
    // the booking becomes the logged session and opens for its notes. A
    // `close` names the dialog the button sat in (the day window), which
    // closes so that the card shows.
    actions.add("journal", "held", [&screen = shell.screen](ActionContext& cx) {
        const std::string id = requiredId(cx);
        const std::string closeDialog = cx.form.get("close");
        auto* db = cx.database();
        if (!db) return;
        const store::CalendarDate today = cx.edit([&](WorkspaceState& s) { return s.clock.localToday(); });
        auto held = markHeld(*db, id, today);
        if (!held) {
            store::logError("Failed to update appointment status:", held.error().message);
            return;
        }
        if (!held->changed) return;  // already held, missed, gone, or its day is ahead
        cx.edit([&](WorkspaceState& s) {
            cx.changeCycle(s, {}, ofClient(held->clientId));
            if (!closeDialog.empty())
                if (const workspace::DialogSpec* d = screen.dialog(closeDialog); d && d->close) {
                    d->close(s);
                    s.enlargedDialogs.erase(closeDialog);
                }
            openForNotes(*db, s, held->clientId, id);
        });
        cx.events().scrollTop();
    });

    // ---- editing a logged session ------------------------------------------
    actions.add("journal", "edit", [](ActionContext& cx) {
        const std::string id = requiredId(cx);
        cx.edit([&](WorkspaceState& s) {
            auto session = cardSession(s, id);
            if (!session || !session->appt_status.empty()) throw BadRequest("not a logged session of the card");
            s.slice<JournalState>().edit = editFormFrom(*session);
        });
    });

    actions.add("journal", "edit-field", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            auto& edit = s.slice<JournalState>().edit;
            if (!edit.id.empty() && cx.form.get("id") == edit.id) applyEditFields(edit, cx.form);
        });
        cx.noRerender();
    });

    actions.add("journal", "edit-cancel", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { s.slice<JournalState>().edit = {}; });
    });

    // The same checks as adding a session (a time, when given, is a clock
    // time); the change cycle as for adding.
    actions.add("journal", "edit-save", [](ActionContext& cx) {
        const std::string id = requiredId(cx);
        std::string owner;
        auto values = cx.edit([&](WorkspaceState& s) -> std::optional<EditedSession> {
            auto& edit = s.slice<JournalState>().edit;
            if (edit.id != id) throw BadRequest("this session is not open for editing");
            applyEditFields(edit, cx.form);
            requireEditValues(s.texts, edit);
            owner = ownerIn(s.slice<workspace::WorkspaceData>().sessions, id);
            return validateEdit(edit);
        });
        auto* db = cx.database();
        if (!values || !db) return;
        if (auto r = updateSession(*db, id, *values); !r) {
            // The editor keeps what was typed.
            store::logError("Error updating session:", r.error().message);
            return;
        }
        cx.edit([&](WorkspaceState& s) {
            auto& edit = s.slice<JournalState>().edit;
            if (edit.id == id) edit = {};
            cx.changeCycle(s, {}, ofClient(owner));
        });
    });

    actions.add("journal", "show-all", [](ActionContext& cx) {
        const std::string id = requiredId(cx);
        cx.edit([&](WorkspaceState& s) { s.slice<JournalState>().notesShownWhole.insert(id); });
    });

    actions.add("journal", "delete", [](ActionContext& cx) {
        const std::string id = requiredId(cx);
        auto* db = cx.database();
        if (!db) return;
        std::string owner = cx.edit([&](WorkspaceState& s) {
            return ownerIn(s.slice<workspace::WorkspaceData>().sessions, id);
        });
        if (auto r = deleteSession(*db, id); !r) {
            store::logError("Error deleting session:", r.error().message);
            return;
        }
        cx.edit([&](WorkspaceState& s) { cx.changeCycle(s, {}, ofClient(std::move(owner))); });
    });

    actions.add("journal", "ai-delete", [](ActionContext& cx) {
        const std::string id = requiredId(cx);
        auto field = aiFieldFromName(cx.form.get("field"));
        if (!field) throw BadRequest("unknown result field");
        auto* db = cx.database();
        if (!db) return;
        std::string owner = cx.edit([&](WorkspaceState& s) {
            return ownerIn(s.slice<workspace::WorkspaceData>().sessions, id);
        });
        if (auto r = setAiResult(*db, id, *field, std::nullopt); !r) {
            store::logError("Error deleting AI result:", r.error().message);
            return;
        }
        cx.edit([&](WorkspaceState& s) { cx.changeCycle(s, {}, ofClient(std::move(owner))); });
    });

    // ---- packages ----------------------------------------------------------
    actions.add("packages", "sell-open", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { s.slice<JournalState>().sell.open = true; });
        cx.rerender(Region::Dialogs);
    });

    actions.add("packages", "field", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { applySellFields(s.slice<JournalState>().sell, cx.form); });
        cx.noRerender();
    });

    actions.add("packages", "preset", [](ActionContext& cx) {
        auto presets = packagePresets();
        const std::string index = cx.form.get("index");
        if (index.size() != 1 || index[0] < '0' || index[0] >= static_cast<char>('0' + presets.size()))
            throw BadRequest("unknown preset");
        const PackagePreset& p = presets[static_cast<std::size_t>(index[0] - '0')];
        cx.edit([&](WorkspaceState& s) {
            auto& sell = s.slice<JournalState>().sell;
            applySellFields(sell, cx.form);
            sell.name = std::string(s.texts.get(p.key));
            sell.sessions = std::to_string(p.sessions);
        });
        cx.rerender(Region::Dialogs);
    });

    actions.add("packages", "sell", [](ActionContext& cx) {
        std::string clientId;
        auto values = cx.edit([&](WorkspaceState& s) -> std::optional<NewPackage> {
            auto& sell = s.slice<JournalState>().sell;
            applySellFields(sell, cx.form);
            clientId = s.slice<workspace::SelectedClient>().id();
            if (clientId.empty()) return std::nullopt;
            requireSellValues(s.texts, sell);
            return validateSell(sell);  // nothing happens on a failure; the form stays open
        });
        auto* db = cx.database();
        if (!values || !db) return;
        if (auto r = sellPackage(*db, clientId, *values); !r) {
            store::logError("Package could not be sold:", r.error().message);
            if (clientGone(r.error()))
                cx.edit([&](WorkspaceState& s) { cx.alert(std::string(s.texts.get("packageClientDeleted"))); });
            return;
        }
        cx.edit([&](WorkspaceState& s) {
            resetSellForm(s.slice<JournalState>().sell, s.clock.localToday());
            s.enlargedDialogs.erase(std::string(kSellDialog));
            cx.changeCycle(s, {}, ofClient(clientId));  // reloads the card's packages too
            cx.events().announce(std::string(s.texts.get("announcePackageSaved")));
        });
    });

    actions.add("receipts", "issue", issueReceipt);
    actions.add("packages", "delete", [](ActionContext& cx) {
        const std::string id = requiredId(cx);
        auto* db = cx.database();
        if (!db) return;
        // The package's sessions are its client's own.
        std::string owner = cx.edit([&](WorkspaceState& s) {
            return ownerIn(s.slice<workspace::WorkspaceData>().packages, id);
        });
        if (auto r = deletePackage(*db, id); !r) {
            store::logError("Package delete failed:", r.error().message);
            return;
        }
        cx.edit([&](WorkspaceState& s) { cx.changeCycle(s, {}, ofClient(std::move(owner))); });
    });
}

}  // namespace sl::billing
