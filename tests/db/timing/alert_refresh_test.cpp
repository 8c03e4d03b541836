// The transit-alert refresh against a real PostgreSQL: what it stores, what it
// tidies, what it books and what it lists.
#include "db/support/pg_fixture.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "engine/time.hpp"
#include "timing/alert_refresh.hpp"
#include "timing/alert_scanner.hpp"

namespace sl::timing {
namespace {

using sl::store::CalendarDate;
using sl::store::Row;
using sl::store::Rows;

// 2026-12-15T00:00:00Z (date -u -d 2026-12-15 +%s).
constexpr engine::UtcMs kNow = 1797292800000.0;

class AlertRefreshTest : public sl::testing::DbTest {
protected:
    std::string addClient(const std::string& name, const std::string& birthDate, const std::string& birthTime,
                          std::optional<std::string> zone, const std::string& status = "active") {
        auto r = db->query(
            "INSERT INTO clients (name, birth_date, birth_time, birth_place, status, timezone)"
            " VALUES ($1, $2, $3, 'Somewhere', $4, $5) RETURNING id",
            {name, *CalendarDate::parse(birthDate), birthTime, status, zone});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->front().text("id") : std::string();
    }

    std::string addAlert(const std::string& clientId, const std::string& name, const std::string& date,
                         const std::string& status = "pending", std::optional<std::string> contactedAt = {}) {
        auto r = db->query(
            "INSERT INTO transit_alerts (client_id, transit_name, target_date, status, contacted_at)"
            " VALUES ($1, $2, $3, $4, $5::timestamp) RETURNING id",
            {clientId, name, *CalendarDate::parse(date), status, contactedAt});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->front().text("id") : std::string();
    }

    // (label, date) pairs stored for a client, sorted.
    std::vector<std::pair<std::string, std::string>> storedFor(const std::string& clientId) {
        auto r = db->query("SELECT transit_name, target_date FROM transit_alerts WHERE client_id = $1", {clientId});
        EXPECT_TRUE(r);
        std::vector<std::pair<std::string, std::string>> out;
        if (r)
            for (const Row& row : *r) out.emplace_back(row.text("transit_name"), row.date("target_date").iso());
        std::sort(out.begin(), out.end());
        return out;
    }

    std::int64_t count(const std::string& sql, const sl::store::Params& params = {}) {
        auto r = db->query(sql, params);
        EXPECT_TRUE(r);
        return r ? r->front().integer("n") : -1;
    }

    Rows refresh() {
        auto r = refreshAlerts(*db, kNow);
        EXPECT_TRUE(r) << (r ? "" : r.error());
        return r ? *r : Rows{};
    }
};

std::vector<std::pair<std::string, std::string>> expectedHits(engine::UtcMs birth) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const AlertHit& h : findClientAspects(natalLongitudes(birth), windowTable(kNow)))
        out.emplace_back(h.transit_name, h.target_date);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(AlertRefreshTest, StoresEachActiveClientsHitsWithTheBirthTimeInItsZone) {
    // Same wall-clock birth; without a zone it is read as UTC
    // (1985-07-14T06:30:00Z = 490170600 s), in Tokyo (UTC+9, no DST in 1985)
    // it is 1985-07-13T21:30:00Z = 490138200 s.
    const std::string utc = addClient("No Zone", "1985-07-14", "06:30", std::nullopt);
    const std::string tokyo = addClient("Tokyo", "1985-07-14", "06:30", "Asia/Tokyo");
    const Rows list = refresh();

    const auto wantUtc = expectedHits(490170600000.0);
    const auto wantTokyo = expectedHits(490138200000.0);
    ASSERT_FALSE(wantUtc.empty());
    EXPECT_EQ(storedFor(utc), wantUtc);
    EXPECT_EQ(storedFor(tokyo), wantTokyo);
    EXPECT_NE(wantUtc, wantTokyo);  // the zone matters for this birth (the natal Moon moves ~5° in 9 h)

    // Every stored row is new: pending, undismissed, and listed (the window
    // ends 180 days ahead, nothing is snoozed) with the client's name, by date.
    EXPECT_EQ(list.size(), wantUtc.size() + wantTokyo.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].text("status"), "pending");
        EXPECT_FALSE(list[i].boolean("dismissed"));
        EXPECT_EQ(list[i].text("client_name"), list[i].text("client_id") == utc ? "No Zone" : "Tokyo");
        if (i > 0) {
            EXPECT_LE(list[i - 1].date("target_date"), list[i].date("target_date"));
        }
    }
}

TEST_F(AlertRefreshTest, SecondRefreshInsertsNothingAndKeepsWorkedAlerts) {
    const std::string id = addClient("Twice", "1979-02-03", "23:10", "Europe/Istanbul");
    refresh();
    const auto before = count("SELECT count(*) AS n FROM transit_alerts");
    ASSERT_GT(before, 0);
    // Work one alert: a snoozed row keeps its status across the refresh.
    ASSERT_TRUE(db->query("UPDATE transit_alerts SET status = 'snoozed', snooze_until = '2099-01-01'"
                          " WHERE id = (SELECT id FROM transit_alerts ORDER BY target_date LIMIT 1)"));
    const Rows list = refresh();
    EXPECT_EQ(count("SELECT count(*) AS n FROM transit_alerts"), before);
    EXPECT_EQ(count("SELECT count(*) AS n FROM transit_alerts WHERE status = 'snoozed'"), 1);
    EXPECT_EQ(std::int64_t(list.size()), before - 1);  // snoozed until 2099: not listed

    // Storing the same hits again directly reports no new row.
    const auto birth = engine::localToUtc("1979-02-03", "23:10", "Europe/Istanbul");
    const auto hits = findClientAspects(natalLongitudes(birth), windowTable(kNow));
    ASSERT_FALSE(hits.empty());
    const std::vector<std::string> ids{id};
    const std::vector<std::vector<AlertHit>> lists{hits};
    auto again = storeHits(*db, ids, lists);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, 0u);
}

TEST_F(AlertRefreshTest, PassiveClientIsNotScannedButItsAlertsStayListed) {
    const std::string id = addClient("Resting", "1990-01-01", "12:00", std::nullopt, "passive");
    addAlert(id, "Saturn Return", "2020-05-01");
    const Rows list = refresh();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text("transit_name"), "Saturn Return");
    EXPECT_EQ(list[0].text("client_name"), "Resting");
    EXPECT_EQ(list[0].date("target_date").iso(), "2020-05-01");
    EXPECT_EQ(count("SELECT count(*) AS n FROM transit_alerts WHERE client_id = $1", {id}), 1);
}

TEST_F(AlertRefreshTest, PurgesYasRowsOnly) {
    const std::string id = addClient("Tidy", "1990-01-01", "12:00", std::nullopt, "passive");
    addAlert(id, "Satürn Yaş Dönümü", "2027-01-10");
    addAlert(id, "Yaş 30", "2027-02-10");
    addAlert(id, "Saturn Return", "2027-01-10");
    const Rows list = refresh();
    EXPECT_EQ(count("SELECT count(*) AS n FROM transit_alerts WHERE transit_name LIKE '%Yaş%'"), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].text("transit_name"), "Saturn Return");
}

TEST_F(AlertRefreshTest, ContactedAlertIsBookedOnlyBySessionWrittenAfterTheContact) {
    const std::string id = addClient("Booker", "1990-01-01", "12:00", std::nullopt, "passive");
    const std::string early = addAlert(id, "Saturn Return", "2027-01-10", "contacted", "2026-12-10 10:00:00");
    const std::string late = addAlert(id, "Jupiter Return", "2027-02-10", "contacted", "2026-12-12 10:00:00");
    const std::string never = addAlert(id, "Mars Return", "2027-03-10", "pending");
    ASSERT_TRUE(db->query("INSERT INTO sessions (client_id, session_date, created_at)"
                          " VALUES ($1, '2026-12-11', '2026-12-11 09:00:00')",
                          {id}));
    const Rows list = refresh();

    auto stateOf = [&](const std::string& alertId) {
        auto r = db->query("SELECT status, dismissed FROM transit_alerts WHERE id = $1", {alertId});
        EXPECT_TRUE(r && r->size() == 1);
        return std::pair{r->front().text("status"), r->front().boolean("dismissed")};
    };
    EXPECT_EQ(stateOf(early), std::pair(std::string("booked"), true));
    EXPECT_EQ(stateOf(late), std::pair(std::string("contacted"), false));
    EXPECT_EQ(stateOf(never), std::pair(std::string("pending"), false));
    std::set<std::string> listed;
    for (const Row& r : list) listed.insert(r.text("id"));
    EXPECT_EQ(listed, (std::set<std::string>{late, never}));
}

TEST_F(AlertRefreshTest, FailedStoreLeavesNoRowOfThatRefresh) {
    // Thousands of good rows, then one the server refuses (a label that is
    // not UTF-8): the whole store is one transaction, so the good rows go as
    // well.
    const std::string id = addClient("Many", "1990-01-01", "12:00", std::nullopt, "passive");
    std::vector<AlertHit> many;
    for (std::size_t i = 0; i <= 5000; ++i)
        many.push_back({"Saturn Return", CalendarDate::fromDaysSinceEpoch(std::int64_t(i)).iso()});
    auto withBad = many;
    withBad.push_back({"Mars \xff Return", "2027-01-01"});
    const std::vector<std::string> oneId{id};
    auto r = storeHits(*db, oneId, std::vector<std::vector<AlertHit>>{withBad});
    EXPECT_FALSE(r);
    EXPECT_EQ(count("SELECT count(*) AS n FROM transit_alerts"), 0);

    // Without the bad row every row is stored, quotes and all. The rows of a
    // client that no longer exists (deleted after the scan read it) are left
    // out, as its alerts would have gone with it; the others are stored.
    many.push_back({"Transit \"Odd\" \\ {Label}, with commas", "2030-01-01"});
    const std::vector<std::string> ids{id, "00000000-0000-0000-0000-000000000000"};
    const std::vector<std::vector<AlertHit>> lists{many, {{"Mars Return", "2027-01-01"}}};
    auto ok = storeHits(*db, ids, lists);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, many.size());
    EXPECT_EQ(count("SELECT count(*) AS n FROM transit_alerts"), std::int64_t(many.size()));
    EXPECT_EQ(count("SELECT count(*) AS n FROM transit_alerts WHERE transit_name = $1",
                    {"Transit \"Odd\" \\ {Label}, with commas"}),
              1);
    // Ids the server can use, one per row, version 4.
    EXPECT_EQ(count("SELECT count(DISTINCT id) AS n FROM transit_alerts WHERE substr(id::text, 15, 1) = '4'"
                    " AND substr(id::text, 20, 1) IN ('8', '9', 'a', 'b')"),
              std::int64_t(many.size()));
}

TEST_F(AlertRefreshTest, AnOrdinaryRoleStoresTheSameRowsUnderTheForeignKeysOwnChecks) {
    // A server where the program's role is not a superuser (an external
    // database): the store keeps the foreign key's per-row checks and stores
    // what the superuser path stores.
    const std::string role = fmt::format("plain_{}", ::getpid());
    const std::string url = sl::testing::freshDatabaseUrl();
    ASSERT_FALSE(url.empty());
    {
        sl::store::Database admin(url);
        ASSERT_TRUE(admin.open());
        for (const std::string& sql :
             {fmt::format("DO $$BEGIN CREATE ROLE {} LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END$$", role),
              fmt::format("ALTER SCHEMA public OWNER TO {}", role)})
            ASSERT_TRUE(admin.query(sql));
        for (const char* table : {"clients", "sessions", "transit_alerts", "packages", "starledger_schema",
                                  "alert_refresh_runs"})
            ASSERT_TRUE(admin.query(fmt::format("ALTER TABLE {} OWNER TO {}", table, role)));
    }
    sl::store::Database plain(url + " user=" + role);
    ASSERT_TRUE(plain.open());
    plain.waitForAlertsIdle();
    auto su = plain.query("SELECT current_setting('is_superuser') AS su");
    ASSERT_TRUE(su);
    EXPECT_EQ(su->front().text("su"), "off");
    auto client = plain.query("INSERT INTO clients (name, birth_date, birth_time, birth_place)"
                              " VALUES ('P', '1990-01-01', '12:00', 'X')"
                              " RETURNING id");
    ASSERT_TRUE(client);
    const std::vector<std::string> ids{client->front().text("id"), "00000000-0000-0000-0000-000000000000"};
    const std::vector<std::vector<AlertHit>> lists{{{"Saturn Return", "2027-01-10"}, {"Mars Return", "2027-02-10"}},
                                                   {{"Mars Return", "2027-01-01"}}};
    auto stored = storeHits(plain, ids, lists);
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(*stored, 2u);
    auto again = storeHits(plain, ids, lists);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, 0u);
}

// Every alert row as text, keyed by the client's name (ids differ between
// databases), sorted.
std::vector<std::string> dumpAlerts(sl::store::Database& d) {
    auto r = d.query(
        "SELECT concat_ws('|', c.name, a.transit_name, a.target_date::text, coalesce(a.status, '-'),"
        " coalesce(a.dismissed::text, '-'), coalesce(a.contacted_at::text, '-'),"
        " coalesce(a.snooze_until::text, '-')) AS line"
        " FROM transit_alerts a JOIN clients c ON c.id = a.client_id");
    EXPECT_TRUE(r);
    std::vector<std::string> out;
    if (r)
        for (const Row& row : *r) out.push_back(row.text("line"));
    std::sort(out.begin(), out.end());
    return out;
}

// A PostgreSQL array literal of quoted elements.
std::string arrayLiteral(const std::vector<std::string>& items) {
    std::string out = "{";
    for (const auto& item : items) {
        out += out.size() > 1 ? ",\"" : "\"";
        for (char ch : item) {
            if (ch == '"' || ch == '\\') out += '\\';
            out += ch;
        }
        out += '"';
    }
    return out + "}";
}

TEST(AlertStore, StoresTheRowsThatOneInsertOnConflictDoNothingStores) {
    // The rule the store keeps, stated as the plainest statement: every hit
    // offered to INSERT … ON CONFLICT (client_id, transit_name, target_date)
    // DO NOTHING. Both databases get the same 10,000 clients (births spread
    // over 1940-2005, as the alert benchmark makes them), the same worked rows
    // that some hits meet (contacted, dismissed, snoozed), and the same hits
    // plus repeats and labels with quotes, backslashes, tabs and newlines.
    std::vector<engine::UtcMs> births;
    for (std::uint32_t i = 0; i < 10000; ++i) {
        std::uint32_t x = i + 0x9E3779B9U;  // lowbias32
        x ^= x >> 16;
        x *= 0x7feb352dU;
        x ^= x >> 15;
        x *= 0x846ca68bU;
        x ^= x >> 16;
        births.push_back(-946771200000.0 + double(x % 34714080U) * 60000.0);
    }
    auto hits = scanClients(births, windowTable(kNow));
    hits[3].push_back(hits[3].front());
    hits[4].push_back({"Odd \"label\" \\ {with}, commas\tand\nlines", "2027-01-01"});
    hits[4].push_back(hits[4].back());
    std::size_t offered = 0;
    for (const auto& h : hits) offered += h.size();
    ASSERT_GT(offered, 25000u);

    auto ours = sl::testing::openFreshDatabase();
    auto reference = sl::testing::openFreshDatabase();
    ASSERT_TRUE(ours && reference);
    std::vector<std::string> names, dates;
    for (std::size_t i = 0; i < births.size(); ++i) {
        names.push_back("client " + std::to_string(i));
        dates.push_back(sl::store::CalendarDate::fromDaysSinceEpoch(std::int64_t(births[i] / engine::kDayMs)).iso());
    }
    std::vector<std::vector<std::string>> ids(2);
    std::size_t k = 0;
    for (sl::store::Database* d : {ours.get(), reference.get()}) {
        auto r = d->query("INSERT INTO clients (name, birth_date, birth_time, birth_place)"
                          " SELECT n, b, '12:00', 'Synthetic' FROM unnest($1::text[], $2::date[]) AS u(n, b)"
                          " RETURNING id, name",
                          {arrayLiteral(names), arrayLiteral(dates)});
        ASSERT_TRUE(r) << r.error().message;
        std::map<std::string, std::string> idOf;
        for (const Row& row : *r) idOf[row.text("name")] = row.text("id");
        for (const auto& n : names) ids[k].push_back(idOf.at(n));
        // Worked rows some hits meet; their state must survive the store.
        ASSERT_TRUE(d->query(
            "INSERT INTO transit_alerts (client_id, transit_name, target_date, status, dismissed, contacted_at,"
            " snooze_until) VALUES ($1, $2, $3, 'contacted', FALSE, '2026-12-01 10:00', NULL),"
            " ($4, $5, $6, 'dismissed', TRUE, NULL, NULL), ($7, $8, $9, 'snoozed', FALSE, NULL, '2027-02-01'),"
            " ($1, 'Not a hit', '2027-01-01', 'pending', FALSE, NULL, NULL)",
            {ids[k][0], hits[0].front().transit_name, hits[0].front().target_date, ids[k][1],
             hits[1].front().transit_name, hits[1].front().target_date, ids[k][2], hits[2].back().transit_name,
             hits[2].back().target_date}));
        ++k;
    }

    auto stored = storeHits(*ours, ids[0], hits);
    ASSERT_TRUE(stored) << stored.error();

    std::vector<std::string> c, n, t;
    for (std::size_t i = 0; i < hits.size(); ++i)
        for (const AlertHit& h : hits[i]) {
            c.push_back(ids[1][i]);
            n.push_back(h.transit_name);
            t.push_back(h.target_date);
        }
    auto ref = reference->query(
        "WITH inserted AS (INSERT INTO transit_alerts (client_id, transit_name, target_date)"
        " SELECT * FROM unnest($1::uuid[], $2::text[], $3::date[])"
        " ON CONFLICT (client_id, transit_name, target_date) DO NOTHING RETURNING 1)"
        " SELECT count(*) AS n FROM inserted",
        {arrayLiteral(c), arrayLiteral(n), arrayLiteral(t)});
    ASSERT_TRUE(ref) << ref.error().message;

    EXPECT_EQ(std::int64_t(*stored), ref->front().integer("n"));
    EXPECT_EQ(*stored, offered - 3 /* worked rows met */ - 2 /* repeats */);
    const auto mine = dumpAlerts(*ours);
    EXPECT_EQ(mine.size(), *stored + 4);
    EXPECT_TRUE(mine == dumpAlerts(*reference));
    // Storing them again adds nothing and changes nothing.
    auto again = storeHits(*ours, ids[0], hits);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, 0u);
    EXPECT_TRUE(dumpAlerts(*ours) == mine);
}

TEST_F(AlertRefreshTest, RowWrittenMeanwhileByAnotherSessionIsSkippedNotAFailure) {
    // Another connection inserts one of the hits and commits while the store
    // waits on that key: the store's plain insert meets the unique key, and
    // the store answers with the ON CONFLICT form instead of failing.
    const std::string id = addClient("Raced", "1990-01-01", "12:00", std::nullopt, "passive");
    const std::vector<AlertHit> hits{{"Saturn Return", "2027-01-10"}, {"Mars Return", "2027-02-10"}};
    sl::store::Database other(db->connectionString());
    ASSERT_TRUE(other.open());
    std::promise<void> inserted;
    std::thread racer([&] {
        auto done = other.transact([&](sl::store::Tx& tx) -> std::expected<void, sl::store::DbError> {
            auto r = tx.query("INSERT INTO transit_alerts (client_id, transit_name, target_date, status)"
                              " VALUES ($1, 'Saturn Return', '2027-01-10', 'contacted')",
                              {id});
            if (!r) return std::unexpected(r.error());
            inserted.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            return {};
        });
        EXPECT_TRUE(done);
    });
    inserted.get_future().wait();
    const std::vector<std::string> ids{id};
    const std::vector<std::vector<AlertHit>> lists{hits};
    auto stored = storeHits(*db, ids, lists);
    racer.join();
    ASSERT_TRUE(stored) << stored.error();
    EXPECT_EQ(*stored, 1u);
    EXPECT_EQ(storedFor(id), (std::vector<std::pair<std::string, std::string>>{{"Mars Return", "2027-02-10"},
                                                                               {"Saturn Return", "2027-01-10"}}));
    EXPECT_EQ(count("SELECT count(*) AS n FROM transit_alerts WHERE status = 'contacted'"), 1);
}

TEST_F(AlertRefreshTest, ClientWhoseBirthCannotBeComputedIsSkippedAndLoggedTheOthersGetTheirAlerts) {
    const std::string good = addClient("Good", "1979-02-03", "23:10", "Europe/Istanbul");
    // Dates the database holds but the chart engine cannot use, written
    // straight into the table as an older program or a hand edit could: year
    // 99999 (no four-digit year: the birth instant cannot even be formed) and
    // 9999 (past the Swiss Ephemeris files, which end in 5400: the natal
    // positions fail inside the scan).
    std::vector<std::string> bad;
    for (const char* date : {"99999-01-01", "9999-06-15"}) {
        auto r = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place)"
                           " VALUES ('Impossible', $1::date, '12:00', 'Nowhere') RETURNING id",
                           {std::string(date)});
        ASSERT_TRUE(r) << r.error().message;
        bad.push_back(r->front().text("id"));
    }
    ::testing::internal::CaptureStderr();
    auto list = refreshAlerts(*db, kNow);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(list) << list.error();

    const auto expected = expectedHits(engine::localToUtc("1979-02-03", "23:10", "Europe/Istanbul"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(storedFor(good), expected);
    EXPECT_EQ(list->size(), expected.size());
    for (const std::string& id : bad) {
        EXPECT_TRUE(storedFor(id).empty());
        EXPECT_NE(log.find("Transit alerts skipped a client: client " + id), std::string::npos) << log;
    }
}

TEST(AlertRefresher, InstalledRefresherPublishesTheListOnOpenAndOnRequest) {
    auto db = std::make_unique<sl::store::Database>(sl::testing::freshDatabaseUrl());
    installAlertRefresher(*db);
    ASSERT_TRUE(db->open());
    db->waitForAlertsIdle();
    EXPECT_TRUE(db->transitAlerts().empty());
    const auto published = db->alertsVersion();
    ASSERT_GE(published, 1u);  // the first refresh ran when the database opened

    // Born on the calendar day 40 days from today, in 1992: the Solar Return
    // falls inside the window whatever today is.
    using namespace std::chrono;
    const year_month_day soon{floor<days>(system_clock::now()) + days(40)};
    const CalendarDate birthday{1992, int(unsigned(soon.month())), std::min(int(unsigned(soon.day())), 28)};
    ASSERT_TRUE(db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place)"
                          " VALUES ('Fresh', $1, '04:45', 'Ankara')",
                          {birthday}));
    db->refreshAlerts();
    db->waitForAlertsIdle();
    const Rows alerts = db->transitAlerts();
    EXPECT_GT(db->alertsVersion(), published);
    ASSERT_FALSE(alerts.empty());
    bool solarReturn = false;
    for (const Row& a : alerts) {
        EXPECT_EQ(a.text("client_name"), "Fresh");
        solarReturn = solarReturn || a.text("transit_name") == "Solar Return";
    }
    EXPECT_TRUE(solarReturn);
}

}  // namespace
}  // namespace sl::timing
