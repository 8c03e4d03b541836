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
