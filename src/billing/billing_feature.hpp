#pragma once
// The session journal and packages on the client card: the "Add New Session
// Note" form, the session timeline with its stored results, the packages
// section and the sell dialog.
//
// Routes (POST /act/…):
//   journal/field (form fields) · journal/add [booking=id|separate] · journal/delete id
//   journal/held id [close=dialog] · journal/edit id · journal/edit-field · journal/edit-save
//   journal/edit-cancel
//   journal/ai-delete id,field · journal/ai id,field · journal/suggest (form fields)
//   journal/dictation-error error (the page's recogniser failed: log line)
//   packages/sell-open · packages/preset index · packages/field · packages/sell
//   packages/delete id
//   receipts/issue kind=session|package, id
#include "billing/journal.hpp"
#include "billing/packages.hpp"
#include "ui/html.hpp"
#include "ui/texts.hpp"
#include "workspace/shell.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace sl::store {
class Database;
}

namespace sl::billing {

inline constexpr std::string_view kSellDialog = "sell-package";
// "Is this the booked session?" -- asked when a session is logged on a day
// the client has a booking.
inline constexpr std::string_view kBookingMatchDialog = "booking-match";

struct BillingWiring {
    // The open database, or nullptr while it is not ready.
    std::function<store::Database*()> database;
};

// The feature's interface state (a slice of WorkspaceState); lives for the run.
struct JournalState {
    JournalForm form;
    SellForm sell;
    // The logged session open for editing in the timeline (id "" = none).
    SessionEditForm edit;
    // Sessions whose long notes the timeline shows whole ("Show all");
    // the others show the first kNotePreviewBytes.
    std::set<std::string> notesShownWhole;
    // The booking a session being logged may be (the question is open).
    std::optional<std::string> bookingMatch;
    // Each client's next ideal window (earliest listed transit alert ahead),
    // taken from the published alert list by every reload.
    NextWindows nextWindows;
    // What the windows were taken from: the alert list's version and the
    // first UTC day still counted (they change only when either moves).
    std::optional<std::pair<std::uint64_t, std::int64_t>> nextWindowsKey;
};

void registerBilling(workspace::Shell& shell, BillingWiring wiring);

// The timeline shows this much of a long note (bytes, cut at a character's
// start) until "Show all" is pressed, so a card never grows with one note.
inline constexpr std::size_t kNotePreviewBytes = 4000;
// The AI buttons of the journal (journal/ai id,field · journal/suggest);
// registerBilling calls it.
void registerJournalAi(workspace::Shell& shell);

// POST /act/receipts/issue (receipts_actions.cpp).
void issueReceipt(workspace::ActionContext& cx);

// ---- the card's sections (views; no SQL) ----------------------------------
void renderPackagesSection(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderSessionTimeline(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderSessionForm(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderSellDialog(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderBookingMatchDialog(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);

}  // namespace sl::billing
