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
    EXPECT_EQ(tr.get("packageRemaining"), "{total} seanstan {n} kaldı");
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
