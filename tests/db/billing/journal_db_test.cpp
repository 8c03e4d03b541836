// Sessions, packages and appointments against a real PostgreSQL: usage is
// the live count of linked sessions, so deleting either side shows at once.
#include "billing/journal_store.hpp"
#include "billing/packages_store.hpp"
#include "calendar/appointments_store.hpp"
#include "db/support/pg_fixture.hpp"

using namespace sl::billing;
using namespace sl::store;
using sl::testing::DbTest;

namespace {

std::string addClient(Database& db, const std::string& name = "Jane Doe") {
    auto r = db.query(
        "INSERT INTO clients (name, birth_date, birth_time, birth_place) VALUES ($1, $2, $3, $4) RETURNING id",
        {name, CalendarDate{1988, 3, 21}, "14:30", "Paris, France"});
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    return r ? r->at(0).text("id") : std::string();
}

NewPackage threePack(CalendarDate bought, std::string name = "3-Session Pack", std::int64_t total = 3) {
    return {std::move(name), total, 300, "€", bought};
}

NewSession session(std::string topic, std::int64_t fee = 120) {
    return {CalendarDate{2025, 3, 1}, std::move(topic), "notes", "", fee, "$"};
}

}  // namespace

class JournalDbTest : public DbTest {
protected:
    ClientPackages packages(const std::string& clientId) {
        auto p = loadPackages(*db, clientId);
        EXPECT_TRUE(p) << (p ? "" : p.error().message);
        return p ? *p : ClientPackages{};
    }
    PackageProgress progressOf(const std::string& clientId, std::size_t index) {
        auto p = packages(clientId);
        EXPECT_LT(index, p.packages.size());
        return index < p.packages.size() ? packageProgress(p.packages[index], p.used) : PackageProgress{};
    }
};

TEST_F(JournalDbTest, SessionsDrawDownAndDeletingGivesThePlaceBack) {
    std::string client = addClient(*db);
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 1, 5})));

    auto first = addSession(*db, client, session("One"));
    ASSERT_TRUE(first) << first.error().message;
    auto second = addSession(*db, client, session("Two"));
    ASSERT_TRUE(second);
    auto pkg = packages(client);
    ASSERT_EQ(pkg.packages.size(), 1u);
    EXPECT_EQ(*first, pkg.packages[0].id);
    EXPECT_EQ(pkg.packages[0].name, "3-Session Pack");
    EXPECT_EQ(pkg.packages[0].price, 300);
    EXPECT_EQ(pkg.packages[0].currency, "€");
    EXPECT_EQ(pkg.packages[0].purchased_at, (CalendarDate{2025, 1, 5}));
    EXPECT_EQ(progressOf(client, 0).remaining, 1);  // "1 of 3 left"

    auto sessions = loadClientSessions(*db, client);
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 2u);
    EXPECT_EQ((*sessions)[0].fee, 120);  // the fee is stored also when a package is drawn down
    ASSERT_TRUE(deleteSession(*db, (*sessions)[0].id));
    EXPECT_EQ(progressOf(client, 0).remaining, 2);  // "2 of 3 left"
}

TEST_F(JournalDbTest, PackageChoiceSkipsUsedUpPackages) {
    std::string client = addClient(*db);
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 1, 1}, "A", 1)));
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 2, 1}, "B", 3)));
    auto pkg = packages(client);
    ASSERT_EQ(pkg.packages.size(), 2u);
    const std::string a = pkg.packages[0].id, b = pkg.packages[1].id;

    EXPECT_EQ(*addSession(*db, client, session("1")), a);  // A used up now
    EXPECT_EQ(*addSession(*db, client, session("2")), b);  // A: 0 left, B: 3 left → B (2 left after)
    EXPECT_EQ(*addSession(*db, client, session("3")), b);
    EXPECT_EQ(*addSession(*db, client, session("4")), b);
    // Both used up: pay-as-you-go.
    auto payg = addSession(*db, client, session("5", 95));
    ASSERT_TRUE(payg);
    EXPECT_EQ(*payg, std::nullopt);
    auto rows = db->query("SELECT package_id, fee FROM sessions WHERE topic = '5'");
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->at(0).isNull("package_id"));
    EXPECT_EQ(rows->at(0).integer("fee"), 95);
}

TEST_F(JournalDbTest, PackagesOfOtherClientsAreNeverDrawn) {
    std::string jane = addClient(*db, "Jane");
    std::string john = addClient(*db, "John");
    ASSERT_TRUE(sellPackage(*db, john, threePack({2025, 1, 1})));
    EXPECT_EQ(*addSession(*db, jane, session("x")), std::nullopt);
    EXPECT_EQ(progressOf(john, 0).used, 0);
}

TEST_F(JournalDbTest, DeletingAPackageLeavesItsSessionsUnlinked) {
    std::string client = addClient(*db);
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 1, 5})));
    ASSERT_TRUE(addSession(*db, client, session("One")));
    ASSERT_TRUE(addSession(*db, client, session("Two")));
    auto pkg = packages(client);
    ASSERT_EQ(pkg.packages.size(), 1u);

    ASSERT_TRUE(deletePackage(*db, pkg.packages[0].id));
    EXPECT_TRUE(packages(client).packages.empty());
    auto rows = db->query("SELECT topic, package_id, fee FROM sessions WHERE client_id = $1 ORDER BY topic", {client});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);  // still in the journal
    for (const auto& r : *rows) {
        EXPECT_TRUE(r.isNull("package_id"));
        EXPECT_EQ(r.integer("fee"), 120);  // now counts as a pay-as-you-go fee
    }
}

TEST_F(JournalDbTest, AFailedPackageDeleteLeavesEverythingAsItWas) {
    std::string client = addClient(*db);
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 1, 5})));
    ASSERT_TRUE(addSession(*db, client, session("One")));
    auto pkg = packages(client);
    ASSERT_EQ(pkg.packages.size(), 1u);
    // Make the second statement fail after the first succeeded.
    ASSERT_TRUE(db->query(
        "CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ LANGUAGE plpgsql"));
    ASSERT_TRUE(db->query("CREATE TRIGGER no_delete BEFORE DELETE ON packages FOR EACH ROW EXECUTE FUNCTION refuse()"));

    auto r = deletePackage(*db, pkg.packages[0].id);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("refused"), std::string::npos);
    // The unlink was rolled back with it: the package still counts its session.
    EXPECT_EQ(progressOf(client, 0).used, 1);
}

TEST_F(JournalDbTest, LoadOrderIsPurchaseDateThenSale) {
    std::string client = addClient(*db);
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 5, 1}, "May")));
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 1, 1}, "January")));
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 5, 1}, "May, later sale")));
    auto pkg = packages(client);
    ASSERT_EQ(pkg.packages.size(), 3u);
    EXPECT_EQ(pkg.packages[0].name, "January");
    EXPECT_EQ(pkg.packages[1].name, "May");
    EXPECT_EQ(pkg.packages[2].name, "May, later sale");
}

TEST_F(JournalDbTest, StoredResultsAreSetAndCleared) {
    std::string client = addClient(*db);
    ASSERT_TRUE(addSession(*db, client, session("One")));
    auto s = loadClientSessions(*db, client);
    ASSERT_TRUE(s);
    const std::string id = s->at(0).id;
    ASSERT_TRUE(setAiResult(*db, id, AiField::Suggestions, std::string("## Roadmap")));
    ASSERT_TRUE(setAiResult(*db, id, AiField::Summary, std::string("Summary")));
    ASSERT_TRUE(setAiResult(*db, id, AiField::Summary, std::nullopt));
    s = loadClientSessions(*db, client);
    EXPECT_EQ(s->at(0).summary, "");
    EXPECT_EQ(s->at(0).suggestions, "## Roadmap");
    EXPECT_EQ(s->at(0).notes, "notes");
}

TEST_F(JournalDbTest, AppointmentsBookAndOnlyMoveForward) {
    std::string client = addClient(*db);
    sl::calendar::BookingForm form;
    form.clientId = client;
    form.topic.clear();
    form.fee = "n/a";
    auto booking = sl::calendar::bookingValues(form, {2025, 3, 15}, false);
    ASSERT_TRUE(booking);
    ASSERT_TRUE(sl::calendar::bookSession(*db, *booking));
    auto rows = db->query("SELECT * FROM sessions WHERE client_id = $1", {client});
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    Session s = sessionFromRow(rows->at(0));
    EXPECT_EQ(s.topic, "Scheduled Session");
    EXPECT_EQ(s.fee, 120);
    EXPECT_EQ(s.session_time, "12:00");
    EXPECT_EQ(s.session_date, (CalendarDate{2025, 3, 15}));
    EXPECT_EQ(s.appt_status, "scheduled");
    EXPECT_EQ(s.notes, "");

    auto status = [&] { return db->query("SELECT appt_status FROM sessions WHERE id = $1", {s.id})->at(0).text("appt_status"); };
    EXPECT_EQ(sl::calendar::setAppointmentStatus(*db, s.id, "confirmed"), true);
    EXPECT_EQ(status(), "confirmed");
    EXPECT_EQ(sl::calendar::setAppointmentStatus(*db, s.id, "scheduled"), false);  // not a target
    EXPECT_EQ(sl::calendar::setAppointmentStatus(*db, s.id, "no_show"), true);
    EXPECT_EQ(sl::calendar::setAppointmentStatus(*db, s.id, "confirmed"), false);  // no way back
    EXPECT_EQ(status(), "no_show");
}

// A booking becomes the session that was held: the same row (id, date, time,
// fee, currency), drawn from the package once, at that moment; a second
// "Mark as held" changes nothing. Its day must have come.
TEST_F(JournalDbTest, ABookingMarkedAsHeldIsTheSameRowAndDrawsItsPackageOnce) {
    std::string client = addClient(*db);
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 1, 5})));
    sl::calendar::BookingForm form;
    form.clientId = client;
    form.topic = "Saturn return";
    form.fee = "150";
    form.currency = "€";
    form.time = "15:30";
    ASSERT_TRUE(sl::calendar::bookSession(*db, *sl::calendar::bookingValues(form, {2025, 3, 15}, false)));
    const std::string id = db->query("SELECT id FROM sessions WHERE client_id = $1", {client})->at(0).text("id");
    EXPECT_EQ(progressOf(client, 0).used, 0);  // a booking draws nothing

    // The day before: not yet.
    auto early = markHeld(*db, id, {2025, 3, 14});
    ASSERT_TRUE(early) << early.error().message;
    EXPECT_FALSE(early->changed);
    // On the day.
    auto held = markHeld(*db, id, {2025, 3, 15});
    ASSERT_TRUE(held) << held.error().message;
    EXPECT_TRUE(held->changed);
    EXPECT_EQ(held->clientId, client);
    const std::string packageId = packages(client).packages.at(0).id;
    EXPECT_EQ(held->drawn, packageId);
    // Again: nothing more happens, the package is drawn once.
    auto again = markHeld(*db, id, {2025, 3, 20});
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->changed);
    EXPECT_EQ(progressOf(client, 0).used, 1);

    auto sessions = loadClientSessions(*db, client);
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 1u);
    const Session& s = sessions->at(0);
    EXPECT_EQ(s.id, id);
    EXPECT_EQ(s.appt_status, "");
    EXPECT_EQ(s.session_date, (CalendarDate{2025, 3, 15}));
    EXPECT_EQ(s.session_time, "15:30");
    EXPECT_EQ(s.fee, 150);
    EXPECT_EQ(s.currency, "€");
    EXPECT_EQ(s.package_id, packageId);
    EXPECT_EQ(s.topic, "Saturn return");
}

TEST_F(JournalDbTest, LoggingTheBookedSessionFillsTheBookingAndAMissedOneIsNeverHeld) {
    std::string client = addClient(*db);
    sl::calendar::BookingForm form;
    form.clientId = client;
    ASSERT_TRUE(sl::calendar::bookSession(*db, *sl::calendar::bookingValues(form, {2025, 3, 1}, false)));
    ASSERT_TRUE(sl::calendar::bookSession(*db, *sl::calendar::bookingValues(form, {2025, 3, 2}, false)));
    auto rows = db->query("SELECT id, session_date FROM sessions WHERE client_id = $1 ORDER BY session_date", {client});
    ASSERT_TRUE(rows);
    const std::string first = rows->at(0).text("id"), second = rows->at(1).text("id");

    auto held = markHeld(*db, first, {2025, 3, 5}, session("Career questions", 95));
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->changed);
    EXPECT_EQ(held->drawn, std::nullopt);  // no package: pay-as-you-go
    auto s = db->query("SELECT * FROM sessions WHERE id = $1", {first});
    ASSERT_TRUE(s);
    const Session logged = sessionFromRow(s->at(0));
    EXPECT_EQ(logged.topic, "Career questions");
    EXPECT_EQ(logged.notes, "notes");
    EXPECT_EQ(logged.fee, 95);
    EXPECT_EQ(logged.session_date, (CalendarDate{2025, 3, 1}));  // the booking's date stays
    EXPECT_EQ(logged.appt_status, "");

    ASSERT_EQ(sl::calendar::setAppointmentStatus(*db, second, "no_show"), true);
    auto missed = markHeld(*db, second, {2025, 3, 5});
    ASSERT_TRUE(missed);
    EXPECT_FALSE(missed->changed);
}

TEST_F(JournalDbTest, EditingALoggedSessionKeepsItsPackageAndLeavesBookingsAlone) {
    std::string client = addClient(*db);
    ASSERT_TRUE(sellPackage(*db, client, threePack({2025, 1, 5})));
    ASSERT_TRUE(addSession(*db, client, session("One")));
    const std::string id = db->query("SELECT id FROM sessions WHERE client_id = $1", {client})->at(0).text("id");
    EditedSession e{{2025, 4, 2}, "09:45", "One, revised", "new notes", "focus", 80, "£"};
    EXPECT_EQ(updateSession(*db, id, e), true);
    const Session s = sessionFromRow(db->query("SELECT * FROM sessions WHERE id = $1", {id})->at(0));
    EXPECT_EQ(s.session_date, (CalendarDate{2025, 4, 2}));
    EXPECT_EQ(s.session_time, "09:45");
    EXPECT_EQ(s.topic, "One, revised");
    EXPECT_EQ(s.notes, "new notes");
    EXPECT_EQ(s.next_session_focus, "focus");
    EXPECT_EQ(s.fee, 80);
    EXPECT_EQ(s.currency, "£");
    EXPECT_FALSE(s.package_id.empty());
    // An empty time clears it.
    e.time.clear();
    EXPECT_EQ(updateSession(*db, id, e), true);
    EXPECT_TRUE(db->query("SELECT session_time FROM sessions WHERE id = $1", {id})->at(0).isNull("session_time"));

    sl::calendar::BookingForm form;
    form.clientId = client;
    ASSERT_TRUE(sl::calendar::bookSession(*db, *sl::calendar::bookingValues(form, {2025, 5, 1}, false)));
    const std::string booking =
        db->query("SELECT id FROM sessions WHERE appt_status IS NOT NULL AND client_id = $1", {client})->at(0).text("id");
    EXPECT_EQ(updateSession(*db, booking, e), false);
}
