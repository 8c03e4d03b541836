// The thirteen language tables as the interface uses them. Expected texts:
// the product's own Turkish word order for a package's count, its rule that
// a few texts exist only in English and Turkish, its German countdowns, and
// the CLDR date patterns (Thai years in the Buddhist era, +543).
#include <gtest/gtest.h>

#include <cstdlib>

#include "i18n/date_format.hpp"
#include "i18n/fixed_lists.hpp"
#include "i18n/texts.hpp"
#include "ui/inline_texts.hpp"

namespace sl::i18n {
namespace {

using namespace std::chrono;

TEST(Languages, AllThirteenTablesAreCompleteAndInTheMenu) {
    const auto complete = completeLanguages();
    ASSERT_EQ(complete.size(), 13u);
    std::string order;
    for (const auto& l : complete) order += std::string(l.code) + " ";
    EXPECT_EQ(order, "en tr de es fr pt ru th zh hi ja it id ");
    // No table shows a key as its own text or leaves a text empty.
    for (const auto& l : complete)
        for (const auto& [key, text] : *textsFor(l.code).table()) {
            EXPECT_FALSE(text.empty()) << l.code << " " << key;
            EXPECT_NE(text, key) << l.code << " " << key;
        }
}

TEST(Languages, TurkishPutsTheTotalFirst) {
    const ui::Texts tr = textsFor("tr");
    EXPECT_TRUE(tr.get("packageRemaining").starts_with("{n, plural, one {{total} seanstan # kaldı}"));
    EXPECT_EQ(tr.fill("packageRemaining", {{"n", "2"}, {"total", "5"}}), "5 seanstan 2 kaldı");
    const ui::Texts en = textsFor("en");
    EXPECT_EQ(en.fill("packageRemaining", {{"n", "2"}, {"total", "5"}}), "2 of 5 left");
}

TEST(Languages, EnglishOrTurkishTextsAndGermanCountdowns) {
    const ui::Texts de = textsFor("de"), tr = textsFor("tr");
    EXPECT_EQ(ui::inlineText(de, ui::InlineText::ScheduledSession), "Scheduled Session");
    EXPECT_EQ(ui::inlineText(tr, ui::InlineText::ScheduledSession), "Planlanmış Seans");
    EXPECT_EQ(countdownLabel("de", 7), "\U0001F6A8 1 Woche übrig (Kontaktaufnahme)");
    EXPECT_EQ(countdownLabel("ja", 7), countdownLabel("en", 7));  // no Japanese variant: English
}

TEST(Languages, NewYearStaysNewYearInEveryTimeZone) {
    const year_month_day newYear{year{2027}, month{1}, day{1}};
    for (const char* zone : {"Pacific/Kiritimati", "America/Honolulu", "Europe/Istanbul", "UTC"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        EXPECT_EQ(formatDate(newYear, DateFormat::Long, "de"), "1. Januar 2027") << zone;
        EXPECT_EQ(formatDate(newYear, DateFormat::Long, "tr"), "1 Ocak 2027") << zone;
        EXPECT_EQ(formatDate(newYear, DateFormat::Long, "th"), "1 มกราคม 2570") << zone;
    }
    ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace sl::i18n

namespace sl::i18n {
namespace {

// Counted texts in the plural forms of CLDR (as ICU's PluralRules give them):
// English and Turkish one/other (Turkish keeps the noun singular after a
// number), Russian one (1, 21) / few (2–4, 22) / many (0, 5–20), Japanese a
// single form; French counts 0 as singular.
TEST(PluralForms, CountedTextsFollowEachLanguagesRules) {
    struct Case {
        const char* lang;
        const char* key;
        int n;
        const char* text;
    } cases[] = {
        {"en", "daysAgoAlert", 0, "0 days ago"},
        {"en", "daysAgoAlert", 1, "1 day ago"},
        {"en", "daysAgoAlert", 2, "2 days ago"},
        {"en", "daysAgoAlert", 5, "5 days ago"},
        {"en", "daysAgoAlert", 21, "21 days ago"},
        {"en", "daysLaterAlert", 1, "1 day from now"},
        {"en", "birthdayInDays", 1, "in 1 day"},
        {"en", "dormantSub", 1, "1 day since last session"},
        {"en", "dormantSub", 21, "21 days since last session"},
        {"en", "geocodeBackfillDone", 1, "Locations resolved for 1 client."},
        {"en", "geocodeBackfillDone", 0, "Locations resolved for 0 clients."},
        {"ru", "daysAgoAlert", 0, "0 дней назад"},
        {"ru", "daysAgoAlert", 1, "1 день назад"},
        {"ru", "daysAgoAlert", 2, "2 дня назад"},
        {"ru", "daysAgoAlert", 5, "5 дней назад"},
        {"ru", "daysAgoAlert", 21, "21 день назад"},
        {"ru", "daysAgoAlert", 11, "11 дней назад"},
        {"ru", "daysAgoAlert", 22, "22 дня назад"},
        {"ru", "referralsBrought", 21, "21 рекомендация"},
        {"ru", "referralsBrought", 3, "3 рекомендации"},
        {"ru", "referralsBrought", 12, "12 рекомендаций"},
        {"tr", "daysAgoAlert", 0, "0 gün önce"},
        {"tr", "daysAgoAlert", 1, "1 gün önce"},
        {"tr", "daysAgoAlert", 2, "2 gün önce"},
        {"tr", "daysAgoAlert", 5, "5 gün önce"},
        {"tr", "daysAgoAlert", 21, "21 gün önce"},
        {"ja", "daysAgoAlert", 0, "0 日前"},
        {"ja", "daysAgoAlert", 1, "1 日前"},
        {"ja", "daysAgoAlert", 2, "2 日前"},
        {"ja", "daysAgoAlert", 5, "5 日前"},
        {"ja", "daysAgoAlert", 21, "21 日前"},
        {"fr", "daysAgoAlert", 0, "il y a 0 jour"},
        {"fr", "daysAgoAlert", 2, "il y a 2 jours"},
        {"de", "followupSub", 1, "vor 1 Tag geplant"},
        {"de", "followupSub", 5, "vor 5 Tagen geplant"},
    };
    for (const auto& c : cases) {
        const ui::Texts t = textsFor(c.lang);
        EXPECT_EQ(t.fill(c.key, {{"n", std::to_string(c.n)}}), c.text) << c.lang << " " << c.key << " " << c.n;
    }
}

TEST(PluralForms, EveryArgumentOfACountedTextIsCountedOrFilled) {
    const ui::Texts en = textsFor("en");
    EXPECT_EQ(en.fill("phToGoal", {{"amount", "$200"}, {"n", "1"}}), "$200 to go \u2014 about 1 more session");
    EXPECT_EQ(en.fill("journeyDesc", {{"sessions", "1"}, {"transits", "2"}, {"returns", "1"}}),
              "Timeline of 1 session, 2 transits and 1 solar return around today; the same events are listed below.");
    EXPECT_NE(en.fill("timeMapDesc", {{"years", "1"}, {"n", "1"}}).find("over the next year against"), std::string::npos);
    EXPECT_NE(en.fill("timeMapDesc", {{"years", "3"}, {"n", "1"}}).find("next 3 years"), std::string::npos);
    const std::string thanks = en.fill("referralThankYou", {{"name", "Ada"}, {"n", "1"}, {"astrologer", "Mira"}});
    EXPECT_NE(thanks.find("you've sent 1 wonderful person my way"), std::string::npos) << thanks;
    EXPECT_TRUE(thanks.starts_with("Hi Ada,")) << thanks;
    EXPECT_TRUE(thanks.ends_with("With thanks, Mira")) << thanks;
    // A marker shown in place of the count, the branch chosen by the count.
    const ui::Texts ru = textsFor("ru");
    EXPECT_EQ(ru.fillCounted("phDormant", {{"n", "<b>"}, {"amount", "$9"}}, {{"n", 3}}),
              "\u0414\u0430\u0432\u043D\u043E \u043D\u0435 \u0431\u044B\u043B\u043E \u0441\u0435\u0441\u0441\u0438\u0439 "
              "\u0443 <b> \u043A\u043B\u0438\u0435\u043D\u0442\u043E\u0432 \u2014 \u043F\u043E\u0434 "
              "\u0443\u0433\u0440\u043E\u0437\u043E\u0439 \u043E\u043A\u043E\u043B\u043E $9 "
              "\u043F\u043E\u0432\u0442\u043E\u0440\u043D\u044B\u0445 \u043F\u0440\u043E\u0434\u0430\u0436.");
}

}  // namespace
}  // namespace sl::i18n
