// The offline atlas: folding of typed text, the built-in table's answers for
// places whose zone a birth chart depends on, narrowing by region and
// country, and the reader's refusal of damaged tables.
#include "atlas/atlas.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sl::atlas {
namespace {

TEST(AtlasFold, FoldsCaseAccentsAndPunctuation) {
    struct Case {
        const char* typed;
        const char* folded;
    };
    const std::vector<Case> cases = {
        {"Zürich", "zurich"},
        {"ZURICH", "zurich"},
        {"İstanbul", "istanbul"},      // dotted capital I: decomposes to I + dot above
        {"ıstanbul", "istanbul"},      // dotless small i has no decomposition
        {"São Paulo", "sao paulo"},
        {"Saint-Étienne", "saint etienne"},
        {"  Kraków ,  PL ", "krakow pl"},
        {"Straße", "strasse"},
        {"Łódź", "lodz"},
        {"Ærøskøbing", "aeroskobing"},
        {"Þórshöfn", "thorshofn"},
        {"Ḩadīthah", "hadithah"},
        {"Москва", "москва"},           // other scripts keep their letters, lower-cased
        {"東京", "東京"},
        {"’s-Hertogenbosch", "s hertogenbosch"},
        {"", ""},
        {"--", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(foldForSearch(c.typed), c.folded) << c.typed;
}

struct Expect {
    const char* query;
    const char* name;
    const char* countryCode;
    const char* zone;
    const char* region;  // nullptr: not checked
};

TEST(AtlasBuiltIn, FirstMatchCarriesTheRightZone) {
    const Atlas& a = Atlas::builtIn();
    EXPECT_GT(a.size(), 130000u);
    const std::vector<Expect> cases = {
        {"Springfield", "Springfield", "US", "America/Chicago", "Missouri"},  // the largest of many
        {"Springfield, Massachusetts", "Springfield", "US", "America/New_York", "Massachusetts"},
        {"Springfield, Oregon", "Springfield", "US", "America/Los_Angeles", "Oregon"},
        {"Zürich", "Zürich", "CH", "Europe/Zurich", "Zurich"},  // GeoNames writes its regions in ASCII
        {"Zurich", "Zürich", "CH", "Europe/Zurich", nullptr},
        {"zur", "Zürich", "CH", "Europe/Zurich", nullptr},
        {"İstanbul", "Istanbul", "TR", "Europe/Istanbul", nullptr},
        {"Istanbul", "Istanbul", "TR", "Europe/Istanbul", nullptr},
        {"São Paulo", "São Paulo", "BR", "America/Sao_Paulo", "São Paulo"},
        {"Sao Paulo", "São Paulo", "BR", "America/Sao_Paulo", nullptr},
        {"Paris", "Paris", "FR", "Europe/Paris", nullptr},
        {"Paris, Texas", "Paris", "US", "America/Chicago", "Texas"},
        {"Paris, US", "Paris", "US", "America/Chicago", nullptr},
        {"Paris, Canada", "Paris", "CA", "America/Toronto", nullptr},
        // Zones that agree since 1970 but not before stay apart (geo-tz's
        // full set): Oslo is not Berlin, Amsterdam is not Brussels.
        {"Oslo", "Oslo", "NO", "Europe/Oslo", nullptr},
        {"Amsterdam", "Amsterdam", "NL", "Europe/Amsterdam", nullptr},
        {"Kolkata", "Kolkata", "IN", "Asia/Kolkata", nullptr},
        {"Indianapolis", "Indianapolis", "US", "America/Indiana/Indianapolis", nullptr},
    };
    for (const auto& c : cases) {
        const auto hits = a.search(c.query, 5);
        ASSERT_FALSE(hits.empty()) << c.query;
        EXPECT_EQ(hits[0].name, c.name) << c.query;
        EXPECT_EQ(hits[0].countryCode, c.countryCode) << c.query;
        EXPECT_EQ(hits[0].zone, c.zone) << c.query;
        if (c.region) {
            EXPECT_EQ(hits[0].region, c.region) << c.query;
        }
    }
}

TEST(AtlasBuiltIn, OrderAndLimits) {
    const Atlas& a = Atlas::builtIn();
    // Largest first among names that start with the text.
    const auto springs = a.search("Springfield", 50);
    ASSERT_GT(springs.size(), 10u);
    // Names that start with the text, largest first, then those matched on
    // a later word ("West Springfield"), again largest first.
    std::size_t firstLater = springs.size();
    for (std::size_t i = 0; i < springs.size(); ++i)
        if (foldForSearch(springs[i].name).rfind("springfield", 0) != 0) {
            firstLater = i;
            break;
        }
    for (std::size_t i = 1; i < springs.size(); ++i) {
        if (i == firstLater) continue;
        EXPECT_GE(springs[i - 1].population, springs[i].population) << i;
    }
    for (std::size_t i = firstLater; i < springs.size(); ++i)
        EXPECT_NE(foldForSearch(springs[i].name).rfind("springfield", 0), 0u) << springs[i].name;
    // A name's start comes before a later word of another name: "York"
    // shows York before New York, though New York is larger.
    const auto york = a.search("York", 8);
    ASSERT_FALSE(york.empty());
    EXPECT_EQ(york[0].name.substr(0, 4), "York");
    bool newYork = false;
    for (const Place& p : a.search("York", 200)) newYork = newYork || p.name == "New York City";
    EXPECT_TRUE(newYork);
    // Later words are found ("paulo" finds São Paulo).
    bool saoPaulo = false;
    for (const Place& p : a.search("paulo", 20)) saoPaulo = saoPaulo || p.name == "São Paulo";
    EXPECT_TRUE(saoPaulo);
    // Fewer than two characters search nothing; the limit holds; nonsense finds nothing.
    EXPECT_TRUE(a.search("P").empty());
    EXPECT_TRUE(a.search(" ,").empty());
    EXPECT_EQ(a.search("Pa", 1).size(), 1u);
    EXPECT_EQ(a.search("Pa", 7).size(), 7u);
    EXPECT_TRUE(a.search("Qxzqxzqxz").empty());
    EXPECT_TRUE(a.search("Paris, Atlantis").empty());
}

TEST(AtlasParse, ReadsATableAndRefusesDamagedOnes) {
    const std::string good =
        "starledger-atlas 1\t2\n"
        "Z\tEurope/Zurich\n"
        "R\tZürich\n"
        "P\tZürich\tZurigo|Zurich\tCH\t0\t4736667\t855000\t0\t341730\n"
        "P\tWinterthur\t\tCH\t-1\t4750000\t875000\t0\t91908\n";
    auto a = Atlas::parse(good);
    ASSERT_TRUE(a) << a.error();
    ASSERT_EQ(a->size(), 2u);
    const Place z = a->place(0);
    EXPECT_EQ(z.region, "Zürich");
    EXPECT_DOUBLE_EQ(z.latitude, 47.36667);
    EXPECT_DOUBLE_EQ(z.longitude, 8.55);
    EXPECT_EQ(a->place(1).region, "");
    // Alternate names are searched like the name.
    const auto alt = a->search("zurigo");
    ASSERT_EQ(alt.size(), 1u);
    EXPECT_EQ(alt[0].name, "Zürich");
    EXPECT_EQ(alt[0].alternates, (std::vector<std::string>{"Zurigo", "Zurich"}));

    const std::vector<std::string> bad = {
        "",
        "something else\t1\n",
        "starledger-atlas 1\t2\nZ\tUTC\nP\tA\t\tCH\t-1\t0\t0\t0\t1\n",              // cut short
        "starledger-atlas 1\t1\nZ\tUTC\nP\tA\t\tCH\t-1\t0\t0\t1\t1\n",              // zone out of range
        "starledger-atlas 1\t1\nZ\tUTC\nP\tA\t\tCH\t0\t0\t0\t0\t1\n",               // region out of range
        "starledger-atlas 1\t1\nZ\tUTC\nP\tA\t\tCH\t-1\t9100000\t0\t0\t1\n",        // latitude 91°
        "starledger-atlas 1\t1\nZ\tUTC\nP\tA\t\tCH\t-1\tx\t0\t0\t1\n",              // not a number
        "starledger-atlas 1\t1\nZ\tUTC\nX\tA\n",                                   // unknown line
    };
    for (const auto& t : bad) EXPECT_FALSE(Atlas::parse(t)) << t;
}

TEST(AtlasCountry, EnglishNames) {
    EXPECT_EQ(countryName("CH"), "Switzerland");
    EXPECT_EQ(countryName("TR"), "Turkey");
    EXPECT_EQ(countryName("DE", "de"), "Deutschland");
    EXPECT_EQ(countryName("XK"), "Kosovo");
}

}  // namespace
}  // namespace sl::atlas
