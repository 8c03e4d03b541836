// The geocoding search and the silent lookup against a real local HTTP server
// standing in for the service: what is sent, what is kept, and how failures
// end (no results, one log line, never an exception or a hang).
#include "clients/geocoding.hpp"
#include "unit/clients/fake_geocoder.hpp"
#include "unit/clients/log_capture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sl::store;
using sl::testing::answerWith;
using sl::testing::FakeGeocoder;
using sl::testing::LogCapture;
using sl::testing::placeJson;

namespace {

GeocodingOptions optionsFor(const FakeGeocoder& g, long timeoutMs = 2000) {
    GeocodingOptions o;
    o.baseUrl = g.url();
    o.timeoutMs = timeoutMs;
    return o;
}

const std::string kParisTx = placeJson("Paris", "Texas", "United States", "US", 33.66, -95.56, "America/Chicago");
const std::string kParisFr = placeJson("Paris", "Île-de-France", "France", "FR", 48.85341, 2.3488, "Europe/Paris");

}  // namespace

TEST(Geocoding, SearchUrlEncodesTheTextAndTheLanguage) {
    GeocodingOptions o;
    o.baseUrl = "http://127.0.0.1:9/";
    EXPECT_EQ(searchUrl(o, "São Paulo & Co", 8, "pt"),
              "http://127.0.0.1:9/v1/search?name=S%C3%A3o%20Paulo%20%26%20Co&count=8&language=pt&format=json");
    EXPECT_EQ(searchUrl(o, "a=b?c#d", 1, "en"),
              "http://127.0.0.1:9/v1/search?name=a%3Db%3Fc%23d&count=1&language=en&format=json");
}

TEST(Geocoding, BaseAddressComesFromTheEnvironment) {
    ::setenv("STARLEDGER_GEOCODING_URL", "http://127.0.0.1:4321", 1);
    EXPECT_EQ(GeocodingOptions::fromEnvironment().baseUrl, "http://127.0.0.1:4321");
    ::setenv("STARLEDGER_GEOCODING_URL", "", 1);
    EXPECT_EQ(GeocodingOptions::fromEnvironment().baseUrl, "https://geocoding-api.open-meteo.com");
    ::unsetenv("STARLEDGER_GEOCODING_URL");
}

TEST(Geocoding, SearchSendsTheTrimmedTextWithCountLanguageAndFormat) {
    FakeGeocoder g;
    g.answer(answerWith({kParisFr, kParisTx}));
    auto results = searchPlaces("  Paris ", "fr", optionsFor(g));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].label(), "Paris, Île-de-France, France");
    EXPECT_EQ(results[0].countryCode, "FR");
    EXPECT_EQ(results[0].timezone, "Europe/Paris");
    EXPECT_DOUBLE_EQ(results[0].latitude, 48.85341);

    auto reqs = g.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].query, (std::map<std::string, std::string>{
                                 {"name", "Paris"}, {"count", "8"}, {"language", "fr"}, {"format", "json"}}));
}

TEST(Geocoding, ShortTextSendsNothing) {
    FakeGeocoder g;
    EXPECT_TRUE(searchPlaces("P", "en", optionsFor(g)).empty());
    EXPECT_TRUE(searchPlaces("  İ  ", "en", optionsFor(g)).empty());  // one character, two bytes
    EXPECT_TRUE(g.requests().empty());
    searchPlaces("Pa", "en", optionsFor(g));
    EXPECT_EQ(g.requests().size(), 1u);
}

TEST(Geocoding, ResultsWithoutNumericCoordinatesAreNeverOffered) {
    FakeGeocoder g;
    g.answer(R"({"results":[
        {"name":"Nolat","country":"X"},
        {"name":"Textlat","latitude":"48.1","longitude":2.0},
        {"name":"Nulllat","latitude":null,"longitude":2.0},
        {"name":"Nolon","latitude":48.1},
        {"name":"Good","latitude":-33.9,"longitude":18.4,"population":433688}
    ]})");
    auto results = searchPlaces("Somewhere", "en", optionsFor(g));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, "Good");
    EXPECT_EQ(results[0].label(), "Good");  // no region, no country
    EXPECT_EQ(results[0].timezone, "");
    EXPECT_EQ(results[0].population, 433688);
}

TEST(Geocoding, AnAnswerWithoutResultsIsAnEmptyListNotAFailure) {
    FakeGeocoder g;
    LogCapture log;
    g.answer(R"({"generationtime_ms":0.2})");
    EXPECT_TRUE(searchPlaces("Xyzzy", "en", optionsFor(g)).empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST(Geocoding, FailuresGiveNothingAndOneLogLine) {
    struct Case {
        const char* what;
        std::string body;
        int status;
    } cases[] = {
        {"server error", R"({"error":true})", 500},
        {"not found", "", 404},
        {"malformed JSON", "{\"results\":[{\"name\":", 200},
        {"not an object", "[1,2,3]", 200},
        {"results not a list", R"({"results":{"name":"x"}})", 200},
    };
    for (const auto& c : cases) {
        FakeGeocoder g;
        LogCapture log;
        g.answer(c.body, c.status);
        EXPECT_TRUE(searchPlaces("Paris", "en", optionsFor(g)).empty()) << c.what;
        EXPECT_FALSE(lookupPlace("Paris", optionsFor(g))) << c.what;
        auto lines = log.lines();
        ASSERT_EQ(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[0].rfind("Geocoding failed: ", 0), 0u) << lines[0];
    }
}

TEST(Geocoding, SlowOrUnreachableServiceEndsWithinTheTimeOut) {
    LogCapture log;
    {
        FakeGeocoder g;
        g.answer(answerWith({kParisFr}));
        g.delay(std::chrono::milliseconds(1500));
        EXPECT_FALSE(lookupPlace("Paris", optionsFor(g, 200)));
    }
    GeocodingOptions closed;
    closed.baseUrl = "http://127.0.0.1:1";  // nothing listens on port 1
    EXPECT_TRUE(searchPlaces("Paris", "en", closed).empty());
    GeocodingOptions notWeb;
    notWeb.baseUrl = "file:///etc";  // only http and https are followed
    EXPECT_TRUE(searchPlaces("Paris", "en", notWeb).empty());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& l : lines) EXPECT_EQ(l.rfind("Geocoding failed: ", 0), 0u) << l;
}

TEST(LookupPlace, SendsOnlyTheTextBeforeTheCommaForOneEnglishResult) {
    FakeGeocoder g;
    g.answer(answerWith({placeJson("Springfield", "Illinois", "United States", "US", 39.80, -89.64,
                                   "America/Chicago")}));
    auto p = lookupPlace(" Springfield , USA", optionsFor(g));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->label, "");
    EXPECT_DOUBLE_EQ(p->latitude, 39.80);
    EXPECT_DOUBLE_EQ(p->longitude, -89.64);
    EXPECT_EQ(p->timezone, "America/Chicago");
    EXPECT_EQ(p->country, "United States");
    auto reqs = g.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].query, (std::map<std::string, std::string>{
                                 {"name", "Springfield"}, {"count", "1"}, {"language", "en"}, {"format", "json"}}));
}

TEST(LookupPlace, NothingForAnEmptyTextOrAnUnusableFirstResult) {
    FakeGeocoder g;
    EXPECT_FALSE(lookupPlace(", France", optionsFor(g)));
    EXPECT_FALSE(lookupPlace("   ", optionsFor(g)));
    EXPECT_TRUE(g.requests().empty());

    g.answer(R"({"results":[{"name":"Atlantis","latitude":"n/a","longitude":0}]})");
    EXPECT_FALSE(lookupPlace("Atlantis", optionsFor(g)));
    g.answer(R"({"results":[]})");
    EXPECT_FALSE(lookupPlace("Atlantis", optionsFor(g)));

    // Missing time zone and country come back empty.
    g.answer(R"({"results":[{"name":"Null Island","latitude":0,"longitude":0}]})");
    auto p = lookupPlace("Null Island", optionsFor(g));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->timezone, "");
    EXPECT_EQ(p->country, "");
}

TEST(FlagEmoji, RegionalIndicatorsOrAGlobe) {
    EXPECT_EQ(flagEmoji("TR"), "\U0001F1F9\U0001F1F7");
    EXPECT_EQ(flagEmoji("us"), "\U0001F1FA\U0001F1F8");
    EXPECT_EQ(flagEmoji(""), "\U0001F310");
    EXPECT_EQ(flagEmoji("USA"), "\U0001F310");
    EXPECT_EQ(flagEmoji("1A"), "\U0001F310");
}
