#pragma once
// The session journal's form and the rules around it. The form's values last
// for the whole run: closing the card or opening another client keeps them.
#include "billing/records.hpp"
#include "store/value.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sl::billing {

enum class DictationTarget { None, Notes, Focus };

struct JournalForm {
    std::string date;  // "YYYY-MM-DD"; today's date at start
    // The person chose the date. Until then it follows the clock: a form
    // opened before midnight and saved after it takes the new day.
    bool dateTyped = false;
    std::string topic;
    std::string notes;
    std::string focus;
    std::string fee = "120";
    std::string currency = "$";
    DictationTarget dictation = DictationTarget::None;
};

// What the insert receives.
struct NewSession {
    store::CalendarDate date;
    std::string topic;
    std::string notes;
    std::string focus;
    std::int64_t fee = 0;  // leading whole number of the fee text, 0 when none
    std::string currency;
};

// The form's values ready for the insert, or nothing while the date, the
// topic or the fee is empty (the form cannot be submitted then) or the date
// is not a calendar date.
std::optional<NewSession> validateJournal(const JournalForm& form);

// After a saved session: topic, notes and focus empty, the date back to
// today (following the clock again); fee and currency keep their values for
// the next session.
void resetAfterSave(JournalForm& form, store::CalendarDate today);

// Takes the date the page sent. While the date was never chosen, the page
// sends the default it was drawn with (the form's date, or today's in a page
// drawn after midnight): the date then stays today's. Anything else was
// chosen, and is kept from then on.
void takeJournalDate(JournalForm& form, const std::string& posted, store::CalendarDate today);
// The date the form shows: the chosen one, else today's.
std::string journalDateShown(const JournalForm& form, store::CalendarDate today);

// ---- a booking becomes the session that was held --------------------------
//
// A booked row (`appt_status` 'scheduled' or 'confirmed') turns into the
// logged session once its day has come: "Mark as held" clears the status on
// the same row (same id, date, time, fee and currency) and draws a package
// down at that moment, so the consultation is one row that counts once --
// never a booking plus a second, logged copy.

enum class BookingState {
    Logged,   // appt_status NULL: an ordinary logged session
    Booked,   // scheduled or confirmed, its day still ahead
    Due,      // scheduled or confirmed, today: "Mark as held"
    Overdue,  // scheduled or confirmed, its day passed: "Did this session take place?"
    NoShow,   // the client missed it
};
// `today` is the astrologer's own calendar day (the computer's local date).
BookingState bookingState(const Session& session, store::CalendarDate today);
// Due or overdue: the row may be marked as held.
bool canMarkHeld(const Session& session, store::CalendarDate today);

// The client's booking (scheduled or confirmed) on `date` that a session
// logged for that day may be, earliest time first; nullptr when none.
const Session* bookingOnDay(std::span<const Session> sessions, std::string_view clientId, store::CalendarDate date);

// ---- editing a logged session ---------------------------------------------

// The timeline's editor of one logged session; empty id = none open.
struct SessionEditForm {
    std::string id;
    std::string date;  // "YYYY-MM-DD"
    std::string time;  // "HH:MM" or ""
    std::string topic;
    std::string notes;
    std::string focus;
    std::string fee;
    std::string currency;
};
SessionEditForm editFormFrom(const Session& session);

struct EditedSession {
    store::CalendarDate date;
    std::string time;  // "" = none (NULL)
    std::string topic;
    std::string notes;
    std::string focus;
    std::int64_t fee = 0;
    std::string currency;
};
// As validateJournal: nothing while the date, the topic or the fee is empty
// or the date is no calendar date.
std::optional<EditedSession> validateEdit(const SessionEditForm& form);

// The stored generative-text results of a session, in the order shown.
enum class AiField { Summary, Suggestions, Comments };
// Column name of a result field; the only texts ever put into the UPDATE.
std::string_view aiColumn(AiField field);
// The field named by a form value ("summary", "suggestions", "comments").
std::optional<AiField> aiFieldFromName(std::string_view name);
const std::string& aiText(const Session& session, AiField field);

// Interface language → recognition language for dictation ("en-US" for any
// code not in the table).
std::string_view recognitionLanguage(std::string_view languageCode);

// A speech recogniser's error code as it may go into the diagnostic log:
// letters, '-' and '_', at most 40 of them; anything else is "unknown" (the
// page sends it, so it is outside input and never copied as text).
std::string dictationErrorCode(std::string_view reported);

}  // namespace sl::billing
