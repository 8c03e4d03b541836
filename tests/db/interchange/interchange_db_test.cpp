// An import stores every client or none; duplicates (same name, case and
// spacing aside, and same birth date) are found against stored clients and
// earlier rows, and skipped when asked; the export reads back what was
// stored.
#include "db/support/pg_fixture.hpp"
#include "interchange/interchange_store.hpp"

namespace sl::interchange {
namespace {

class Interchange : public sl::testing::DbTest {
protected:
    static ImportClient client(std::string name, std::string date, std::string status = "active") {
        ImportClient c;
        c.name = std::move(name);
        c.birthDate = std::move(date);
        c.birthTime = "06:10:34";
        c.birthPlace = "Zürich";
        c.latitude = 47.36667;
        c.longitude = 8.55;
        c.timezone = "Europe/Zurich";
        c.country = "Switzerland";
        c.status = std::move(status);
        return c;
    }
    std::size_t count() {
        auto r = db->query("SELECT count(*) AS n FROM clients");
        return r ? static_cast<std::size_t>(r->front().integer("n")) : 999;
    }
};

TEST_F(Interchange, OneBadRowStoresNothing) {
    ASSERT_TRUE(db);
    // The status column accepts "active" and "passive" only.
    const std::vector<ImportClient> rows = {client("A One", "1990-01-01"), client("B Two", "1991-01-01", "bogus")};
    EXPECT_FALSE(storeImport(*db, rows, true));
    EXPECT_EQ(count(), 0u);
}

TEST_F(Interchange, DuplicatesAreFoundAndSkipped) {
    ASSERT_TRUE(db);
    ASSERT_TRUE(storeImport(*db, {client("Klara Hartmann", "1875-04-03")}, true));
    const std::vector<ImportClient> rows = {
        client("  klara   HARTMANN ", "1875-04-03"),  // stored already
        client("Klara Hartmann", "1875-04-04"),        // another birth date
        client("Eva Novak", "1990-11-02"),
        client("Eva Novak", "1990-11-02"),             // twice in the file
    };
    auto dups = findDuplicates(*db, rows);
    ASSERT_TRUE(dups);
    ASSERT_EQ(dups->size(), 2u);
    EXPECT_EQ((*dups)[0], &rows[0]);
    EXPECT_EQ((*dups)[1], &rows[3]);

    auto skipped = storeImport(*db, rows, true);
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->stored, 2);
    EXPECT_EQ(count(), 3u);
    auto kept = storeImport(*db, {client("Klara Hartmann", "1875-04-03")}, false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->stored, 1);
    EXPECT_EQ(count(), 4u);

    auto exported = readClientsForExport(*db);
    ASSERT_TRUE(exported);
    ASSERT_EQ(exported->size(), 4u);
    const ExportClient& first = exported->front();
    EXPECT_EQ(first.name, "Eva Novak");
    EXPECT_EQ(first.birthTime, "06:10:34");
    EXPECT_EQ(first.timezone, "Europe/Zurich");
    EXPECT_NEAR(*first.latitude, 47.36667, 1e-9);
}

}  // namespace
}  // namespace sl::interchange
