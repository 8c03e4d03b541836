// Backup against a real database: export → import gives the same rows and
// ids, a refused or failing import leaves every row as it was, defaults of
// the restore, and the sample practice.
#include "backup/backup_store.hpp"
#include "db/support/pg_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

namespace sl::backup {
namespace {

using store::Database;

constexpr std::int64_t kNow = 1'777'627'800'000;  // 2026-05-01T09:30:00.000Z

// Every row of every table in PostgreSQL's own text form, ordered by id: two
// equal dumps mean equal data, column by column.
std::string dump(Database& db) {
    std::string out;
    for (const char* table : {"clients", "sessions", "packages", "transit_alerts"}) {
        auto r = db.query(std::string("SELECT COALESCE(string_agg(t::text, E'\\n' ORDER BY id), '') AS d FROM ") +
                          table + " t");
        EXPECT_TRUE(r) << r.error().message;
        if (r) out += std::string(table) + ":\n" + r->at(0).text("d") + "\n";
    }
    return out;
}

void exec(Database& db, const std::string& sql) {
    auto r = db.query(sql);
    ASSERT_TRUE(r) << r.error().message << "\n" << sql;
}

// A practice that uses every column: coordinates, AI results, booked times,
// a package with sessions, alerts in several states, a session with fee 0.
// Creation times carry whole milliseconds, the precision of the file; one
// contact time (01:30 on 2026-11-01) happens twice on a New York clock.
void seedPractice(Database& db) {
    exec(db, R"(INSERT INTO clients (id, name, birth_date, birth_time, birth_place, email, phone, referral_source,
                  status, created_at, latitude, longitude, timezone, country, tags) VALUES
      ('0d6f6a55-5d7e-4d65-9d43-3c1f6b0c2a11', 'Ayşe "Ada" Demir', '1988-03-21', '14:20', 'İzmir, Türkiye',
       'ayse@example.com', NULL, 'Instagram', 'active', '2026-01-15 09:00:00.123', 38.41273, 27.13838,
       'Europe/Istanbul', 'Türkiye', 'VIP, Career'),
      ('1e7a7b66-6e8f-4e76-8e54-4d2a7c1d3b22', 'Bob', '1900-02-28', '00:00', 'Nowhere', NULL, '+1 555 0100',
       NULL, 'passive', '2025-07-04 23:30:00', NULL, NULL, NULL, NULL, NULL))");
    exec(db, R"(INSERT INTO packages (id, client_id, name, total_sessions, price, currency, purchased_at, created_at)
      VALUES ('4bad0e99-9b12-4ba9-9b87-7a5d0f4a6e55', '0d6f6a55-5d7e-4d65-9d43-3c1f6b0c2a11', 'Three', 3, 0, '€',
              '2026-01-05', '2026-01-05 11:00:00.5'))");
    exec(db, R"(INSERT INTO sessions (id, client_id, session_date, topic, notes, next_session_focus, fee, currency,
                  created_at, summary, suggestions, comments, session_time, package_id, appt_status) VALUES
      ('2f8b8c77-7f90-4f87-9f65-5e3b8d2e4c33', '0d6f6a55-5d7e-4d65-9d43-3c1f6b0c2a11', '2026-04-28', 'Saturn',
       E'Line one\nline two\ttab "quoted" \\ back', 'Next', 0, '€', '2026-04-28 10:00:00.001', '**S**', 'Sg', 'Cm',
       '15:30', '4bad0e99-9b12-4ba9-9b87-7a5d0f4a6e55', 'confirmed'),
      ('3a9c9d88-8a01-4a98-8a76-6f4c9e3f5d44', '1e7a7b66-6e8f-4e76-8e54-4d2a7c1d3b22', '2025-12-05', NULL, NULL,
       NULL, 130, 'C$', '2025-12-05 08:00:00', NULL, NULL, NULL, NULL, '7edf3bcc-ce45-4edc-8eba-ad8a3c7d9b88', NULL))");
    exec(db, R"(INSERT INTO transit_alerts (id, client_id, transit_name, target_date, dismissed, status, contacted_at,
                  snooze_until) VALUES
      ('5cbe1faa-ac23-4cba-8c98-8b6e1a5b7f66', '0d6f6a55-5d7e-4d65-9d43-3c1f6b0c2a11', 'Saturn Return',
       '2047-01-10', false, 'contacted', '2026-11-01 01:30:00', NULL),
      ('6dcf2abb-bd34-4dcb-9da9-9c7f2b6c8a77', '0d6f6a55-5d7e-4d65-9d43-3c1f6b0c2a11', 'Jupiter Return',
       '2035-06-01', true, 'snoozed', NULL, '2026-06-01'))");
}

std::string exportText(Database& db) {
    auto file = exportBackup(db, kNow);
    EXPECT_TRUE(file) << file.error().message;
    return file ? file->json : std::string();
}

void importText(Database& db, const std::string& text) {
    auto contents = parseBackup(text);
    ASSERT_TRUE(contents) << "refused, kind " << static_cast<int>(contents.error().kind) << " " << contents.error().list
                          << " " << contents.error().index << " " << contents.error().member;
    auto done = restoreBackup(db, *contents);
    ASSERT_TRUE(done) << done.error().message;
}

class BackupDbTest : public sl::testing::DbTest {};

TEST_F(BackupDbTest, ExportThenImportGivesIdenticalRowsAndIds) {
    seedPractice(*db);
    const std::string before = dump(*db);
    const std::string text = exportText(*db);
    ASSERT_FALSE(text.empty());
    auto other = sl::testing::openFreshDatabase();
    ASSERT_NE(other, nullptr);
    importText(*other, text);
    EXPECT_EQ(dump(*other), before);
    // Importing over the same database replaces it with itself.
    importText(*db, text);
    EXPECT_EQ(dump(*db), before);
    EXPECT_EQ(exportText(*db), text);
}

TEST_F(BackupDbTest, ExportWritesTheFileNameAndColumnOrder) {
    seedPractice(*db);
    auto file = exportBackup(*db, kNow);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->fileName, "starledger-backup-2026-05-01.json");
    auto j = nlohmann::ordered_json::parse(file->json);
    std::vector<std::string> keys;
    for (auto& [k, v] : j.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"exportedAt", "version", "clients", "sessions", "alerts", "packages"}));
    std::vector<std::string> sessionColumns;
    for (auto& [k, v] : j["sessions"][0].items()) sessionColumns.push_back(k);
    EXPECT_EQ(sessionColumns,
              (std::vector<std::string>{"id", "client_id", "session_date", "topic", "notes", "next_session_focus", "fee",
                                        "currency", "created_at", "summary", "suggestions", "comments", "session_time",
                                        "package_id", "appt_status"}));
    const auto& ayse = j["clients"][0]["name"] == "Bob" ? j["clients"][1] : j["clients"][0];
    EXPECT_EQ(ayse["birth_date"], "1988-03-21T00:00:00.000Z");
    EXPECT_EQ(ayse["birth_time"], "14:20:00");
    EXPECT_EQ(ayse["latitude"], 38.41273);
    EXPECT_EQ(ayse["phone"], nullptr);
}

// The stored wall-clock times are the computer's local time; the file holds
// them as UTC instants and the import turns them back, across a clock change.
class BackupZoneTest : public sl::testing::DbTest {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_oldTz = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "America/New_York", 1);
        DbTest::SetUp();
    }
    void TearDown() override {
        DbTest::TearDown();
        if (m_oldTz) ::setenv("TZ", m_oldTz->c_str(), 1);
        else ::unsetenv("TZ");
    }
    std::optional<std::string> m_oldTz;
};

TEST_F(BackupZoneTest, TimestampsAreUtcInTheFileAndLocalAgainAfterImport) {
    seedPractice(*db);
    const std::string before = dump(*db);
    auto j = nlohmann::json::parse(exportText(*db));
    for (const auto& c : j["clients"]) {
        // 2026-01-15 09:00:00.123 in New York (EST, UTC−5); 2025-07-04 23:30 (EDT, UTC−4).
        const char* want = c["name"] == "Bob" ? "2025-07-05T03:30:00.000Z" : "2026-01-15T14:00:00.123Z";
        EXPECT_EQ(c["created_at"], want);
    }
    importText(*db, j.dump(2));
    EXPECT_EQ(dump(*db), before);
}

TEST_F(BackupDbTest, FeeZeroKeptMissingFeeIs120PackagesMissing) {
    seedPractice(*db);
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(exportText(*db));
    j.erase("packages");
    j.erase("alerts");
    for (auto& s : j["sessions"]) {
        if (s["fee"] == 130) s.erase("fee");
        s.erase("created_at");
    }
    importText(*db, j.dump(2));
    auto fees = db->query("SELECT fee, created_at IS NOT NULL AS stamped FROM sessions ORDER BY fee");
    ASSERT_TRUE(fees);
    ASSERT_EQ(fees->size(), 2u);
    EXPECT_EQ(fees->at(0).integer("fee"), 0);
    EXPECT_EQ(fees->at(1).integer("fee"), 120);
    EXPECT_TRUE(fees->at(1).boolean("stamped"));  // absent creation time: now
    auto counts = db->query(
        "SELECT (SELECT COUNT(*) FROM packages) AS p, (SELECT COUNT(*) FROM transit_alerts) AS a, "
        "(SELECT COUNT(*) FROM clients) AS c");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->at(0).integer("p"), 0);  // the old packages went with the wipe
    EXPECT_EQ(counts->at(0).integer("a"), 0);  // no alerts in the file: rebuilt by the refresh
    EXPECT_EQ(counts->at(0).integer("c"), 2);
}

TEST_F(BackupDbTest, HostileFilesLeaveTheDatabaseAsItWas) {
    seedPractice(*db);
    const std::string before = dump(*db);
    const std::string good = exportText(*db);
    std::string fifty = R"({"clients": [], "sessions": [], "padding": ")";
    fifty.append(50'000'000 - fifty.size() - 2, 'a');
    fifty += "\"}";
    auto withSession = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::pair<const char*, std::string> files[] = {
        {"truncated", good.substr(0, good.size() * 2 / 3)},
        {"50 MB of valid JSON", fifty},
        {"wrong type", withSession("\"fee\": 0", "\"fee\": \"zero\"")},
        {"duplicate id", withSession("3a9c9d88-8a01-4a98-8a76-6f4c9e3f5d44\",\n      \"client_id",
                                     "2f8b8c77-7f90-4f87-9f65-5e3b8d2e4c33\",\n      \"client_id")},
        {"unknown status", withSession("\"passive\"", "\"archived\"")},
        {"2026-02-30", withSession("2026-04-28T00:00:00.000Z", "2026-02-30T00:00:00.000Z")},
        {"10,000 nested arrays", "{\"clients\":" + std::string(10000, '[') + std::string(10000, ']') + "}"},
        {"byte-order mark", "\xEF\xBB\xBF" + good},
        {"invalid UTF-8", withSession("Saturn Return", "Saturn \xC0\xAF Return")},
        {"session of a missing client",
         withSession("\"client_id\": \"1e7a7b66-6e8f-4e76-8e54-4d2a7c1d3b22\",\n      \"session_date",
                     "\"client_id\": \"7edf3bcc-ce45-4edc-8eba-ad8a3c7d9b88\",\n      \"session_date")},
    };
    for (const auto& [name, bytes] : files) {
        ASSERT_NE(bytes, good) << name << ": the change did not apply";
        auto contents = parseBackup(bytes);
        EXPECT_FALSE(contents) << name;
        if (contents) {
            ASSERT_TRUE(restoreBackup(*db, *contents));
        }
        EXPECT_EQ(dump(*db), before) << name;
    }
}

TEST_F(BackupDbTest, ADatabaseRefusalPartWayRollsEverythingBack) {
    seedPractice(*db);
    const std::string before = dump(*db);
    auto contents = parseBackup(exportText(*db));
    ASSERT_TRUE(contents);
    // Clients and packages go in, then the sessions' statement fails (a
    // duplicate id the reader would have caught): nothing of it may stay.
    contents->sessions.push_back(contents->sessions.front());
    auto done = restoreBackup(*db, *contents);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().sqlstate, "23505");
    EXPECT_EQ(dump(*db), before);
}

TEST_F(BackupDbTest, DemoDataInEnglish) {
    auto loaded = loadDemoData(*db, false);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_TRUE(*loaded);
    auto clients = db->query(
        "SELECT name, birth_date, birth_time, birth_place, referral_source, tags, status, latitude FROM clients "
        "ORDER BY birth_date DESC");
    ASSERT_TRUE(clients);
    ASSERT_EQ(clients->size(), 3u);
    EXPECT_EQ(clients->at(0).text("birth_place"), "Rome, Italy");
    EXPECT_EQ(clients->at(0).text("status"), "passive");
    EXPECT_EQ(clients->at(0).text("tags"), "Relationship, Workshop");
    EXPECT_EQ(clients->at(0).text("referral_source"), "Workshop attendee");
    EXPECT_EQ(clients->at(1).date("birth_date").iso(), "1988-03-21");
    EXPECT_EQ(clients->at(1).text("birth_time"), "14:20:00");
    EXPECT_EQ(clients->at(1).text("birth_place"), "London, United Kingdom");
    EXPECT_EQ(clients->at(1).text("tags"), "VIP, Career");
    EXPECT_EQ(clients->at(2).text("birth_place"), "San Francisco, United States");
    EXPECT_EQ(clients->at(2).text("referral_source"), "Referred by a client");
    EXPECT_EQ(clients->at(2).text("status"), "active");
    for (const auto& c : *clients) EXPECT_TRUE(c.isNull("latitude"));  // looked up when first needed
    auto sessions = db->query(
        "SELECT c.birth_place, s.session_date, s.topic, s.fee, s.currency, s.notes, s.next_session_focus "
        "FROM sessions s JOIN clients c ON c.id = s.client_id ORDER BY s.session_date DESC");
    ASSERT_TRUE(sessions);
    ASSERT_EQ(sessions->size(), 4u);
    struct Want {
        const char* place;
        const char* date;
        const char* topic;
        int fee;
        const char* currency;
    };
    const Want want[] = {
        {"London, United Kingdom", "2026-04-28", "Saturn Square & Building Resilience", 160, "$"},
        {"London, United Kingdom", "2026-02-10", "Natal Chart Foundations", 140, "$"},
        {"San Francisco, United States", "2026-01-12", "Career Crossroads & Midheaven", 180, "$"},
        {"Rome, Italy", "2025-12-05", "Relationship Astrology & Composite", 130, "€"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& s = sessions->at(i);
        EXPECT_EQ(s.text("birth_place"), want[i].place);
        EXPECT_EQ(s.date("session_date").iso(), want[i].date);
        EXPECT_EQ(s.text("topic"), want[i].topic);
        EXPECT_EQ(s.integer("fee"), want[i].fee);
        EXPECT_EQ(s.text("currency"), want[i].currency);
        EXPECT_FALSE(s.text("notes").empty());
        EXPECT_FALSE(s.text("next_session_focus").empty());
    }
}

TEST_F(BackupDbTest, DemoDataInTurkish) {
    ASSERT_TRUE(loadDemoData(*db, true));
    auto rows = db->query("SELECT c.tags, c.referral_source, s.topic FROM clients c JOIN sessions s ON s.client_id = c.id "
                          "WHERE c.birth_place = 'Rome, Italy'");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ(rows->at(0).text("tags"), "İlişki, Atölye");
    EXPECT_EQ(rows->at(0).text("referral_source"), "Atölye katılımcısı");
    EXPECT_EQ(rows->at(0).text("topic"), "İlişki Astrolojisi ve Kompozit Harita");
}

TEST_F(BackupDbTest, DemoDataNeverWipesRealClients) {
    seedPractice(*db);
    const std::string before = dump(*db);
    auto loaded = loadDemoData(*db, false);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(*loaded);
    EXPECT_EQ(dump(*db), before);
}

}  // namespace
}  // namespace sl::backup
