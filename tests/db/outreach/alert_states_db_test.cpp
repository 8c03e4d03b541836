// The alert states against a real PostgreSQL: each statement, then the
// refresh through the store's worker, and what the published list and the
// counters show afterwards.
#include "db/support/pg_fixture.hpp"

#include "outreach/alert_states.hpp"
#include "outreach/records.hpp"
#include "timing/alert_refresh.hpp"

#include <algorithm>

namespace sl::outreach {
namespace {

using store::CalendarDate;

class AlertStatesTest : public sl::testing::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(db);
        timing::installAlertRefresher(*db);
    }

    // A passive client, so the scan adds no alerts of its own.
    std::string addClient(const std::string& name) {
        auto r = db->query(
            "INSERT INTO clients (name, birth_date, birth_time, birth_place, status)"
            " VALUES ($1, '1990-05-05', '12:00', 'Somewhere', 'passive') RETURNING id",
            {name});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->front().text("id") : std::string();
    }

    std::string addAlert(const std::string& clientId, const std::string& name, const CalendarDate& date) {
        auto r = db->query(
            "INSERT INTO transit_alerts (client_id, transit_name, target_date) VALUES ($1, $2, $3) RETURNING id",
            {clientId, name, date});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->front().text("id") : std::string();
    }

    CalendarDate today() {
        auto r = db->query("SELECT CURRENT_DATE AS d");
        EXPECT_TRUE(r);
        return r ? r->front().date("d") : CalendarDate{};
    }

    // The refresh as the actions request it: through the worker, waited for.
    std::vector<OutreachAlert> refreshed() {
        db->refreshAlerts();
        db->waitForAlertsIdle();
        return alertsFromRows(db->transitAlerts());
    }

    const OutreachAlert* find(const std::vector<OutreachAlert>& list, const std::string& id) {
        auto it = std::find_if(list.begin(), list.end(), [&](const OutreachAlert& a) { return a.id == id; });
        return it == list.end() ? nullptr : &*it;
    }

    store::Row row(const std::string& id) {
        auto r = db->query("SELECT * FROM transit_alerts WHERE id = $1", {id});
        EXPECT_TRUE(r && r->size() == 1);
        return r && !r->empty() ? r->front() : store::Row{};
    }
};

TEST_F(AlertStatesTest, ContactedIsListedWithItsTimeAndCounted) {
    const std::string c = addClient("Ada");
    const std::string a = addAlert(c, "Saturn Return", {2027, 2, 1});
    ASSERT_TRUE(markAlertContacted(*db, a));
    const auto list = refreshed();
    const OutreachAlert* shown = find(list, a);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->status, "contacted");
    EXPECT_TRUE(shown->contactedAtSet);
    auto counters = readCounters(*db);
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->contacted, 1);
    EXPECT_EQ(counters->booked, 0);
}

TEST_F(AlertStatesTest, ASessionAfterTheContactBooksItAndTheCounterShowsIt) {
    const std::string c = addClient("Ada");
    const std::string a = addAlert(c, "Saturn Return", {2027, 2, 1});
    const std::string other = addAlert(c, "Mars Return", {2027, 3, 1});
    // A session written before the contact does not book it.
    ASSERT_TRUE(db->query("INSERT INTO sessions (client_id, session_date, created_at)"
                          " VALUES ($1, '2026-01-01', CURRENT_TIMESTAMP - INTERVAL '1 day')",
                          {c}));
    ASSERT_TRUE(markAlertContacted(*db, a));
    ASSERT_TRUE(markAlertContacted(*db, other));
    EXPECT_NE(find(refreshed(), a), nullptr);
    ASSERT_TRUE(db->query("INSERT INTO sessions (client_id, session_date, created_at)"
                          " VALUES ($1, '2027-01-01', CURRENT_TIMESTAMP + INTERVAL '1 second')",
                          {c}));
    const auto list = refreshed();
    EXPECT_EQ(find(list, a), nullptr);
    EXPECT_EQ(row(a).text("status"), "booked");
    EXPECT_TRUE(row(a).boolean("dismissed"));
    auto counters = readCounters(*db);
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->contacted, 2);
    EXPECT_EQ(counters->booked, 2);
}

TEST_F(AlertStatesTest, SnoozeHidesUntilItsDateAndKeepsTheContactTime) {
    const std::string c = addClient("Ada");
    const std::string a = addAlert(c, "Jupiter Return", {2027, 2, 1});
    ASSERT_TRUE(markAlertContacted(*db, a));
    const CalendarDate until = CalendarDate::fromDaysSinceEpoch(today().daysSinceEpoch() + 7);
    ASSERT_TRUE(snoozeAlert(*db, a, until));
    EXPECT_EQ(find(refreshed(), a), nullptr);
    EXPECT_FALSE(row(a).isNull("contacted_at"));
    EXPECT_EQ(row(a).date("snooze_until"), until);
    EXPECT_EQ(readCounters(*db)->contacted, 1);  // the contact time still counts

    // On its date (or a date already past) it is shown again, still snoozed.
    for (int back : {0, 3}) {
        ASSERT_TRUE(snoozeAlert(*db, a, CalendarDate::fromDaysSinceEpoch(today().daysSinceEpoch() - back)));
        const OutreachAlert* shown = find(refreshed(), a);
        ASSERT_NE(shown, nullptr) << back;
        EXPECT_EQ(shown->status, "snoozed");
    }
    // Marking it contacted again is possible.
    ASSERT_TRUE(markAlertContacted(*db, a));
    EXPECT_EQ(find(refreshed(), a)->status, "contacted");
}

TEST_F(AlertStatesTest, DismissHidesForGoodAndKeepsTheStatus) {
    const std::string c = addClient("Ada");
    const std::string a = addAlert(c, "Solar Return", {2027, 2, 1});
    ASSERT_TRUE(markAlertContacted(*db, a));
    ASSERT_TRUE(dismissAlert(*db, a));
    EXPECT_EQ(find(refreshed(), a), nullptr);
    EXPECT_EQ(row(a).text("status"), "contacted");
    EXPECT_TRUE(row(a).boolean("dismissed"));
}

TEST_F(AlertStatesTest, AnAlertOfADeletedClientIsGoneAndItsStatementsChangeNothing) {
    const std::string c = addClient("Ada");
    const std::string a = addAlert(c, "Saturn Return", {2027, 2, 1});
    ASSERT_TRUE(db->query("DELETE FROM clients WHERE id = $1", {c}));
    // The row went with its client: the statements succeed and touch nothing.
    EXPECT_TRUE(markAlertContacted(*db, a));
    EXPECT_TRUE(dismissAlert(*db, a));
    EXPECT_EQ(find(refreshed(), a), nullptr);
    EXPECT_EQ(readCounters(*db)->contacted, 0);
}

TEST(AlertIds, OnlyTheTextualUuidForm) {
    EXPECT_TRUE(isUuid("0f8fad5b-d9cb-469f-a165-70867728950e"));
    EXPECT_FALSE(isUuid("0f8fad5b-d9cb-469f-a165-70867728950"));
    EXPECT_FALSE(isUuid("0f8fad5b-d9cb-469f-a165-70867728950g"));
    EXPECT_FALSE(isUuid("'; DROP TABLE transit_alerts; --"));
}

TEST(SnoozeDate, SevenCalendarDaysLaterAsAUtcDate) {
    // 2026-12-10T12:00:00Z: a week later is 17 December in every zone
    // between UTC−11 and UTC+11.
    EXPECT_EQ(snoozeUntil(1796904000000), (CalendarDate{2026, 12, 17}));
}

}  // namespace
}  // namespace sl::outreach
