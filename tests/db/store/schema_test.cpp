// The practice schema: a fresh database gets every table, column, default and
// constraint; a second start changes nothing; an old database is migrated
// with its data kept; the integrity rules hold.
#include "db/support/pg_fixture.hpp"

#include <fmt/format.h>

using namespace sl::store;
using sl::testing::DbTest;

namespace {

// Every column as "table.column type null default", read from the catalog.
std::vector<std::string> describeColumns(Database& db) {
    auto r = db.query(
        "SELECT table_name, column_name, data_type, character_maximum_length AS len, "
        "is_nullable, column_default FROM information_schema.columns "
        "WHERE table_schema = 'public' ORDER BY table_name, ordinal_position");
    EXPECT_TRUE(r);
    std::vector<std::string> out;
    if (!r) return out;
    for (const auto& row : *r) {
        std::string type = row.text("data_type");
        if (auto len = row.optInteger("len")) type += fmt::format("({})", *len);
        out.push_back(fmt::format("{}.{} {} {} {}", row.text("table_name"), row.text("column_name"),
                                  type, row.text("is_nullable") == "YES" ? "null" : "not-null",
                                  row.optText("column_default").value_or("-")));
    }
    return out;
}

std::vector<std::string> describeConstraints(Database& db) {
    auto r = db.query(
        "SELECT conrelid::regclass::text AS tbl, contype, pg_get_constraintdef(oid) AS def "
        "FROM pg_constraint WHERE connamespace = 'public'::regnamespace ORDER BY 1, 2, 3");
    EXPECT_TRUE(r);
    std::vector<std::string> out;
    if (r)
        for (const auto& row : *r)
            out.push_back(row.text("tbl") + " " + row.text("contype") + " " + row.text("def"));
    return out;
}

}  // namespace

class SchemaTest : public DbTest {};

// The column tables of the practice data model, in column order (new columns
// of later versions come last, as ADD COLUMN appends them).
TEST_F(SchemaTest, FreshDatabaseHasEveryColumnAndDefault) {
    const std::vector<std::string> expected = {
        "ai_requests.id uuid not-null gen_random_uuid()",
        "ai_requests.sent_at timestamp with time zone not-null now()",
        "ai_requests.feature text not-null -",
        "ai_requests.client_id uuid null -",
        "ai_requests.bytes_sent integer not-null -",
        "ai_requests.status text not-null -",
        "alert_refresh_runs.id integer not-null -",
        "alert_refresh_runs.started_at timestamp with time zone null -",
        "clients.id uuid not-null gen_random_uuid()",
        "clients.name text not-null -",
        "clients.birth_date date not-null -",
        "clients.birth_time time without time zone not-null -",
        "clients.birth_place text not-null -",
        "clients.email text null -",
        "clients.phone text null -",
        "clients.referral_source text null -",
        "clients.status text null 'active'::text",
        "clients.created_at timestamp without time zone null CURRENT_TIMESTAMP",
        "clients.latitude double precision null -",
        "clients.longitude double precision null -",
        "clients.timezone text null -",
        "clients.country text null -",
        "clients.tags text null -",
        "clients.created_by text null CURRENT_USER",
        "clients.updated_by text null -",
        "clients.updated_at timestamp without time zone null -",
        "packages.id uuid not-null gen_random_uuid()",
        "packages.client_id uuid null -",
        "packages.name text not-null -",
        "packages.total_sessions integer not-null -",
        "packages.price integer null 0",
        "packages.currency character varying(10) null '$'::character varying",
        "packages.purchased_at date not-null -",
        "packages.created_at timestamp without time zone null CURRENT_TIMESTAMP",
        "packages.created_by text null CURRENT_USER",
        "packages.updated_by text null -",
        "packages.updated_at timestamp without time zone null -",
        "sessions.id uuid not-null gen_random_uuid()",
        "sessions.client_id uuid null -",
        "sessions.session_date date not-null -",
        "sessions.topic text null -",
        "sessions.notes text null -",
        "sessions.next_session_focus text null -",
        "sessions.fee integer null 120",
        "sessions.currency character varying(10) null '$'::character varying",
        "sessions.created_at timestamp without time zone null CURRENT_TIMESTAMP",
        "sessions.summary text null -",
        "sessions.suggestions text null -",
        "sessions.comments text null -",
        "sessions.session_time text null -",
        "sessions.package_id uuid null -",
        "sessions.appt_status text null -",
        "sessions.created_by text null CURRENT_USER",
        "sessions.updated_by text null -",
        "sessions.updated_at timestamp without time zone null -",
        "starledger_schema.id integer not-null -",
        "starledger_schema.version integer not-null -",
        "transit_alerts.id uuid not-null gen_random_uuid()",
        "transit_alerts.client_id uuid null -",
        "transit_alerts.transit_name text not-null -",
        "transit_alerts.target_date date not-null -",
        "transit_alerts.dismissed boolean null false",
        "transit_alerts.status text null 'pending'::text",
        "transit_alerts.contacted_at timestamp without time zone null -",
        "transit_alerts.snooze_until date null -",
    };
    EXPECT_EQ(describeColumns(*db), expected);

    const std::vector<std::string> constraints = {
        "ai_requests p PRIMARY KEY (id)",
        "alert_refresh_runs c CHECK ((id = 1))",
        "alert_refresh_runs p PRIMARY KEY (id)",
        "clients c CHECK ((status = ANY (ARRAY['active'::text, 'passive'::text])))",
        "clients p PRIMARY KEY (id)",
        "packages f FOREIGN KEY (client_id) REFERENCES clients(id) ON DELETE CASCADE",
        "packages p PRIMARY KEY (id)",
        "sessions f FOREIGN KEY (client_id) REFERENCES clients(id) ON DELETE CASCADE",
        "sessions p PRIMARY KEY (id)",
        "starledger_schema c CHECK ((id = 1))",
        "starledger_schema p PRIMARY KEY (id)",
        "transit_alerts f FOREIGN KEY (client_id) REFERENCES clients(id) ON DELETE CASCADE",
        "transit_alerts p PRIMARY KEY (id)",
        "transit_alerts u UNIQUE (client_id, transit_name, target_date)",
    };
    EXPECT_EQ(describeConstraints(*db), constraints);  // package_id has no foreign key
}

TEST_F(SchemaTest, SecondStartChangesNothing) {
    ASSERT_TRUE(db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place) "
                          "VALUES ('Kept', '1990-01-01', '10:00', 'Ankara')"));
    const auto columns = describeColumns(*db);
    const auto constraints = describeConstraints(*db);
    Database again(db->connectionString());
    ASSERT_TRUE(again.open());
    EXPECT_EQ(describeColumns(again), columns);
    EXPECT_EQ(describeConstraints(again), constraints);
    auto n = again.query("SELECT COUNT(*) AS n FROM clients");
    EXPECT_EQ(n->front().integer("n"), 1);
}

// A database written by the first released version: no coordinates, tags,
// session extras, alert states or packages yet.
TEST(SchemaMigration, OldDatabaseGainsColumnsAndKeepsData) {
    const std::string url = sl::testing::freshDatabaseUrl();
    ASSERT_FALSE(url.empty());
    {
        Database raw(url);
        ASSERT_TRUE(raw.open());  // the schema exists now; rebuild it in its old shape
        for (const char* sql : {
                 "DROP TABLE packages, transit_alerts, sessions, clients, starledger_schema, alert_refresh_runs",
                 "CREATE TABLE clients (id UUID PRIMARY KEY DEFAULT gen_random_uuid(), "
                 "name TEXT NOT NULL, birth_date DATE NOT NULL, birth_time TIME NOT NULL, "
                 "birth_place TEXT NOT NULL, email TEXT, phone TEXT, referral_source TEXT, "
                 "status TEXT DEFAULT 'active' CHECK (status IN ('active','passive')), "
                 "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)",
                 "CREATE TABLE sessions (id UUID PRIMARY KEY DEFAULT gen_random_uuid(), "
                 "client_id UUID REFERENCES clients(id) ON DELETE CASCADE, session_date DATE NOT NULL, "
                 "topic TEXT, notes TEXT, next_session_focus TEXT, "
                 "created_at TIMESTAMP DEFAULT CURRENT_TIMESTAMP)",
                 "CREATE TABLE transit_alerts (id UUID PRIMARY KEY DEFAULT gen_random_uuid(), "
                 "client_id UUID REFERENCES clients(id) ON DELETE CASCADE, transit_name TEXT NOT NULL, "
                 "target_date DATE NOT NULL, dismissed BOOLEAN DEFAULT FALSE, "
                 "UNIQUE(client_id, transit_name, target_date))",
                 "INSERT INTO clients (id, name, birth_date, birth_time, birth_place, email) VALUES "
                 "('11111111-1111-1111-1111-111111111111', 'Old Client', '1975-06-01', '06:15', "
                 "'Bursa', 'old@example.com')",
                 "INSERT INTO sessions (client_id, session_date, topic, notes) VALUES "
                 "('11111111-1111-1111-1111-111111111111', '2020-05-05', 'Career', 'kept notes')",
                 "INSERT INTO transit_alerts (client_id, transit_name, target_date) VALUES "
                 "('11111111-1111-1111-1111-111111111111', 'Saturn Return', '2034-01-01')",
             })
            ASSERT_TRUE(raw.query(sql)) << sql;
    }
    Database db(url);
    ASSERT_TRUE(db.open());
    auto c = db.query("SELECT * FROM clients");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->size(), 1u);
    EXPECT_EQ(c->front().text("name"), "Old Client");
    EXPECT_EQ(c->front().text("email"), "old@example.com");
    EXPECT_EQ(c->front().text("birth_time"), "06:15:00");
    for (const char* col : {"latitude", "longitude", "timezone", "country", "tags"})
        EXPECT_TRUE(c->front().isNull(col)) << col;

    auto s = db.query("SELECT * FROM sessions");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->size(), 1u);
    EXPECT_EQ(s->front().text("notes"), "kept notes");
    for (const char* col : {"summary", "suggestions", "comments", "session_time", "package_id",
                            "appt_status"})
        EXPECT_TRUE(s->front().isNull(col)) << col;
    // A column added with a default fills existing rows with it.
    EXPECT_EQ(s->front().integer("fee"), 120);
    EXPECT_EQ(s->front().text("currency"), "$");

    auto a = db.query("SELECT * FROM transit_alerts");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->size(), 1u);
    EXPECT_EQ(a->front().text("status"), "pending");
    EXPECT_TRUE(a->front().isNull("contacted_at"));
    EXPECT_TRUE(a->front().isNull("snooze_until"));
    EXPECT_TRUE(db.query("SELECT * FROM packages"));
}

TEST_F(SchemaTest, IntegrityRules) {
    auto client = db->query(
        "INSERT INTO clients (name, birth_date, birth_time, birth_place) "
        "VALUES ('Rule', '1980-02-02', '12:00', 'Paris') RETURNING id, status, created_at");
    ASSERT_TRUE(client);
    const std::string id = client->front().text("id");
    EXPECT_EQ(client->front().text("status"), "active");
    EXPECT_TRUE(client->front().optDateTime("created_at"));

    ::testing::internal::CaptureStderr();  // the rejected statements are logged
    // CHECK on status.
    auto badStatus = db->query(
        "INSERT INTO clients (name, birth_date, birth_time, birth_place, status) "
        "VALUES ('X', '1980-02-02', '12:00', 'Paris', 'archived')");
    ASSERT_FALSE(badStatus);
    EXPECT_EQ(badStatus.error().sqlstate, "23514");

    // UNIQUE (client, label, date); the scanner's conflict clause does nothing.
    const char* insertAlert =
        "INSERT INTO transit_alerts (client_id, transit_name, target_date) VALUES ($1, $2, $3)";
    ASSERT_TRUE(db->query(insertAlert, {id, "Saturn Return", CalendarDate{2039, 9, 1}}));
    auto dup = db->query(insertAlert, {id, "Saturn Return", CalendarDate{2039, 9, 1}});
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error().sqlstate, "23505");
    ::testing::internal::GetCapturedStderr();
    auto ignored = db->query(std::string(insertAlert) + " ON CONFLICT DO NOTHING RETURNING id",
                             {id, "Saturn Return", CalendarDate{2039, 9, 1}});
    ASSERT_TRUE(ignored);
    EXPECT_TRUE(ignored->empty());
    ASSERT_TRUE(db->query(insertAlert, {id, "Saturn Return", CalendarDate{2039, 9, 2}}));

    // A package's sessions survive its deletion once unlinked.
    auto pkg = db->query(
        "INSERT INTO packages (client_id, name, total_sessions, purchased_at) "
        "VALUES ($1, 'Five', 5, '2024-01-01') RETURNING id, price, currency",
        {id});
    ASSERT_TRUE(pkg);
    EXPECT_EQ(pkg->front().integer("price"), 0);
    EXPECT_EQ(pkg->front().text("currency"), "$");
    const std::string pkgId = pkg->front().text("id");
    ASSERT_TRUE(db->query(
        "INSERT INTO sessions (client_id, session_date, package_id) VALUES ($1, '2024-01-05', $2)",
        {id, pkgId}));
    auto unlinked = db->transact([&](Tx& tx) -> std::expected<void, DbError> {
        if (auto r = tx.query("UPDATE sessions SET package_id = NULL WHERE package_id = $1", {pkgId}); !r)
            return std::unexpected(r.error());
        if (auto r = tx.query("DELETE FROM packages WHERE id = $1", {pkgId}); !r)
            return std::unexpected(r.error());
        return {};
    });
    ASSERT_TRUE(unlinked);
    auto left = db->query("SELECT package_id, fee FROM sessions WHERE client_id = $1", {id});
    ASSERT_EQ(left->size(), 1u);
    EXPECT_TRUE(left->front().isNull("package_id"));
    EXPECT_EQ(left->front().integer("fee"), 120);

    // Deleting the client removes its sessions, packages and alerts.
    ASSERT_TRUE(db->query(
        "INSERT INTO packages (client_id, name, total_sessions, purchased_at) "
        "VALUES ($1, 'Three', 3, '2024-02-01')",
        {id}));
    ASSERT_TRUE(db->query("DELETE FROM clients WHERE id = $1", {id}));
    auto counts = db->query(
        "SELECT (SELECT COUNT(*) FROM sessions) AS s, (SELECT COUNT(*) FROM packages) AS p, "
        "(SELECT COUNT(*) FROM transit_alerts) AS a");
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->front().integer("s"), 0);
    EXPECT_EQ(counts->front().integer("p"), 0);
    EXPECT_EQ(counts->front().integer("a"), 0);
}
