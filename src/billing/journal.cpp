#include "billing/journal.hpp"

#include "money/amounts.hpp"

#include <array>
#include <utility>

namespace sl::billing {

using money::leadingWholeNumber;
using money::parseAmount;

std::optional<NewSession> validateJournal(const JournalForm& form) {
    if (form.date.empty() || form.topic.empty() || form.fee.empty()) return std::nullopt;
    auto date = store::CalendarDate::parse(form.date);
    if (!date) return std::nullopt;
    NewSession s;
    s.date = *date;
    s.topic = form.topic;
    s.notes = form.notes;
    s.focus = form.focus;
    s.fee = parseAmount(form.fee);
    s.currency = form.currency.empty() ? "$" : form.currency;
    return s;
}

BookingState bookingState(const Session& s, store::CalendarDate today) {
    if (s.appt_status.empty()) return BookingState::Logged;
    if (s.appt_status == "no_show") return BookingState::NoShow;
    if (today < s.session_date) return BookingState::Booked;
    return s.session_date == today ? BookingState::Due : BookingState::Overdue;
}

bool canMarkHeld(const Session& s, store::CalendarDate today) {
    const BookingState st = bookingState(s, today);
    return st == BookingState::Due || st == BookingState::Overdue;
}

const Session* bookingOnDay(std::span<const Session> sessions, std::string_view clientId, store::CalendarDate date) {
    const Session* best = nullptr;
    for (const auto& s : sessions) {
        if (s.client_id != clientId || !(s.session_date == date)) continue;
        if (s.appt_status != "scheduled" && s.appt_status != "confirmed") continue;
        // "" sorts before any time: a booking without a time comes first.
        if (!best || s.session_time < best->session_time) best = &s;
    }
    return best;
}

SessionEditForm editFormFrom(const Session& s) {
    SessionEditForm f;
    f.id = s.id;
    f.date = s.session_date.iso();
    f.time = s.session_time.substr(0, 5);
    f.topic = s.topic;
    f.notes = s.notes;
    f.focus = s.next_session_focus;
    f.fee = std::to_string(s.fee);
    f.currency = s.currency.empty() ? "$" : s.currency;
    return f;
}

std::optional<EditedSession> validateEdit(const SessionEditForm& form) {
    if (form.date.empty() || form.topic.empty() || form.fee.empty()) return std::nullopt;
    auto date = store::CalendarDate::parse(form.date);
    if (!date) return std::nullopt;
    EditedSession e;
    e.date = *date;
    e.time = form.time;
    e.topic = form.topic;
    e.notes = form.notes;
    e.focus = form.focus;
    e.fee = parseAmount(form.fee);
    e.currency = form.currency.empty() ? "$" : form.currency;
    return e;
}

void resetAfterSave(JournalForm& form, store::CalendarDate today) {
    form.topic.clear();
    form.notes.clear();
    form.focus.clear();
    form.date = today.iso();
    form.dateTyped = false;
}

void takeJournalDate(JournalForm& form, const std::string& posted, store::CalendarDate today) {
    if (!form.dateTyped && (posted == form.date || posted == today.iso())) {
        form.date = today.iso();
        return;
    }
    form.date = posted;
    form.dateTyped = true;
}

std::string journalDateShown(const JournalForm& form, store::CalendarDate today) {
    return form.dateTyped ? form.date : today.iso();
}

std::string_view aiColumn(AiField field) {
    switch (field) {
        case AiField::Summary: return "summary";
        case AiField::Suggestions: return "suggestions";
        case AiField::Comments: return "comments";
    }
    return "summary";
}

std::optional<AiField> aiFieldFromName(std::string_view name) {
    for (AiField f : {AiField::Summary, AiField::Suggestions, AiField::Comments})
        if (aiColumn(f) == name) return f;
    return std::nullopt;
}

const std::string& aiText(const Session& session, AiField field) {
    switch (field) {
        case AiField::Summary: return session.summary;
        case AiField::Suggestions: return session.suggestions;
        case AiField::Comments: return session.comments;
    }
    return session.summary;
}

std::string_view recognitionLanguage(std::string_view code) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kMap{{
        {"en", "en-US"}, {"tr", "tr-TR"}, {"de", "de-DE"}, {"es", "es-ES"}, {"fr", "fr-FR"},
        {"pt", "pt-BR"}, {"ru", "ru-RU"}, {"th", "th-TH"}, {"zh", "zh-CN"}, {"hi", "hi-IN"},
        {"ja", "ja-JP"}, {"it", "it-IT"}, {"id", "id-ID"},
    }};
    for (const auto& [k, v] : kMap)
        if (k == code) return v;
    return "en-US";
}

std::string dictationErrorCode(std::string_view reported) {
    if (reported.empty() || reported.size() > 40) return "unknown";
    for (char c : reported)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_')) return "unknown";
    return std::string(reported);
}

}  // namespace sl::billing
