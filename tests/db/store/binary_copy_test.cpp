// Bulk reads and writes in PostgreSQL's binary COPY format against a real
// server: the same rows as the text path, field for field, at the edges of
// every type the reader decodes; the writer's rows as the server stores them.
#include "db/support/pg_fixture.hpp"
#include "store/binary_copy.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace sl::store {
namespace {

using sl::testing::DbTest;

class BinaryCopyTest : public DbTest {
protected:
    // Both paths inside one transaction, so they see the same rows.
    std::pair<QueryResult, QueryResult> bothWays(const std::string& select) {
        QueryResult text = std::unexpected(DbError{}), binary = std::unexpected(DbError{});
        auto done = db->transact([&](Tx& tx) -> std::expected<void, DbError> {
            text = tx.query(select);
            binary = tx.readAll(select);
            return {};
        });
        EXPECT_TRUE(done);
        return {std::move(text), std::move(binary)};
    }

    void expectSameRows(const std::string& select) {
        auto [text, binary] = bothWays(select);
        ASSERT_TRUE(text) << text.error().message;
        ASSERT_TRUE(binary) << binary.error().message;
        ASSERT_EQ(text->size(), binary->size()) << select;
        for (std::size_t i = 0; i < text->size(); ++i) {
            const Row &t = (*text)[i], &b = (*binary)[i];
            ASSERT_EQ(t.columns(), b.columns()) << select;
            for (std::size_t c = 0; c < t.size(); ++c) {
                const Value &tv = t.values()[c], &bv = b.values()[c];
                if (tv.isDouble() && bv.isDouble() && std::isnan(tv.asNumber()) && std::isnan(bv.asNumber())) continue;
                EXPECT_EQ(tv, bv) << select << " row " << i << " column " << t.columns()[c] << ": text "
                                  << tv.toParamText().value_or("NULL") << ", binary "
                                  << bv.toParamText().value_or("NULL");
            }
        }
    }
};

TEST_F(BinaryCopyTest, ReadsEveryTypeAsTheTextPathDoesAtItsEdges) {
    ASSERT_TRUE(db->query(
        "CREATE TABLE edge (n int, b boolean, s smallint, i integer, l bigint, o oid, d double precision,"
        " day date, t time, ts timestamp, u uuid, tx text, v varchar(20), c char(4), nm name, j json)"));
    ASSERT_TRUE(db->query(
        "INSERT INTO edge VALUES"
        " (1, true, -32768, -2147483648, -9223372036854775808, 4294967295, 0.1, '2026-12-15', '00:00:00',"
        "  '2026-12-15 12:34:56.5', 'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11', 'Yılmaz — ☉ ♄', 'kısa', 'ab',"
        "  'pg_class', '{\"a\": [1, 2]}'),"
        " (2, false, 32767, 2147483647, 9223372036854775807, 0, 'NaN', '0001-01-01', '23:59:59.999999',"
        "  '0001-01-01 00:00:00', '00000000-0000-0000-0000-000000000000', '', '', '', '', 'null'),"
        " (3, NULL, NULL, NULL, NULL, NULL, 'Infinity', '9999-12-31', '24:00:00', '9999-12-31 23:59:59.999999',"
        "  NULL, NULL, NULL, NULL, NULL, NULL),"
        " (4, NULL, 0, 0, 0, NULL, '-Infinity', 'infinity', NULL, 'infinity', NULL, NULL, NULL, NULL, NULL, NULL),"
        " (5, NULL, NULL, NULL, NULL, NULL, -0.0, '-infinity', NULL, '-infinity', NULL, NULL, NULL, NULL, NULL,"
        "  NULL),"
        " (6, NULL, NULL, NULL, NULL, NULL, 1e308, '0044-03-15 BC', NULL, '0044-03-15 12:00:00.25 BC', NULL,"
        "  NULL, NULL, NULL, NULL, NULL),"
        " (7, NULL, NULL, NULL, NULL, NULL, 5e-324, '10000-01-01', NULL, '12345-06-07 08:09:10', NULL, NULL,"
        "  NULL, NULL, NULL, NULL),"
        " (8, NULL, NULL, NULL, NULL, NULL, 2.5, '2000-01-01', '12:00', '1999-12-31 23:59:59.000001', NULL,"
        "  NULL, NULL, NULL, NULL, NULL),"
        " (9, NULL, NULL, NULL, NULL, NULL, NULL, '1969-12-31', NULL, '1900-02-28 00:00:01', NULL, NULL, NULL,"
        "  NULL, NULL, NULL)"));
    expectSameRows("SELECT * FROM edge ORDER BY n");
    // The reader's own dates and instants, not text: the mapping's kinds.
    auto [text, binary] = bothWays("SELECT day, ts FROM edge WHERE n = 8");
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->front().date("day"), (CalendarDate{2000, 1, 1}));
    EXPECT_EQ(binary->front().dateTime("ts"), (LocalDateTime{{1999, 12, 31}, 23, 59, 59, 1}));
}

TEST_F(BinaryCopyTest, ReadsTheProgramsTablesAsTheTextPathDoes) {
    ASSERT_TRUE(db->query(
        "INSERT INTO clients (name, birth_date, birth_time, birth_place, latitude, longitude, timezone, tags)"
        " SELECT 'Client ' || g, DATE '1950-01-01' + g * 97, '12:30', 'Place', 41.0 + g / 7.0, 28.9, 'Europe/Istanbul',"
        " CASE WHEN g % 2 = 0 THEN 'vip' END FROM generate_series(1, 50) g"));
    ASSERT_TRUE(db->query(
        "INSERT INTO sessions (client_id, session_date, session_time, topic, notes, fee, package_id, created_at)"
        " SELECT c.id, DATE '2026-01-01' + k, '10:00', 'Topic', repeat('Notes ', k * 50), 100 + k,"
        " CASE WHEN k % 3 = 0 THEN gen_random_uuid() END, TIMESTAMP '2026-01-01 09:00' + k * INTERVAL '1 hour'"
        " FROM clients c, generate_series(0, 9) k"));
    for (const char* table : {"clients", "sessions", "packages", "transit_alerts"})
        expectSameRows(std::string("SELECT * FROM ") + table + " ORDER BY id");
}

TEST_F(BinaryCopyTest, OtherColumnTypesAndFailuresGoTheTextPathsWay) {
    // numeric, timestamptz and real are read as text: same rows all the same.
    expectSameRows("SELECT 1.50::numeric AS n, TIMESTAMPTZ '2026-12-15 10:00+03' AS z, 0.1::real AS r");
    // A statement the server refuses fails the transaction like any other.
    auto done = db->transact([&](Tx& tx) -> std::expected<void, DbError> {
        auto r = tx.readAll("SELECT * FROM no_such_table");
        EXPECT_FALSE(r);
        if (!r) {
            EXPECT_EQ(r.error().sqlstate, "42P01");
        }
        EXPECT_FALSE(tx.query("SELECT 1"));  // the transaction is void now
        return {};
    });
    EXPECT_FALSE(done);
    // The connection is usable afterwards.
    EXPECT_TRUE(db->query("SELECT 1"));
}

TEST_F(BinaryCopyTest, WrittenRowsArriveAsWrittenAndABadOneStoresNone) {
    ASSERT_TRUE(db->query("CREATE TABLE landing (u uuid, t text, d date)"));
    auto write = [&](const std::vector<std::string>& texts) {
        BinaryCopyWriter w(3);
        for (const auto& t : texts) {
            w.row();
            EXPECT_TRUE(w.uuid("{A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11}"));
            w.text(t);
            w.date(CalendarDate{1899, 12, 31});
        }
        w.row();
        w.null();
        w.null();
        w.null();
        return std::move(w).finish();
    };
    const std::string odd = std::string("tab\tnew\nline \\ \"q\" nul") + '\0' + "after";
    auto ok = db->transact([&](Tx& tx) { return tx.copyIn("landing (u, t, d)", write({"plain", odd})); });
    ASSERT_TRUE(ok) << ok.error().message;
    auto rows = db->query("SELECT u, t, d FROM landing ORDER BY t NULLS LAST");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0].text("u"), "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11");
    EXPECT_EQ((*rows)[0].text("t"), "plain");
    EXPECT_EQ((*rows)[1].text("t"), "tab\tnew\nline \\ \"q\" nulafter");  // NUL dropped, the rest kept
    EXPECT_EQ((*rows)[0].date("d"), (CalendarDate{1899, 12, 31}));
    EXPECT_TRUE((*rows)[2].isNull("u") && (*rows)[2].isNull("t") && (*rows)[2].isNull("d"));

    // Text that is not UTF-8 is refused by the server: nothing of the copy stays.
    auto bad = db->transact([&](Tx& tx) { return tx.copyIn("landing (u, t, d)", write({"fine", "\xff\xfe"})); });
    EXPECT_FALSE(bad);
    auto n = db->query("SELECT count(*) AS n FROM landing");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->front().integer("n"), 3);
}

TEST_F(BinaryCopyTest, CopiesRunInsideTheTransactionEvenAsItsFirstStatement) {
    // now() is the transaction's start: the same in every statement of one
    // transaction, whichever path runs it.
    auto done = db->transact([&](Tx& tx) -> std::expected<void, DbError> {
        auto first = tx.readAll("SELECT now()::text AS t, txid_current() AS x");
        EXPECT_TRUE(first);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto second = tx.query("SELECT now()::text AS t, txid_current() AS x");
        EXPECT_TRUE(second);
        if (first && second) {
            EXPECT_EQ(first->front().text("t"), second->front().text("t"));
            EXPECT_EQ(first->front().integer("x"), second->front().integer("x"));
        }
        return {};
    });
    EXPECT_TRUE(done);
}

TEST_F(BinaryCopyTest, RowVersionsShowWhatChangedSinceAnEarlierRead) {
    auto ids = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place)"
                         " SELECT 'C' || g, '1990-01-01', '12:00', 'X' FROM generate_series(1, 4) g RETURNING id");
    ASSERT_TRUE(ids);
    auto versions = [&] {
        std::vector<RowVersion> out;
        auto done = db->transact([&](Tx& tx) -> std::expected<void, DbError> {
            auto v = tx.rowVersions("clients");
            if (!v) return std::unexpected(v.error());
            out = std::move(*v);
            return {};
        });
        EXPECT_TRUE(done);
        return out;
    };
    const auto before = versions();
    ASSERT_EQ(before.size(), 4u);
    EXPECT_TRUE(std::is_sorted(before.begin(), before.end()));
    std::set<std::string> keys;
    for (const auto& v : before) keys.insert(uuidText(v.id));
    for (const auto& row : *ids) EXPECT_TRUE(keys.count(row.text("id"))) << row.text("id");

    const std::string changed = (*ids)[0].text("id"), gone = (*ids)[1].text("id");
    ASSERT_TRUE(db->query("UPDATE clients SET tags = 'x' WHERE id = $1", {changed}));
    ASSERT_TRUE(db->query("DELETE FROM clients WHERE id = $1", {gone}));
    ASSERT_TRUE(db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place)"
                          " VALUES ('New', '1990-01-01', '12:00', 'X')"));
    const auto after = versions();
    ASSERT_EQ(after.size(), 4u);
    std::map<std::string, std::uint32_t> was, now;
    for (const auto& v : before) was[uuidText(v.id)] = v.version;
    for (const auto& v : after) now[uuidText(v.id)] = v.version;
    EXPECT_NE(now.at(changed), was.at(changed));
    EXPECT_FALSE(now.count(gone));
    for (std::size_t i = 2; i < 4; ++i) EXPECT_EQ(now.at((*ids)[i].text("id")), was.at((*ids)[i].text("id")));
}

TEST(BinaryCopyWriter, TakesUuidTextsAsPostgresDoes) {
    BinaryCopyWriter w(1);
    for (const char* good : {"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "A0EEBC999C0B4EF8BB6D6BB9BD380A11",
                             "{a0eebc99-9c0b4ef8-bb6d6bb9-bd380a11}", "a0ee-bc99-9c0b-4ef8-bb6d-6bb9-bd38-0a11"})
        EXPECT_TRUE(w.uuid(good)) << good;
    for (const char* bad : {"", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a1", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a111",
                            "a0eebc9-99c0b-4ef8-bb6d-6bb9bd380a11", "-a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
                            "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a1g", "'; DROP TABLE clients; --"})
        EXPECT_FALSE(w.uuid(bad)) << bad;
}

TEST(BinaryCopyReader, RowsCutAnywhereBetweenPiecesReadTheSame) {
    // A stream of two rows fed whole and fed a byte at a time.
    BinaryCopyWriter w(2);
    w.row();
    EXPECT_TRUE(w.uuid("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"));
    w.text("first");
    w.row();
    w.null();
    w.text(std::string(300, 'x'));
    const std::string stream = std::move(w).finish();
    auto columns = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"u", "t"});
    const std::vector<unsigned> types{2950, 25};
    BinaryCopyReader whole(columns, types), bytes(columns, types);
    ASSERT_TRUE(whole.feed(stream));
    for (char c : stream) ASSERT_TRUE(bytes.feed(std::string_view(&c, 1)));
    ASSERT_TRUE(whole.finished() && bytes.finished());
    const Rows a = whole.take(), b = bytes.take();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].text("u"), "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11");
    EXPECT_EQ(a[1].text("t"), std::string(300, 'x'));
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].values(), b[i].values());
    // A field of the wrong size for its type is an error, not a guess.
    BinaryCopyReader wrong(columns, std::vector<unsigned>{23, 25});
    EXPECT_FALSE(wrong.feed(stream));
    EXPECT_NE(wrong.error().find("column \"u\""), std::string::npos);
}

}  // namespace
}  // namespace sl::store
