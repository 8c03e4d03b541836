#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace sl::i18n;
using namespace std::chrono;

// ---- placeholders -----------------------------------------------------------

TEST(FillPlaceholders, FirstOccurrenceCallersOrderUnknownKept) {
    struct Case {
        std::string text;
        std::vector<Placeholder> values;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"{n} of {total} left", {{"n", "2"}, {"total", "5"}}, "2 of 5 left"},
        // A translation may order the placeholders differently.
        {"{total} seanstan {n} kaldı", {{"n", "2"}, {"total", "5"}}, "5 seanstan 2 kaldı"},
        // Only the first occurrence of each placeholder is replaced.
        {"{n} and {n}", {{"n", "1"}}, "1 and {n}"},
        // A placeholder that is not supplied stays as it is.
        {"Hi {name}, from {astrologer}", {{"name", "Ada"}}, "Hi Ada, from {astrologer}"},
        // A value that is not in the text changes nothing.
        {"in {n} days", {{"age", "40"}, {"n", "3"}}, "in 3 days"},
        {"turns {age}", {{"age", ""}}, "turns "},
        {"", {{"n", "1"}}, ""},
        // One after the other: a value inserted first is searched by the next
        // placeholder (the rule every text is filled by).
        {"{a} {b}", {{"a", "{b}"}, {"b", "x"}}, "x {b}"},
        {"{n}{n}", {{"n", "{n}"}, {"n", "7"}}, "7{n}"},
        // Braces that are not a supplied placeholder, multi-byte texts.
        {"{amount} to go — about {n} more sessions", {{"amount", "€120"}, {"n", "3"}},
         "€120 to go — about 3 more sessions"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fillPlaceholders(c.text, c.values), c.expected) << c.text;
    EXPECT_EQ(fillPlaceholders("{n} referred", {{"n", "4"}}), "4 referred");
}

// ---- tables -----------------------------------------------------------------

TEST(Texts, LookupAndFallbacks) {
    const Texts& en = textsFor("en");
    EXPECT_EQ(en.code(), "en");
    EXPECT_EQ(en.lookupText("packageRemaining"), "{n, plural, one {# of {total} left} other {# of {total} left}}");
    EXPECT_EQ(lookupText(en, "title"), "Astrology Journal");
    // A key no table knows shows itself rather than an empty label.
    EXPECT_EQ(en.lookupText("noSuchKey"), "noSuchKey");
    // A code that is not one of the thirteen, or has no table, gets English.
    for (const char* code : {"xx", "", "EN", "en-US"}) {
        EXPECT_EQ(textsFor(code).code(), "en") << code;
        EXPECT_EQ(textsFor(code).lookupText("title"), "Astrology Journal") << code;
    }
    // Views take sl::ui::Texts; the conversion keeps code and texts.
    sl::ui::Texts ui = textsFor("en");
    EXPECT_EQ(ui.code(), "en");
    EXPECT_EQ(ui.get("title"), "Astrology Journal");
}

TEST(Texts, EveryCompleteLanguageHasEveryEnglishKey) {
    auto complete = completeLanguages();
    ASSERT_FALSE(complete.empty());
    EXPECT_STREQ(complete.front().code, "en");
    const auto& english = *textsFor("en").table();
    for (const auto& lang : complete) {
        const Texts& t = textsFor(lang.code);
        EXPECT_EQ(t.code(), lang.code);
        for (const auto& [key, text] : english) EXPECT_TRUE(t.table()->contains(key)) << lang.code << " " << key;
    }
    // Menu order is kept.
    for (std::size_t i = 1; i < complete.size(); ++i)
        EXPECT_LT(static_cast<int>(complete[i - 1].id), static_cast<int>(complete[i].id));
}

TEST(Languages, MenuOrderLocalesAndServiceNames) {
    auto all = allLanguages();
    ASSERT_EQ(all.size(), 13u);
    std::string order;
    for (const auto& l : all) order += std::string(l.code) + " ";
    EXPECT_EQ(order, "en tr de es fr pt ru th zh hi ja it id ");
    EXPECT_STREQ(language(LanguageCode::pt).locale, "pt-BR");
    EXPECT_STREQ(language(LanguageCode::th).label, "ไทย 🇹🇭");
    EXPECT_EQ(aiLanguageName("pt"), "Brazilian Portuguese");
    EXPECT_EQ(aiLanguageName("zh"), "Simplified Chinese");
    EXPECT_EQ(aiLanguageName("klingon"), "English");
    EXPECT_EQ(localeOf("xx"), "en-US");
    EXPECT_EQ(parseLanguageCode("id"), LanguageCode::id);
    EXPECT_FALSE(parseLanguageCode("TR").has_value());
}

// ---- dates ------------------------------------------------------------------
// Expected texts: the CLDR patterns of each locale (the en-US column is the
// example row of the interface's date-format table). 21 March 1988 was a
// Monday; Buddhist era = Gregorian year + 543.

constexpr year_month_day kEquinox{year{1988}, month{3}, day{21}};

TEST(DateFormat, EnglishAllEightFormats) {
    struct Case {
        DateFormat f;
        const char* expected;
    };
    const Case cases[] = {
        {DateFormat::Long, "March 21, 1988"},
        {DateFormat::Short, "Mar 21, 1988"},
        {DateFormat::DayMonth, "March 21"},
        {DateFormat::DayShortMonth, "Mar 21"},
        {DateFormat::WeekdayDayMonth, "Monday, March 21"},
        {DateFormat::ShortWeekdayDayMonth, "Mon, Mar 21"},
        {DateFormat::MonthYear, "Mar 1988"},
        {DateFormat::Numeric, "3/21/1988"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDate(kEquinox, c.f, "en"), c.expected);
}

TEST(DateFormat, OtherLocalesShowTheSameCalendarDay) {
    struct Case {
        const char* code;
        DateFormat f;
        year_month_day date;
        const char* expected;
    };
    const year_month_day newYear{year{1988}, month{1}, day{1}};
    const Case cases[] = {
        {"de", DateFormat::Long, kEquinox, "21. März 1988"},
        {"de", DateFormat::Long, newYear, "1. Januar 1988"},
        {"de", DateFormat::Numeric, kEquinox, "21.3.1988"},
        {"tr", DateFormat::Long, newYear, "1 Ocak 1988"},
        {"tr", DateFormat::Long, kEquinox, "21 Mart 1988"},
        {"fr", DateFormat::Long, kEquinox, "21 mars 1988"},
        {"ja", DateFormat::Long, kEquinox, "1988年3月21日"},
        {"ja", DateFormat::Numeric, kEquinox, "1988/3/21"},
        {"th", DateFormat::Long, kEquinox, "21 มีนาคม 2531"},
        {"th", DateFormat::MonthYear, kEquinox, "มี.ค. 2531"},
        // CLDR puts a narrow no-break space (U+202F) before the Russian "г.".
        {"ru", DateFormat::Long, kEquinox, "21 марта 1988\u202Fг."},
        {"xx", DateFormat::Long, kEquinox, "March 21, 1988"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatDate(c.date, c.f, c.code), c.expected) << c.code;
}

TEST(DateFormat, DayBoundariesAndInstantsStayOnTheirUtcDay) {
    // 1988-03-21T00:00:00Z = 574905600000 ms: the way stored dates travel.
    EXPECT_EQ(formatDateOfUtcMillis(574905600000, DateFormat::Long, "en"), "March 21, 1988");
    // The last millisecond of the day is still 21 March.
    EXPECT_EQ(formatDateOfUtcMillis(574905600000 + 86399999, DateFormat::Long, "en"), "March 21, 1988");
    // Before 1970 (negative instants) and leap days.
    EXPECT_EQ(formatDateOfUtcMillis(-86400000, DateFormat::Long, "en"), "December 31, 1969");
    EXPECT_EQ(formatDate(year_month_day{year{1900}, month{1}, day{1}}, DateFormat::Long, "en"), "January 1, 1900");
    EXPECT_EQ(formatDate(year_month_day{year{2000}, month{2}, day{29}}, DateFormat::Short, "en"), "Feb 29, 2000");
    EXPECT_EQ(formatDate(year_month_day{year{2001}, month{2}, day{29}}, DateFormat::Short, "en"), "");
}

// ---- collation and fixed lists ---------------------------------------------

TEST(Collator, NumericRunsAndLocaleLetters) {
    Collator en("en");
    EXPECT_LT(en.compare("Client 2", "Client 10"), 0);
    EXPECT_EQ(en.compare("a", "a"), 0);
    std::vector<std::string> names{"zeynep", "Ömer", "Ada", "çınar", "Cem", "Deniz"};
    std::sort(names.begin(), names.end(), Collator("tr"));
    // Turkish sorts ç after c and ö after o (CLDR tr collation).
    EXPECT_EQ(names, (std::vector<std::string>{"Ada", "Cem", "çınar", "Deniz", "Ömer", "zeynep"}));
    std::vector<std::string> sv{"Zoe", "Åsa", "Anna"};
    std::sort(sv.begin(), sv.end(), Collator("de"));
    EXPECT_EQ(sv, (std::vector<std::string>{"Anna", "Åsa", "Zoe"}));
}

TEST(FixedLists, PerLanguageWithEnglishFallback) {
    EXPECT_EQ(weekdayNames("de")[0], "So");
    EXPECT_EQ(weekdayNames("th")[6], "ส");
    EXPECT_EQ(monthNames("tr")[2], "Mart");
    EXPECT_EQ(monthNames("ja")[11], "12月");
    EXPECT_EQ(signNames("ja")[3], "蟹座");
    EXPECT_EQ(signNames("id")[8], "Sagitarius");
    EXPECT_EQ(monthNames("xx")[0], "January");
    EXPECT_EQ(countdownLabel("de", 3), "🔥 3 Tage übrig (Kritische Vorb.)");
    EXPECT_EQ(countdownLabel("pt", 30), "⚠️ 1 Mês restante (Planejar sessão)");
    // Languages without their own countdown labels use English.
    EXPECT_EQ(countdownLabel("it", 7), "🚨 1 Week Left (Outreach Time)");
    EXPECT_EQ(countdownLabel("en", 5), "");
}
