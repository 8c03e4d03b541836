// Tag text format, the country plausibility rule and the edit-form prefill.
#include "clients/client_records.hpp"
#include "unit/clients/client_rows.hpp"

#include <gtest/gtest.h>

using namespace sl::store;
using sl::testing::clientRow;
using Tags = std::vector<std::string>;

TEST(ParseTags, SplitsTrimsAndDropsEmptyAndCaseInsensitiveDuplicates) {
    struct Case {
        const char* text;
        Tags expected;
    } cases[] = {
        {"", {}},
        {" , ,", {}},
        {"VIP", {"VIP"}},
        {"VIP, Family", {"VIP", "Family"}},
        {"  VIP ,vip , Family,", {"VIP", "Family"}},    // first spelling wins, order kept
        {"family,FAMILY,Family", {"family"}},
        {"Şule, şule, ŞULE", {"Şule"}},                    // non-ASCII letters fold too
        {"Über, über", {"Über"}},
        {"a,b,a,c", {"a", "b", "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseTags(c.text), c.expected) << c.text;
}

TEST(JoinTags, JoinsWithCommaBlankAndGivesNullWhenEmpty) {
    EXPECT_EQ(joinTags({}), std::nullopt);
    EXPECT_EQ(joinTags({" ", ""}), std::nullopt);
    EXPECT_EQ(joinTags({"VIP", "Family"}), "VIP, Family");
    // Tags typed as VIP, then "vip " and Family are stored as "VIP, Family".
    EXPECT_EQ(joinTags({"VIP", "vip ", "Family"}), "VIP, Family");
    // A comma typed inside a tag splits it.
    EXPECT_EQ(joinTags({"a,b", "c"}), "a, b, c");
    // The stored text parses back to the same list.
    EXPECT_EQ(parseTags(*joinTags({"Retrograde club", "VIP"})), (Tags{"Retrograde club", "VIP"}));
}

TEST(HasTag, ComparesInAnyLetterCase) {
    Tags tags{"VIP", "Family"};
    EXPECT_TRUE(hasTag(tags, "vip"));
    EXPECT_TRUE(hasTag(tags, "FAMILY"));
    EXPECT_FALSE(hasTag(tags, "VI"));
}

TEST(CountryMismatch, FollowsTheAliasTableAndTheTwoPartRule) {
    struct Case {
        const char* place;
        const char* country;
        bool mismatch;
    } cases[] = {
        {"Austin, Texas, USA", "United States", false},            // alias "usa"
        {"Paris, France", "United States", true},
        {"Paris", "United States", false},                         // no comma: never
        {"Paris, ", "United States", false},                       // one non-empty part
        {"Paris, France", "", false},                               // no country
        {"Paris, Île-de-France, France", "France", false},
        {"paris, FRANCE", "France", false},                         // case-insensitive
        {"Boston, Massachusetts, U.S.", "United States", false},
        {"Springfield, America", "United States", false},
        {"London, England", "United Kingdom", false},
        {"Edinburgh, Scotland", "United Kingdom", false},
        {"Cardiff, Wales", "United Kingdom", false},
        {"Leeds, Great Britain", "United Kingdom", false},
        {"Leeds, GB", "United Kingdom", true},                      // not in the table
        {"Dubai, UAE", "United Arab Emirates", false},
        {"Seoul, Korea", "South Korea", false},
        {"Moscow, Russian Federation", "Russia", false},
        {"Moscow, USSR", "Russia", true},
        {"Istanbul, Türkiye", "Turkey", true},                      // aliases only from the table
        {"Zürich, SCHWEIZ", "Schweiz", false},
        {"Ürgüp, NEVŞEHİR, TÜRKEI", "Türkei", false},               // Unicode lower-case both sides
        {"Paris, France", "United Kingdom", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countryMismatch(c.place, c.country), c.mismatch) << c.place << " / " << c.country;
}

TEST(CountryMismatch, OfARowNeedsAStoredCountry) {
    EXPECT_FALSE(countryMismatch(clientRow({{"birth_place", "Paris, France"}})));  // country NULL
    EXPECT_TRUE(countryMismatch(clientRow({{"birth_place", "Paris, France"}, {"country", "United States"}})));
}

TEST(ClientForm, EditFormIsPrefilledFromTheRow) {
    auto row = clientRow({{"id", "c1"},
                          {"name", "Jane Doe"},
                          {"birth_date", CalendarDate{1988, 3, 21}},
                          {"birth_time", "14:30:00"},
                          {"birth_place", "Paris, France"},
                          {"latitude", 48.85},
                          {"longitude", 2.35},
                          {"timezone", "Europe/Paris"},
                          {"country", "France"},
                          {"tags", "VIP, Family"}});
    ClientForm f = clientFormFrom(row);
    EXPECT_EQ(f.birthDate, "1988-03-21");
    EXPECT_EQ(f.birthTime, "14:30");
    EXPECT_EQ(f.email, "");
    EXPECT_EQ(f.tags, (Tags{"VIP", "Family"}));
    ASSERT_TRUE(f.place);
    EXPECT_EQ(*f.place, (ResolvedPlace{"Paris, France", 48.85, 2.35, "Europe/Paris", "France"}));
    EXPECT_FALSE(f.placePicked);  // a prefilled place is not a pick

    auto bare = clientRow({{"id", "c2"}, {"name", "X"}, {"birth_date", CalendarDate{2000, 1, 1}},
                           {"birth_place", "Nowhere"}});
    EXPECT_FALSE(clientFormFrom(bare).place);

    // A time recorded to the second keeps its seconds in the edit form (a
    // save would otherwise drop them); a whole minute shows as HH:MM.
    for (const auto& [stored, shown] : {std::pair{"14:30:45", "14:30:45"}, {"14:30:00", "14:30"}, {"00:00:01", "00:00:01"}}) {
        auto timed = clientRow({{"id", "c3"}, {"name", "Y"}, {"birth_date", CalendarDate{2000, 1, 1}},
                                {"birth_time", stored}, {"birth_place", "Nowhere"}});
        EXPECT_EQ(clientFormFrom(timed).birthTime, shown) << stored;
    }
}

TEST(ClientForm, MandatoryFieldsMustNotBeBlank) {
    ClientForm f;
    f.name = "Jane";
    f.birthDate = "1988-03-21";
    f.birthTime = "14:30";
    f.birthPlace = "Paris";
    EXPECT_TRUE(hasMandatoryFields(f));
    for (std::string ClientForm::*field :
         {&ClientForm::name, &ClientForm::birthDate, &ClientForm::birthTime, &ClientForm::birthPlace}) {
        ClientForm g = f;
        g.*field = "  ";
        EXPECT_FALSE(hasMandatoryFields(g));
    }
}

TEST(Status, TogglesBetweenActiveAndPassive) {
    EXPECT_EQ(toggledStatus("active"), "passive");
    EXPECT_EQ(toggledStatus("passive"), "active");
    EXPECT_EQ(toggledStatus(toggledStatus("active")), "active");
}
