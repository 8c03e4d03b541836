// The session timeline and the "Add New Session Note" form of the card.
#include "ai/assistant.hpp"
#include "billing/billing_feature.hpp"
#include "billing/billing_icons.hpp"
#include "billing/note_markup.hpp"
#include "billing/records.hpp"
#include "billing/view_helpers.hpp"
#include "ui/currency.hpp"
#include "ui/dialog.hpp"
#include "ui/icons.hpp"
#include "ui/inline_texts.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

namespace sl::billing {

using ui::flag;
using ui::Html;
using ui::Icon;

namespace {

struct AiFieldView {
    AiField field;
    std::string_view button, loading, title, deleteTitle, cls;
};
constexpr AiFieldView kAiFields[] = {
    {AiField::Summary, "aiSummaryBtn", "aiSummaryLoading", "aiSummaryTitle", "aiSummaryDeleteTitle", "ai-summary"},
    {AiField::Suggestions, "aiSuggestionsBtn", "aiSuggestionsLoading", "aiSuggestionsTitle", "aiSuggestionsDeleteTitle",
     "ai-suggestions"},
    {AiField::Comments, "aiCommentsBtn", "aiCommentsLoading", "aiCommentsTitle", "aiCommentsDeleteTitle",
     "ai-comments"},
};

// "Mark as held" (or "Held") for a booking whose day has come.
void heldButton(Html& h, const Session& s, std::string_view label, std::string_view cls) {
    h.open("button", {{"type", "button"}, {"class", std::string("btn btn-small ") + std::string(cls)},
                      {"hx-post", "/act/journal/held"}, {"hx-vals", hxVals("id", s.id)}, {"hx-disabled-elt", "this"}});
    ui::icon(h, Icon::Check);
    h.text(label);
    h.close("button");
}

void renderEditForm(Html& h, const SessionEditForm& f, const ui::Texts& t) {
    constexpr std::string_view kField = "/act/journal/edit-field";
    const std::string idPart = "edit-" + f.id.substr(0, 8);
    auto fieldId = [&](std::string_view name) { return idPart + "-" + std::string(name); };
    h.open("form", {{"class", "session-edit"}, {"autocomplete", "off"}, {"hx-post", "/act/journal/edit-save"},
                    {"hx-trigger", "submit"}, {"hx-vals", hxVals("id", f.id)}});
    h.leaf("h4", {{"class", "serif-heading session-edit-title"}}, t.get("editSession"));
    h.open("div", {{"class", "field-row"}});
    h.open("div", {{"class", "col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", fieldId("date")}}, t.get("sessionDateLabel"));
    h.empty("input", {{"type", "date"}, {"class", "field"}, {"id", fieldId("date")}, {"name", "date"},
                      {"value", f.date}, flag("required"), {"hx-post", kField}, {"hx-vals", hxVals("id", f.id)}});
    h.close("div");
    h.open("div", {{"class", "col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", fieldId("time")}}, t.get("sessionTime"));
    h.empty("input", {{"type", "time"}, {"class", "field"}, {"id", fieldId("time")}, {"name", "time"},
                      {"value", f.time}, {"hx-post", kField}, {"hx-vals", hxVals("id", f.id)}});
    h.close("div");
    h.close("div");
    h.leaf("label", {{"class", "field-label"}, {"for", fieldId("topic")}}, t.get("sessionTopicLabel"));
    h.empty("input", {{"type", "text"}, {"class", "field"}, {"id", fieldId("topic")}, {"name", "topic"},
                      {"value", f.topic}, {"placeholder", t.get("topicPlaceholder")}, flag("required"),
                      {"hx-post", kField}, {"hx-vals", hxVals("id", f.id)},
                      {"hx-trigger", "input changed delay:400ms, change"}});
    h.open("div", {{"class", "field-row fee-row"}});
    h.open("div", {{"class", "fee-col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", fieldId("fee")}}, t.get("feePlaceholder"));
    h.empty("input", {{"type", "number"}, {"class", "field"}, {"id", fieldId("fee")}, {"name", "fee"},
                      {"value", f.fee}, {"min", "0"}, {"step", "1"}, flag("required"), {"hx-post", kField},
                      {"hx-vals", hxVals("id", f.id)}});
    h.close("div");
    h.open("div", {{"class", "currency-col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", fieldId("currency")}}, t.get("currencyUnit"));
    ui::renderCurrencySelect(h, "currency", f.currency,
                             {{"class", "field"}, {"id", fieldId("currency")}, {"hx-post", kField},
                              {"hx-vals", hxVals("id", f.id)}});
    h.close("div");
    h.close("div");
    h.leaf("label", {{"class", "field-label"}, {"for", fieldId("notes")}}, t.get("sessionNotesLabel"));
    // The notes take the focus: a booking just marked as held opens here.
    h.leaf("textarea", {{"class", "field"}, {"id", fieldId("notes")}, {"name", "notes"}, {"rows", "8"},
                        {"placeholder", t.get("notesPlaceholder")}, {"hx-post", kField},
                        {"hx-vals", hxVals("id", f.id)}, {"hx-trigger", "input changed delay:400ms, change"},
                        flag("autofocus")},
           f.notes);
    h.leaf("label", {{"class", "field-label"}, {"for", fieldId("focus")}}, t.get("nextSessionReminder"));
    h.leaf("textarea", {{"class", "field"}, {"id", fieldId("focus")}, {"name", "focus"}, {"rows", "2"},
                        {"placeholder", t.get("reminderPlaceholder")}, {"hx-post", kField},
                        {"hx-vals", hxVals("id", f.id)}, {"hx-trigger", "input changed delay:400ms, change"}},
           f.focus);
    h.open("div", {{"class", "session-edit-buttons"}});
    h.leaf("button", {{"type", "button"}, {"class", "btn btn-ghost"}, {"hx-post", "/act/journal/edit-cancel"}},
           t.get("cancel"));
    h.open("button", {{"type", "submit"}, {"class", "btn btn-primary"}});
    ui::icon(h, Icon::Check);
    h.text(t.get("saveChanges"));
    h.close("button");
    h.close("div");
    h.close("form");
}

// `showAuthor`: more than one database role has logged this client's
// sessions (a shared server), so each entry names who logged it.
void renderSessionEntry(Html& h, const Session& s, const ui::Texts& t, const JournalState& st,
                        store::CalendarDate today, bool showAuthor) {
    const BookingState booking = bookingState(s, today);
    const bool logged = booking == BookingState::Logged;
    std::string itemClass = "timeline-item";
    if (!logged) itemClass += " is-booking";
    h.open("li", {{"class", itemClass}, {"data-session", s.id}});
    h.leaf("span", {{"class", "timeline-marker"}, {"aria-hidden", "true"}}, "");
    h.open("article", {{"class", "timeline-card notebook-card"}});
    if (logged && st.edit.id == s.id) {
        renderEditForm(h, st.edit, t);
        h.close("article");
        h.close("li");
        return;
    }
    h.open("div", {{"class", "timeline-head"}});
    h.open("div", {{"class", "timeline-title"}});
    h.leaf("h3", {{"class", "serif-heading session-topic"}}, s.topic.empty() ? t.get("topicNotEntered") : s.topic);
    h.open("div", {{"class", "session-date"}});
    h.text(t.get("sessionDate"));
    h.text(" ");
    h.text(longDate(s.session_date, t));
    if (!s.session_time.empty()) {
        h.open("span", {{"class", "time-chip"}});
        extraIcon(h, ExtraIcon::Clock);
        h.text(s.session_time);
        h.close("span");
    }
    if (showAuthor && !s.created_by.empty())
        h.leaf("span", {{"class", "session-author"}}, t.fill("loggedBy", {{"role", s.created_by}}));
    h.close("div");
    h.close("div");
    h.open("div", {{"class", "timeline-tools"}});
    if (booking == BookingState::Booked) {
        h.leaf("span", {{"class", "badge badge-booked"}},
               s.appt_status == "confirmed" ? t.get("apptConfirmed") : t.get("apptBooked"));
    } else if (booking == BookingState::NoShow) {
        h.leaf("span", {{"class", "badge badge-noshow"}}, t.get("apptNoShow"));
    } else if (booking == BookingState::Due) {
        heldButton(h, s, t.get("markHeld"), "btn-primary held-btn");
    }
    if (!s.package_id.empty()) {
        h.open("span", {{"class", "badge badge-package"}, {"title", t.get("sessionFromPackage")}});
        extraIcon(h, ExtraIcon::Package);
        h.text(t.get("sessionFromPackage"));
        h.close("span");
    } else {
        h.leaf("span", {{"class", "badge badge-fee"}}, fmt::format("{}{}", shownCurrency(s.currency), s.fee));
    }
    if (logged) {
        // A receipt is for what was held (a booking is not yet a paid item).
        // Disabled while this receipt is being produced.
        h.open("button", {{"type", "button"}, {"class", "btn btn-icon receipt-btn"}, {"title", t.get("receiptBtn")},
                          {"aria-label", t.get("receiptBtn")}, {"hx-post", "/act/receipts/issue"},
                          {"hx-vals", hxVals("kind", "session", "id", s.id)}, {"hx-disabled-elt", "this"}});
        ui::icon(h, Icon::Receipt);
        h.close("button");
        h.open("button", {{"type", "button"}, {"class", "btn btn-icon session-edit-btn"}, {"title", t.get("editSession")},
                          {"aria-label", t.get("editSession")}, {"hx-post", "/act/journal/edit"},
                          {"hx-vals", hxVals("id", s.id)}});
        extraIcon(h, ExtraIcon::Pencil);
        h.close("button");
    }
    h.open("button", {{"type", "button"}, {"class", "btn btn-icon session-delete"}, {"title", t.get("deleteSession")},
                      {"aria-label", t.get("deleteSession")}, {"hx-post", "/act/journal/delete"},
                      {"hx-vals", hxVals("id", s.id)}, {"hx-confirm", t.get("confirmDeleteSession")}});
    ui::icon(h, Icon::Trash);
    h.close("button");
    h.close("div");
    h.close("div");

    if (booking == BookingState::Overdue) {
        // Neither held nor missed, and its day has passed.
        h.open("div", {{"class", "held-question"}});
        h.leaf("span", {{"class", "held-question-text"}}, t.get("apptDidTakePlace"));
        heldButton(h, s, t.get("apptHeld"), "btn-primary held-btn");
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-small btn-outline noshow-btn"},
                          {"hx-post", "/act/appointments/no-show"}, {"hx-vals", hxVals("id", s.id)}},
               t.get("apptNoShow"));
        h.close("div");
    }
    if (s.notes.empty()) h.leaf("p", {{"class", "session-notes empty"}}, t.get("notWritten"));
    else if (s.notes.size() <= kNotePreviewBytes || st.notesShownWhole.contains(s.id))
        h.leaf("p", {{"class", "session-notes"}}, s.notes);  // line breaks kept by white-space: pre-wrap
    else {
        std::size_t cut = kNotePreviewBytes;
        while (cut > 0 && (static_cast<unsigned char>(s.notes[cut]) & 0xC0) == 0x80) --cut;  // a character's start
        h.leaf("p", {{"class", "session-notes"}}, s.notes.substr(0, cut) + " …");
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-small btn-outline notes-show-all"},
                          {"hx-post", "/act/journal/show-all"}, {"hx-vals", hxVals("id", s.id)}},
               t.get("notesShowAll"));
    }

    if (!s.next_session_focus.empty()) {
        h.open("div", {{"class", "next-focus"}});
        h.leaf("div", {{"class", "next-focus-title"}}, t.get("nextSessionFocus"));
        h.leaf("p", {{"class", "next-focus-text"}}, s.next_session_focus);
        h.close("div");
    }

    if (!s.notes.empty()) {
        h.open("div", {{"class", "ai-area"}});
        h.open("div", {{"class", "ai-buttons"}});
        // While one analysis of this session runs, all three buttons are
        // disabled and the running one reads "…ing" (also when the card is
        // redrawn meanwhile by another action).
        const bool busy = ai::inFlight().running("session:" + s.id);
        for (const auto& f : kAiFields) {
            const bool running = busy && ai::inFlight().running("session:" + s.id + ":" + std::string(aiColumn(f.field)));
            h.open("button", {{"type", "button"},
                              {"class", fmt::format("btn btn-small ai-btn {}{}", f.cls, running ? " htmx-request" : "")},
                              {"hx-post", "/act/journal/ai"},
                              {"hx-vals", hxVals("id", s.id, "field", aiColumn(f.field))},
                              {"hx-disabled-elt", "this"},
                              flag("disabled", busy)});
            h.leaf("span", {{"class", "busy-idle"}}, t.get(f.button));
            h.leaf("span", {{"class", "busy-text"}}, t.get(f.loading));
            h.close("button");
        }
        h.close("div");
        for (const auto& f : kAiFields) {
            const std::string& text = aiText(s, f.field);
            if (text.empty()) continue;
            h.open("section", {{"class", fmt::format("ai-result {}", f.cls)}});
            h.open("div", {{"class", "ai-result-head"}});
            h.leaf("h4", {{"class", "ai-result-title"}}, t.get(f.title));
            h.open("button", {{"type", "button"}, {"class", "btn btn-icon ai-delete"}, {"title", t.get(f.deleteTitle)},
                              {"aria-label", t.get(f.deleteTitle)}, {"hx-post", "/act/journal/ai-delete"},
                              {"hx-vals", hxVals("id", s.id, "field", aiColumn(f.field))},
                              {"hx-confirm", t.get("aiDeleteConfirm")}});
            ui::icon(h, Icon::Trash);
            h.close("button");
            h.close("div");
            renderNoteMarkup(h, text);
            h.close("section");
        }
        h.close("div");
    }
    h.close("article");
    h.close("li");
}

void dictationButton(Html& h, std::string_view target, const ui::Texts& t) {
    // The page's speech recogniser (web/dictation.js) does the listening; the
    // button carries the texts it shows and the alert for a platform without one.
    const std::string_view unsupported = ui::inlineText(t, ui::InlineText::DictationUnsupported);
    h.open("button", {{"type", "button"}, {"class", "btn btn-small btn-dictation"}, {"data-dictation", target},
                      {"data-lang", recognitionLanguage(t.code())}, {"data-idle", t.get("voiceDictation")},
                      {"data-listening", t.get("dictationListening")}, {"data-unsupported", unsupported},
                      {"title", t.get("voiceDictation")}});
    extraIcon(h, ExtraIcon::Mic, "mic");
    extraIcon(h, ExtraIcon::Stop, "stop");
    h.leaf("span", {{"class", "dictation-label"}}, t.get("voiceDictation"));
    h.close("button");
}

}  // namespace

void renderSessionTimeline(Html& h, const workspace::WorkspaceState& s, const ui::Texts& t) {
    const auto& card = s.slice<workspace::SelectedClient>();
    if (card.sessions.empty()) {
        h.open("div", {{"class", "empty-state timeline-empty"}});
        h.leaf("p", {{"class", "empty-title"}}, t.get("noSessionYet"));
        h.leaf("p", {{"class", "empty-text"}}, t.get("noSessionText"));
        h.close("div");
        return;
    }
    const auto& st = s.slice<JournalState>();
    const store::CalendarDate today = s.clock.localToday();
    h.open("ol", {{"class", "timeline"}, {"id", "session-timeline"}});
    std::vector<Session> sessions;
    sessions.reserve(card.sessions.size());
    for (const auto& row : card.sessions) sessions.push_back(sessionFromRow(row));
    bool severalAuthors = false;
    for (const auto& one : sessions)
        if (!one.created_by.empty() && one.created_by != sessions.front().created_by) severalAuthors = true;
    for (const auto& one : sessions) renderSessionEntry(h, one, t, st, today, severalAuthors);
    h.close("ol");
}

void renderBookingMatchDialog(Html& h, const workspace::WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<JournalState>();
    const auto& card = s.slice<workspace::SelectedClient>();
    if (!st.bookingMatch || !card.client) return;
    std::optional<Session> booking;
    for (const auto& row : card.sessions)
        if (row.text("id") == *st.bookingMatch) booking = sessionFromRow(row);
    if (!booking) return;
    ui::DialogModel m;
    m.id = std::string(kBookingMatchDialog);
    m.title = std::string(t.get("bookingMatchTitle"));
    m.widthClass = "dialog-narrow";
    ui::renderDialog(h, m, t, [&] {
        std::string when = longDate(booking->session_date, t);
        if (!booking->session_time.empty()) when += " · " + booking->session_time;
        h.leaf("p", {{"class", "booking-match-text"}},
               t.fill("bookingMatchText", {{"name", card.client->text("name")}, {"date", when}}));
        if (!booking->topic.empty()) h.leaf("p", {{"class", "booking-match-topic"}}, booking->topic);
        h.open("div", {{"class", "booking-match-buttons"}});
        h.open("button", {{"type", "button"}, {"class", "btn btn-primary"}, {"hx-post", "/act/journal/add"},
                          {"hx-vals", hxVals("booking", booking->id)}, {"hx-disabled-elt", "this"}});
        ui::icon(h, Icon::Check);
        h.text(t.get("bookingMatchYes"));
        h.close("button");
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline"}, {"hx-post", "/act/journal/add"},
                          {"hx-vals", hxVals("booking", "separate")}, {"hx-disabled-elt", "this"}},
               t.get("bookingMatchNo"));
        h.close("div");
    });
}

void renderSessionForm(Html& h, const workspace::WorkspaceState& s, const ui::Texts& t) {
    const JournalForm& f = s.slice<JournalState>().form;
    constexpr std::string_view kField = "/act/journal/field";
    h.open("form", {{"id", "session-form"}, {"class", "session-form notebook-card"}, {"autocomplete", "off"},
                    {"hx-post", "/act/journal/add"}, {"hx-trigger", "submit"}});

    h.leaf("label", {{"class", "field-label"}, {"for", "session-date"}}, t.get("sessionDateLabel"));
    h.empty("input", {{"type", "date"}, {"class", "field"}, {"id", "session-date"}, {"name", "date"},
                      {"value", journalDateShown(f, s.clock.localToday())}, flag("required"), {"hx-post", kField}});

    h.leaf("label", {{"class", "field-label"}, {"for", "session-topic"}}, t.get("sessionTopicLabel"));
    h.empty("input", {{"type", "text"}, {"class", "field"}, {"id", "session-topic"}, {"name", "topic"},
                      {"value", f.topic}, {"placeholder", t.get("topicPlaceholder")}, flag("required"),
                      {"hx-post", kField}, {"hx-trigger", "input changed delay:400ms, change"}});

    h.open("div", {{"class", "field-row fee-row"}});
    h.open("div", {{"class", "fee-col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", "session-fee"}}, t.get("feePlaceholder"));
    h.empty("input", {{"type", "number"}, {"class", "field"}, {"id", "session-fee"}, {"name", "fee"},
                      {"value", f.fee}, {"placeholder", "120"}, {"min", "0"}, {"step", "1"}, flag("required"),
                      {"hx-post", kField}});
    h.close("div");
    h.open("div", {{"class", "currency-col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", "session-currency"}}, t.get("currencyUnit"));
    ui::renderCurrencySelect(h, "currency", f.currency,
                             {{"class", "field"}, {"id", "session-currency"}, {"hx-post", kField}});
    h.close("div");
    h.close("div");

    h.open("div", {{"class", "label-row"}});
    h.leaf("label", {{"class", "field-label"}, {"for", "session-notes"}}, t.get("sessionNotesLabel"));
    dictationButton(h, "notes", t);
    h.close("div");
    h.leaf("textarea", {{"class", "field"}, {"id", "session-notes"}, {"name", "notes"}, {"rows", "8"},
                        {"placeholder", t.get("notesPlaceholder")}, {"hx-post", kField},
                        {"hx-trigger", "input changed delay:400ms, change"}},
           f.notes);

    h.open("div", {{"class", "label-row"}});
    h.leaf("label", {{"class", "field-label"}, {"for", "session-focus"}}, t.get("nextSessionReminder"));
    h.open("div", {{"class", "label-tools"}});
    // Sends the form's notes and topic as they stand; the answer fills the
    // focus field below.
    const bool suggesting = ai::inFlight().running("suggest-focus");
    h.open("button", {{"type", "button"},
                      {"class", suggesting ? "btn btn-small btn-suggest htmx-request" : "btn btn-small btn-suggest"},
                      {"hx-post", "/act/journal/suggest"}, {"hx-include", "#session-notes, #session-topic"},
                      {"hx-disabled-elt", "this"}, flag("disabled", suggesting)});
    h.leaf("span", {{"class", "busy-idle"}}, t.get("suggestFocusBtn"));
    h.leaf("span", {{"class", "busy-text"}}, t.get("interpreting"));
    h.close("button");
    dictationButton(h, "focus", t);
    h.close("div");
    h.close("div");
    h.leaf("textarea", {{"class", "field"}, {"id", "session-focus"}, {"name", "focus"}, {"rows", "2"},
                        {"placeholder", t.get("reminderPlaceholder")}, {"hx-post", kField},
                        {"hx-trigger", "input changed delay:400ms, change"}},
           f.focus);

    h.open("button", {{"type", "submit"}, {"class", "btn btn-primary btn-block"}, {"id", "session-save"}});
    ui::icon(h, Icon::Plus);
    h.text(t.get("saveSession"));
    h.close("button");
    h.close("form");
}

}  // namespace sl::billing
