// The session form: what can be saved, what the insert receives, what stays
// for the next session.
#include "billing/journal.hpp"

#include <gtest/gtest.h>

using namespace sl::billing;
using sl::store::CalendarDate;

namespace {
JournalForm filled() {
    JournalForm f;
    f.date = "2025-03-01";
    f.topic = "Saturn return";
    f.notes = "Talked about work.";
    f.focus = "Jupiter transit";
    f.fee = "99.90";
    f.currency = "£";
    return f;
}
}  // namespace

TEST(JournalForm, ValuesForTheInsert) {
    auto s = validateJournal(filled());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->date, (CalendarDate{2025, 3, 1}));
    EXPECT_EQ(s->topic, "Saturn return");
    EXPECT_EQ(s->notes, "Talked about work.");
    EXPECT_EQ(s->focus, "Jupiter transit");
    EXPECT_EQ(s->fee, 99);  // 99.90 → 99
    EXPECT_EQ(s->currency, "£");

    JournalForm noDigits = filled();
    noDigits.fee = "free";
    EXPECT_EQ(validateJournal(noDigits)->fee, 0);

    JournalForm optionalEmpty = filled();
    optionalEmpty.notes.clear();
    optionalEmpty.focus.clear();
    EXPECT_TRUE(validateJournal(optionalEmpty));
}

TEST(JournalForm, RequiredFieldsBlockSaving) {
    for (auto clear : {+[](JournalForm& f) { f.date.clear(); }, +[](JournalForm& f) { f.topic.clear(); },
                       +[](JournalForm& f) { f.fee.clear(); }, +[](JournalForm& f) { f.date = "2025-02-30"; }}) {
        JournalForm f = filled();
        clear(f);
        EXPECT_FALSE(validateJournal(f));
    }
}

TEST(JournalForm, ResetAfterSaveKeepsFeeAndCurrency) {
    JournalForm f = filled();
    resetAfterSave(f, {2026, 12, 15});
    EXPECT_EQ(f.topic, "");
    EXPECT_EQ(f.notes, "");
    EXPECT_EQ(f.focus, "");
    EXPECT_EQ(f.date, "2026-12-15");
    EXPECT_EQ(f.fee, "99.90");
    EXPECT_EQ(f.currency, "£");
}

// A form opened before midnight and saved after it: the date the person never
// chose follows the clock; a chosen one stays.
TEST(JournalForm, AnUnchosenDateFollowsTheClock) {
    const sl::store::CalendarDate yesterday{2026, 12, 14}, today{2026, 12, 15};
    struct Case {
        const char* what;
        bool typedBefore;
        std::string posted;
        std::string date;  // stored
        bool typedAfter;
    };
    const std::vector<Case> cases = {
        {"the page drawn yesterday sends yesterday's default", false, "2026-12-14", "2026-12-15", false},
        {"the page drawn today sends today's default", false, "2026-12-15", "2026-12-15", false},
        {"a date the person chose", false, "2026-12-01", "2026-12-01", true},
        {"a chosen date stays chosen, even yesterday's", true, "2026-12-14", "2026-12-14", true},
    };
    for (const auto& c : cases) {
        JournalForm f;
        f.date = yesterday.iso();
        f.dateTyped = c.typedBefore;
        takeJournalDate(f, c.posted, today);
        EXPECT_EQ(f.date, c.date) << c.what;
        EXPECT_EQ(f.dateTyped, c.typedAfter) << c.what;
        EXPECT_EQ(journalDateShown(f, today), c.date) << c.what;
    }
    JournalForm untouched;
    untouched.date = yesterday.iso();
    EXPECT_EQ(journalDateShown(untouched, today), "2026-12-15") << "the field shows the new day";
    JournalForm chosen = untouched;
    takeJournalDate(chosen, "2026-11-30", today);
    resetAfterSave(chosen, today);
    EXPECT_FALSE(chosen.dateTyped) << "after a save the date follows the clock again";
}

TEST(AiFields, OnlyTheThreeResultColumns) {
    EXPECT_EQ(aiFieldFromName("summary"), AiField::Summary);
    EXPECT_EQ(aiFieldFromName("suggestions"), AiField::Suggestions);
    EXPECT_EQ(aiFieldFromName("comments"), AiField::Comments);
    for (const char* bad : {"notes", "Summary", "summary = NULL, notes", "", "id"}) EXPECT_FALSE(aiFieldFromName(bad));

    Session s;
    s.summary = "S";
    s.suggestions = "R";
    s.comments = "C";
    EXPECT_EQ(aiText(s, AiField::Summary), "S");
    EXPECT_EQ(aiText(s, AiField::Suggestions), "R");
    EXPECT_EQ(aiText(s, AiField::Comments), "C");
}

TEST(Dictation, RecognitionLanguageMap) {
    EXPECT_EQ(recognitionLanguage("en"), "en-US");
    EXPECT_EQ(recognitionLanguage("tr"), "tr-TR");
    EXPECT_EQ(recognitionLanguage("pt"), "pt-BR");
    EXPECT_EQ(recognitionLanguage("zh"), "zh-CN");
    EXPECT_EQ(recognitionLanguage("id"), "id-ID");
    EXPECT_EQ(recognitionLanguage("xx"), "en-US");
    EXPECT_EQ(recognitionLanguage(""), "en-US");
}

TEST(Dictation, ErrorCodeForTheLog) {
    for (const char* code : {"not-allowed", "network", "no-speech", "audio-capture", "service_not_allowed"})
        EXPECT_EQ(dictationErrorCode(code), code);
    const std::string longest(40, 'a');
    EXPECT_EQ(dictationErrorCode(longest), longest);
    for (const std::string& bad : {std::string(""), std::string(41, 'a'), std::string("network\nFake line"),
                                  std::string("a b"), std::string("key=AIza123")})
        EXPECT_EQ(dictationErrorCode(bad), "unknown") << bad;
}

// Which bookings may be marked as held: from their day on (both sides of
// "today"), never a missed one, never a logged session.
TEST(BookingState, FromItsDayOnABookingMayBeMarkedAsHeld) {
    const CalendarDate today{2026, 5, 10};
    struct Case {
        const char* status;
        CalendarDate date;
        BookingState state;
        bool held;
    };
    const Case cases[] = {
        {"", {2026, 5, 10}, BookingState::Logged, false},
        {"scheduled", {2026, 5, 11}, BookingState::Booked, false},
        {"confirmed", {2027, 1, 1}, BookingState::Booked, false},
        {"scheduled", {2026, 5, 10}, BookingState::Due, true},
        {"confirmed", {2026, 5, 10}, BookingState::Due, true},
        {"scheduled", {2026, 5, 9}, BookingState::Overdue, true},
        {"confirmed", {2025, 12, 31}, BookingState::Overdue, true},
        {"no_show", {2026, 5, 9}, BookingState::NoShow, false},
        {"no_show", {2026, 5, 12}, BookingState::NoShow, false},
    };
    for (const auto& c : cases) {
        Session s;
        s.appt_status = c.status;
        s.session_date = c.date;
        EXPECT_EQ(bookingState(s, today), c.state) << c.status << " " << c.date.iso();
        EXPECT_EQ(canMarkHeld(s, today), c.held) << c.status << " " << c.date.iso();
    }
}

TEST(BookingState, TheBookingOfTheDayIsTheClientsOpenOneEarliestFirst) {
    auto row = [](std::string id, std::string client, CalendarDate d, std::string status, std::string time) {
        Session s;
        s.id = std::move(id);
        s.client_id = std::move(client);
        s.session_date = d;
        s.appt_status = std::move(status);
        s.session_time = std::move(time);
        return s;
    };
    const CalendarDate day{2026, 5, 10};
    std::vector<Session> sessions = {
        row("logged", "a", day, "", ""),         row("other-client", "b", day, "scheduled", "09:00"),
        row("missed", "a", day, "no_show", "08:00"), row("late", "a", day, "confirmed", "16:00"),
        row("early", "a", day, "scheduled", "10:00"), row("next-day", "a", {2026, 5, 11}, "scheduled", "07:00"),
    };
    const Session* b = bookingOnDay(sessions, "a", day);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, "early");
    EXPECT_EQ(bookingOnDay(sessions, "a", {2026, 5, 9}), nullptr);
    EXPECT_EQ(bookingOnDay(sessions, "c", day), nullptr);
}

TEST(SessionEdit, TheEditorStartsFromTheSessionAndRefusesWhatAddingRefuses) {
    Session s;
    s.id = "s1";
    s.session_date = {2026, 2, 3};
    s.session_time = "14:30";
    s.topic = "Venus";
    s.notes = "n";
    s.next_session_focus = "f";
    s.fee = 90;
    SessionEditForm f = editFormFrom(s);
    EXPECT_EQ(f.date, "2026-02-03");
    EXPECT_EQ(f.time, "14:30");
    EXPECT_EQ(f.fee, "90");
    EXPECT_EQ(f.currency, "$");  // none stored: the shown "$"
    auto e = validateEdit(f);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->fee, 90);
    f.fee = "99.90";
    EXPECT_EQ(validateEdit(f)->fee, 99);  // as when adding: the decimal part is dropped
    for (auto blank : {&SessionEditForm::date, &SessionEditForm::topic, &SessionEditForm::fee}) {
        SessionEditForm g = editFormFrom(s);
        g.*blank = "";
        EXPECT_FALSE(validateEdit(g));
    }
}
