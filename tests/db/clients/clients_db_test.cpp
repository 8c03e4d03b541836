// Client statements against a real PostgreSQL, with a local HTTP server
// standing in for the geocoding service: the coordinate rules of the new and
// edit forms, the fill-in and bulk resolution, the review save, and the
// cascade on delete.
#include "db/support/pg_fixture.hpp"
#include "clients/client_records.hpp"
#include "clients/place_review.hpp"
#include "unit/clients/fake_geocoder.hpp"
#include "unit/clients/log_capture.hpp"

using namespace sl::store;
using sl::testing::answerWith;
using sl::testing::DbTest;
using sl::testing::FakeGeocoder;
using sl::testing::LogCapture;
using sl::testing::placeJson;

namespace {

class ClientsDb : public DbTest {
protected:
    FakeGeocoder geo;
    LogCapture log;
    PlaceLookup lookup = [this](std::string_view text) {
        GeocodingOptions o;
        o.baseUrl = geo.url();
        o.timeoutMs = 300;
        return lookupPlace(text, o);
    };

    ClientForm form(const std::string& name, const std::string& place) {
        ClientForm f;
        f.name = name;
        f.birthDate = "1988-03-21";
        f.birthTime = "14:30";
        f.birthPlace = place;
        return f;
    }
    Row only(const std::string& name) {
        auto r = db->query("SELECT * FROM clients WHERE name = $1", {name});
        EXPECT_TRUE(r && r->size() == 1);
        return r && !r->empty() ? r->front() : Row();
    }
    std::int64_t count(const char* table) {
        auto r = db->query(std::string("SELECT COUNT(*) AS n FROM ") + table);
        return r ? r->front().integer("n") : -1;
    }
};

const ResolvedPlace kParis{"Paris, Île-de-France, France", 48.85341, 2.3488, "Europe/Paris", "France"};

}  // namespace

TEST_F(ClientsDb, CreateStoresThePickedPlaceAndTheFormAsTyped) {
    ClientForm f = form("Jane Doe", kParis.label);
    f.place = kParis;
    f.placePicked = true;
    f.tags = {"VIP", "vip ", "Family"};
    f.referral = "Instagram";
    ASSERT_TRUE(createClient(*db, f, lookup));
    EXPECT_TRUE(geo.requests().empty());  // a pick needs no lookup

    Row row = only("Jane Doe");
    EXPECT_EQ(row.date("birth_date"), (CalendarDate{1988, 3, 21}));
    EXPECT_EQ(row.text("birth_time"), "14:30:00");
    EXPECT_EQ(row.text("birth_place"), "Paris, Île-de-France, France");
    EXPECT_EQ(row.text("status"), "active");
    EXPECT_DOUBLE_EQ(row.number("latitude"), 48.85341);
    EXPECT_DOUBLE_EQ(row.number("longitude"), 2.3488);
    EXPECT_EQ(row.text("timezone"), "Europe/Paris");
    EXPECT_EQ(row.text("country"), "France");
    EXPECT_EQ(row.text("tags"), "VIP, Family");
    EXPECT_EQ(row.text("referral_source"), "Instagram");
    EXPECT_TRUE(row.isNull("email"));  // empty optional fields are NULL
    EXPECT_TRUE(row.isNull("phone"));
}

TEST_F(ClientsDb, CreateWithoutAPickLooksUpTheCityOnly) {
    geo.answer(answerWith({R"({"name":"Springfield","latitude":39.8,"longitude":-89.64})"}));
    ClientForm f = form("Homer", "Springfield, USA");
    ASSERT_TRUE(createClient(*db, f, lookup));

    auto reqs = geo.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].query.at("name"), "Springfield");
    EXPECT_EQ(reqs[0].query.at("count"), "1");
    EXPECT_EQ(reqs[0].query.at("language"), "en");
    Row row = only("Homer");
    EXPECT_EQ(row.text("birth_place"), "Springfield, USA");  // the text as typed
    EXPECT_DOUBLE_EQ(row.number("latitude"), 39.8);
    // The service gave no zone and no country: empty text, not NULL.
    EXPECT_EQ(row.optText("timezone"), "");
    EXPECT_EQ(row.optText("country"), "");
    EXPECT_TRUE(row.isNull("tags"));
}

TEST_F(ClientsDb, AFailingOrSlowServiceLeavesTheClientSavedWithoutCoordinates) {
    geo.answer("oops", 500);
    ASSERT_TRUE(createClient(*db, form("Failing", "Paris, France"), lookup));
    geo.answer(answerWith({placeJson("Paris", "", "France", "FR", 48.8, 2.3, "Europe/Paris")}));
    geo.delay(std::chrono::milliseconds(1200));  // longer than the 300 ms time-out
    ASSERT_TRUE(createClient(*db, form("Slow", "Paris, France"), lookup));
    for (const char* name : {"Failing", "Slow"}) {
        Row row = only(name);
        for (const char* col : {"latitude", "longitude", "timezone", "country"})
            EXPECT_TRUE(row.isNull(col)) << name << " " << col;
    }
    EXPECT_TRUE(log.hasLineStartingWith("Geocoding failed: "));
}

TEST_F(ClientsDb, MissingMandatoryFieldsWriteNothing) {
    ClientForm f = form("", "Paris");
    auto r = createClient(*db, f, lookup);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().problem, SaveProblem::MissingFields);
    EXPECT_EQ(count("clients"), 0);
    EXPECT_TRUE(geo.requests().empty());
}

TEST_F(ClientsDb, ARejectedInsertIsLoggedAndReported) {
    ClientForm f = form("Bad Date", "Oslo");
    f.birthDate = "1988-02-30";
    f.place = ResolvedPlace{"Oslo", 59.9, 10.7, "Europe/Oslo", "Norway"};
    auto r = createClient(*db, f, lookup);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().problem, SaveProblem::Database);
    EXPECT_TRUE(log.hasLineStartingWith("Müşteri eklenirken hata oluştu: "));
    EXPECT_EQ(count("clients"), 0);
}

TEST_F(ClientsDb, UpdateCoordinateRules) {
    ClientForm f = form("Jane", kParis.label);
    f.place = kParis;
    f.placePicked = true;
    ASSERT_TRUE(createClient(*db, f, lookup));
    const Row stored = only("Jane");

    // (c) Editing only the phone keeps every stored coordinate exactly,
    // also with blanks around the unchanged place text.
    ClientForm edit = clientFormFrom(stored);
    edit.phone = "+1 555 0100";
    edit.birthPlace = "  " + edit.birthPlace + " ";
    auto after = updateClient(*db, stored, edit, lookup);
    ASSERT_TRUE(after);
    EXPECT_TRUE(geo.requests().empty());
    EXPECT_EQ(after->text("phone"), "+1 555 0100");
    for (const char* col : {"latitude", "longitude", "timezone", "country"})
        EXPECT_EQ((*after)[col], stored[col]) << col;

    // (b) A new place text without a pick is looked up.
    geo.answer(answerWith({placeJson("Lyon", "Auvergne-Rhône-Alpes", "France", "FR", 45.75, 4.85, "Europe/Paris")}));
    edit = clientFormFrom(*after);
    edit.birthPlace = "Lyon, France";
    edit.place.reset();
    after = updateClient(*db, *after, edit, lookup);
    ASSERT_TRUE(after);
    ASSERT_EQ(geo.requests().size(), 1u);
    EXPECT_EQ(geo.requests()[0].query.at("name"), "Lyon");
    EXPECT_DOUBLE_EQ(after->number("latitude"), 45.75);
    EXPECT_EQ(after->text("birth_place"), "Lyon, France");

    // (b) ... and nothing found clears all four.
    geo.answer(R"({"results":[]})");
    edit = clientFormFrom(*after);
    edit.birthPlace = "Atlantis";
    after = updateClient(*db, *after, edit, lookup);
    ASSERT_TRUE(after);
    for (const char* col : {"latitude", "longitude", "timezone", "country"}) EXPECT_TRUE(after->isNull(col)) << col;

    // (a) A pick during the edit wins, even over a changed text; an empty
    // country is stored as NULL.
    edit = clientFormFrom(*after);
    edit.birthPlace = "Null Island";
    edit.place = ResolvedPlace{"Null Island", 0.0, 0.0, "", ""};
    edit.placePicked = true;
    const auto requestsBefore = geo.requests().size();
    after = updateClient(*db, *after, edit, lookup);
    ASSERT_TRUE(after);
    EXPECT_EQ(geo.requests().size(), requestsBefore);
    EXPECT_DOUBLE_EQ(after->number("latitude"), 0.0);
    EXPECT_EQ(after->optText("timezone"), "");
    EXPECT_TRUE(after->isNull("country"));
}

TEST_F(ClientsDb, UpdateFailureIsLoggedAndChangesNothing) {
    ASSERT_TRUE(createClient(*db, form("Jane", "Oslo"), lookup));
    Row stored = only("Jane");
    ClientForm edit = clientFormFrom(stored);
    edit.name = "Janet";
    edit.birthTime = "25:99";
    auto r = updateClient(*db, stored, edit, lookup);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().problem, SaveProblem::Database);
    EXPECT_TRUE(log.hasLineStartingWith("Client update failed: "));
    EXPECT_EQ(only("Jane").text("birth_time"), "14:30:00");
}

TEST_F(ClientsDb, TextsComeBackUnchanged) {
    const std::string name = "<img src=x onerror=alert(1)> \"O'Brien\" & Co; DROP TABLE clients;--";
    ClientForm f = form(name, "Köln, Deutschland");
    f.email = "o'brien@example.com";
    f.tags = {"<b>vip</b>", "a&b"};
    ASSERT_TRUE(createClient(*db, f, lookup));
    Row row = only(name);
    EXPECT_EQ(row.text("name"), name);
    EXPECT_EQ(row.text("email"), "o'brien@example.com");
    EXPECT_EQ(row.text("tags"), "<b>vip</b>, a&b");
}

TEST_F(ClientsDb, EnsureCoordinatesLooksUpOnceAndStores) {
    geo.answer(answerWith({placeJson("Oslo", "Oslo", "Norway", "NO", 59.91, 10.75, "Europe/Oslo")}));
    ASSERT_TRUE(createClient(*db, form("Nora", "Oslo, Norway"), [](std::string_view) {
        return std::optional<ResolvedPlace>();
    }));
    Row row = only("Nora");
    ASSERT_FALSE(hasCoordinates(row));

    Row done = ensureCoordinates(*db, row, lookup);
    EXPECT_DOUBLE_EQ(done.number("latitude"), 59.91);
    EXPECT_EQ(done.text("timezone"), "Europe/Oslo");
    EXPECT_EQ(geo.requests().size(), 1u);
    Row stored = only("Nora");
    EXPECT_DOUBLE_EQ(stored.number("longitude"), 10.75);
    EXPECT_EQ(stored.text("country"), "Norway");

    // A row with coordinates is returned as it is, without a request.
    Row again = ensureCoordinates(*db, stored, lookup);
    EXPECT_EQ(again.values(), stored.values());
    EXPECT_EQ(geo.requests().size(), 1u);

    // Nothing found: the row stays without coordinates.
    ASSERT_TRUE(createClient(*db, form("Lost", "Atlantis"), [](std::string_view) {
        return std::optional<ResolvedPlace>();
    }));
    geo.answer(R"({"results":[]})");
    EXPECT_FALSE(hasCoordinates(ensureCoordinates(*db, only("Lost"), lookup)));
}

TEST_F(ClientsDb, ResolveClientLocationsCountsTheResolvedOnes) {
    auto none = [](std::string_view) { return std::optional<ResolvedPlace>(); };
    // With every client resolved the count is 0 and no request is sent.
    EXPECT_EQ(resolveClientLocations(*db, lookup), 0);

    ASSERT_TRUE(createClient(*db, form("A", "Oslo, Norway"), none));
    ASSERT_TRUE(createClient(*db, form("B", "Atlantis"), none));
    ClientForm c = form("C", kParis.label);
    c.place = kParis;
    ASSERT_TRUE(createClient(*db, c, none));
    geo.answerFor("Oslo", answerWith({placeJson("Oslo", "", "Norway", "NO", 59.91, 10.75, "Europe/Oslo")}));
    geo.answerFor("Atlantis", R"({"results":[]})");

    EXPECT_EQ(resolveClientLocations(*db, lookup), 1);
    EXPECT_EQ(geo.requests().size(), 2u);  // the resolved client C is not asked for
    EXPECT_TRUE(hasCoordinates(only("A")));
    EXPECT_FALSE(hasCoordinates(only("B")));
    EXPECT_EQ(only("C")["latitude"], Value(kParis.latitude));
}

TEST_F(ClientsDb, ReviewSaveStoresThePlaceAndItsLabel) {
    ASSERT_TRUE(createClient(*db, form("Rita", "paris"), [](std::string_view) {
        return std::optional<ResolvedPlace>();
    }));
    Row row = only("Rita");
    auto saved = saveReviewedPlace(*db, row, kParis);
    ASSERT_TRUE(saved);
    Row stored = only("Rita");
    EXPECT_EQ(stored.text("birth_place"), kParis.label);
    EXPECT_DOUBLE_EQ(stored.number("latitude"), kParis.latitude);
    EXPECT_EQ(stored.text("timezone"), "Europe/Paris");
    EXPECT_EQ(saved->values(), stored.values());

    // An empty label keeps the text; an empty country is stored as NULL.
    ASSERT_TRUE(saveReviewedPlace(*db, stored, ResolvedPlace{"", 1.5, 2.5, "UTC", ""}));
    stored = only("Rita");
    EXPECT_EQ(stored.text("birth_place"), kParis.label);
    EXPECT_TRUE(stored.isNull("country"));
}

TEST_F(ClientsDb, StatusToggleAndDeleteWithItsCascade) {
    ASSERT_TRUE(createClient(*db, form("Gone", "Oslo"), lookup));
    ASSERT_TRUE(createClient(*db, form("Kept", "Oslo"), lookup));
    const std::string id = only("Gone").text("id");
    const std::string kept = only("Kept").text("id");

    ASSERT_TRUE(setClientStatus(*db, id, toggledStatus("active")));
    EXPECT_EQ(only("Gone").text("status"), "passive");
    ASSERT_TRUE(setClientStatus(*db, id, toggledStatus("passive")));
    EXPECT_EQ(only("Gone").text("status"), "active");

    for (const std::string& c : {id, kept}) {
        ASSERT_TRUE(db->query("INSERT INTO sessions (client_id, session_date, notes) VALUES ($1, '2024-01-02', 'n')", {c}));
        ASSERT_TRUE(db->query(
            "INSERT INTO packages (client_id, name, total_sessions, purchased_at) VALUES ($1, 'Five', 5, '2024-01-01')",
            {c}));
        ASSERT_TRUE(db->query(
            "INSERT INTO transit_alerts (client_id, transit_name, target_date) VALUES ($1, 'Saturn Return', '2025-05-05')",
            {c}));
    }
    ASSERT_TRUE(deleteClient(*db, id));
    EXPECT_EQ(count("clients"), 1);
    for (const char* table : {"sessions", "packages", "transit_alerts"}) {
        auto r = db->query(std::string("SELECT client_id FROM ") + table);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->size(), 1u) << table;
        EXPECT_EQ(r->front().text("client_id"), kept) << table;
    }
}
