#include "practice/explorer.hpp"

#include "unit/practice/practice_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sl;
using namespace sl::practice;
using namespace sl::practice::testing;

namespace {

ClientRecord client(std::string id, std::string name, std::string status = "active", std::string place = "") {
    ClientRecord c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.status = std::move(status);
    c.birth_place = std::move(place);
    return c;
}

struct Fixture {
    std::vector<ClientRecord> clients;
    std::vector<billing::Session> sessions;
    std::vector<billing::Package> packages;
    std::unordered_map<std::string, ClientStats> stats;
    std::unique_ptr<ExplorerIndex> index;

    void build() {
        stats = computeClientStats(sessions, packages, "en_US");
        index = std::make_unique<ExplorerIndex>(clients, stats, sessions, "Active", "Passive");
    }
    std::vector<std::string> clientNames(std::string_view search, ExplorerSort sort,
                                         const i18n::Collator& coll = i18n::Collator("en")) const {
        std::vector<std::string> out;
        for (auto i : index->clientRows(searchNeedle(search), sort, coll)) out.push_back(clients[i].name);
        return out;
    }
    std::vector<std::string> sessionIds(std::string_view search, ExplorerSort sort) const {
        std::vector<std::string> out;
        for (auto i : index->sessionRows(searchNeedle(search), sort, i18n::Collator("en"))) out.push_back(sessions[i].id);
        return out;
    }
};

using Names = std::vector<std::string>;

}  // namespace

TEST(ClientStats, CountValuesLastAndEmptyClient) {
    std::vector<billing::Session> sessions = {
        session("a", day(2026, 5, 1), 1200, "$"),
        session("a", day(2026, 4, 1), 300, "€"),
        session("a", day(2026, 6, 1), 100, "$", "pkg"),  // drawn from a package: counted, earns 0
    };
    std::vector<billing::Package> packages = {package("a", day(2026, 1, 1), 500, "£"),
                                              package("b", day(2026, 1, 1), 0, "$")};
    auto stats = computeClientStats(sessions, packages, "en_US");
    const auto& a = stats.at("a");
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.ltvStr, "$1,200 + €300 + £500");
    EXPECT_DOUBLE_EQ(a.ltvTotal, 2000);
    ASSERT_TRUE(a.last.has_value());
    EXPECT_EQ(*a.last, day(2026, 6, 1));
    const auto& b = stats.at("b");  // a package only
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.ltvStr, "$0");
    EXPECT_FALSE(b.last.has_value());
    EXPECT_FALSE(stats.contains("c"));  // no sessions, no packages: empty ltvStr ("—" in the table)
}

// Lifetime value is what was earned: a booked or missed appointment still
// counts as one of the client's sessions, but adds nothing to the value.
TEST(ClientStats, AppointmentsCountAsSessionsButAddNoValue) {
    auto booked = session("a", day(2026, 9, 1), 200, "$");
    booked.appt_status = "confirmed";
    auto missed = session("a", day(2026, 8, 1), 200, "CHF");
    missed.appt_status = "no_show";
    std::vector<billing::Session> sessions = {booked, missed, session("a", day(2026, 5, 1), 120, "$")};
    auto stats = computeClientStats(sessions, {}, "en_US");
    const auto& a = stats.at("a");
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.ltvStr, "$120 + CHF0");
    EXPECT_DOUBLE_EQ(a.ltvTotal, 120);
}

TEST(ExplorerSortRules, HeadersTabsAndDefaults) {
    EXPECT_EQ(pressHeader({"name", true}, "name").ascending, false);
    EXPECT_EQ(pressHeader({"name", false}, "name").ascending, true);
    auto other = pressHeader({"name", false}, "sessions");
    EXPECT_EQ(other.key, "sessions");
    EXPECT_TRUE(other.ascending);
    EXPECT_EQ(defaultSort(ExplorerTab::Clients).key, "name");
    EXPECT_TRUE(defaultSort(ExplorerTab::Clients).ascending);
    EXPECT_EQ(defaultSort(ExplorerTab::Sessions).key, "date");
    EXPECT_FALSE(defaultSort(ExplorerTab::Sessions).ascending);
    EXPECT_TRUE(isSortKeyOf(ExplorerTab::Clients, "sessions"));
    EXPECT_FALSE(isSortKeyOf(ExplorerTab::Sessions, "sessions"));
    EXPECT_FALSE(isSortKeyOf(ExplorerTab::Clients, "birthTime"));  // not sortable
    EXPECT_TRUE(isSortKeyOf(ExplorerTab::Sessions, "fee"));
}

TEST(ExplorerCollation, NumericDigitRunsAndLanguageOrder) {
    Fixture f;
    f.clients = {client("1", "Client 10"), client("2", "client 2"), client("3", "Client 1"), client("4", "Zoë"),
                 client("5", "Émile"), client("6", "Ege"), client("7", "Çelik"), client("8", "Cem")};
    f.build();
    EXPECT_EQ(f.clientNames("", {"name", true}),
              (Names{"Çelik", "Cem", "Client 1", "client 2", "Client 10", "Ege", "Émile", "Zoë"}));
    EXPECT_EQ(f.clientNames("", {"name", false}),
              (Names{"Zoë", "Émile", "Ege", "Client 10", "client 2", "Client 1", "Cem", "Çelik"}));
    // Turkish sorts Ç as its own letter after C.
    Fixture tr;
    tr.clients = {client("1", "Çelik"), client("2", "Dora"), client("3", "Cem")};
    tr.build();
    EXPECT_EQ(tr.clientNames("", {"name", true}, i18n::Collator("tr")), (Names{"Cem", "Çelik", "Dora"}));
}

TEST(ExplorerSearch, LiteralCaseInsensitiveOverTheListedFields) {
    Fixture f;
    f.clients = {client("1", "Ana (test)", "active", "İstanbul"), client("2", "Bo", "passive", "Paris"),
                 client("3", "C.*", "active", "Rome"), client("4", "Dee", "active", "Lyon")};
    f.clients[3].email = "dee%_@x.org";
    f.clients[3].phone = "+1 555'; DROP TABLE clients;--";
    f.clients[2].referral_source = "Podcast";
    f.clients[1].country = "France";
    f.build();
    const ExplorerSort byName{"name", true};
    EXPECT_EQ(f.clientNames("passive", byName), (Names{"Bo"}));  // status is searched
    EXPECT_EQ(f.clientNames("  PARIS ", byName), (Names{"Bo"}));
    EXPECT_EQ(f.clientNames("france", byName), (Names{"Bo"}));
    EXPECT_EQ(f.clientNames("podcast", byName), (Names{"C.*"}));
    // Metacharacters of regular expressions, LIKE and SQL are plain text.
    EXPECT_EQ(f.clientNames(".*", byName), (Names{"C.*"}));
    EXPECT_EQ(f.clientNames("(test)", byName), (Names{"Ana (test)"}));
    EXPECT_EQ(f.clientNames("%_", byName), (Names{"Dee"}));
    EXPECT_EQ(f.clientNames("'; drop table", byName), (Names{"Dee"}));
    EXPECT_EQ(f.clientNames("[a-z]", byName), Names{});
    EXPECT_EQ(f.clientNames("İSTANBUL", byName), (Names{"Ana (test)"}));
    EXPECT_EQ(f.clientNames("   ", byName).size(), 4u);
}

TEST(ExplorerSort, ClientColumnsStableAndNumeric) {
    Fixture f;
    f.clients = {client("a", "Ada"), client("b", "Bea", "passive", "Zagreb"), client("c", "Cy", "active", "amsterdam"),
                 client("d", "Dan")};
    f.clients[0].birth_date = day(1990, 1, 2);
    f.clients[1].birth_date = day(1985, 7, 9);
    f.clients[2].birth_date = day(1990, 1, 2);
    f.sessions = {session("a", day(2026, 3, 1), 100, "$"), session("a", day(2026, 2, 1), 100, "$"),
                  session("b", day(2026, 1, 1), 50, "€"), session("c", day(2025, 1, 1), 500, "$")};
    f.packages = {package("b", day(2026, 1, 1), 300, "£")};
    f.build();
    EXPECT_EQ(f.clientNames("", {"sessions", true}), (Names{"Dan", "Bea", "Cy", "Ada"}));
    EXPECT_EQ(f.clientNames("", {"sessions", false}), (Names{"Ada", "Bea", "Cy", "Dan"}));  // ties keep order
    // Plain sums across currencies: Bea 50 € + 300 £ = 350 > Ada 200.
    EXPECT_EQ(f.clientNames("", {"value", false}), (Names{"Cy", "Bea", "Ada", "Dan"}));
    EXPECT_EQ(f.clientNames("", {"lastSession", true}), (Names{"Dan", "Cy", "Bea", "Ada"}));
    EXPECT_EQ(f.clientNames("", {"birthDate", true}), (Names{"Dan", "Bea", "Ada", "Cy"}));
    EXPECT_EQ(f.clientNames("", {"birthDate", false}), (Names{"Ada", "Cy", "Bea", "Dan"}));
    EXPECT_EQ(f.clientNames("", {"birthPlace", true}), (Names{"Ada", "Dan", "Cy", "Bea"}));
    EXPECT_EQ(f.clientNames("", {"status", true}), (Names{"Ada", "Cy", "Dan", "Bea"}));
    // A key of the other tab sorts by name in the stored direction.
    EXPECT_EQ(f.clientNames("", {"date", false}), (Names{"Dan", "Cy", "Bea", "Ada"}));
}

TEST(ExplorerSort, SessionColumnsAndSearch) {
    Fixture f;
    auto s1 = session("Client 10", day(2026, 3, 1), 120, "$");
    s1.topic = "Career";
    auto s2 = session("Client 2", day(2026, 3, 1), 0, "$");
    s2.topic = "career path";
    s2.notes = "Saturn return; a+b=c";
    auto s3 = session("Ana", day(2026, 4, 1), 90, "€");
    s3.next_session_focus = "Venus";
    f.sessions = {s3, s1, s2};  // newest first as loaded
    f.build();
    std::vector<std::string> ids = {s3.id, s1.id, s2.id};
    EXPECT_EQ(f.sessionIds("", {"date", false}), (Names{s3.id, s1.id, s2.id}));
    EXPECT_EQ(f.sessionIds("", {"date", true}), (Names{s1.id, s2.id, s3.id}));  // equal dates keep order
    EXPECT_EQ(f.sessionIds("", {"client", true}), (Names{s3.id, s2.id, s1.id}));
    EXPECT_EQ(f.sessionIds("", {"fee", true}), (Names{s2.id, s3.id, s1.id}));
    EXPECT_EQ(f.sessionIds("", {"topic", true}), (Names{s3.id, s1.id, s2.id}));
    // A clients' key sorts sessions by date in the stored direction.
    EXPECT_EQ(f.sessionIds("", {"sessions", true}), (Names{s1.id, s2.id, s3.id}));
    EXPECT_EQ(f.sessionIds("a+b=c", {"date", false}), (Names{s2.id}));
    EXPECT_EQ(f.sessionIds("VENUS", {"date", false}), (Names{s3.id}));
    EXPECT_EQ(f.sessionIds("career", {"date", false}), (Names{s1.id, s2.id}));
}

TEST(RecordsFromRows, ColumnsByNameAndMissingOnes) {
    auto cols = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"id", "client_id", "client_name", "session_date", "fee", "currency", "topic"});
    store::Rows rows = {store::Row(cols, {store::Value("s1"), store::Value("c1"), store::Value("Ana"),
                                          store::Value(day(2026, 2, 3)), store::Value(150), store::Value(nullptr),
                                          store::Value("Love")})};
    auto sessions = sessionsFromRows(rows);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].client_name, "Ana");
    EXPECT_EQ(sessions[0].session_date, day(2026, 2, 3));
    EXPECT_EQ(sessions[0].fee, 150);
    EXPECT_EQ(sessions[0].currency, "");
    EXPECT_EQ(sessions[0].package_id, "");  // column absent
    EXPECT_EQ(sessions[0].topic, "Love");
}

TEST(ExplorerSearch, NeedleNeverSpansTwoFields) {
    Fixture f;
    auto s = session("Ana", day(2026, 3, 1), 100);
    s.topic = "love";
    s.notes = "career";
    f.sessions = {s};
    f.build();
    EXPECT_EQ(f.sessionIds("lovecareer", {"date", false}), Names{});
    EXPECT_EQ(f.sessionIds("love career", {"date", false}), Names{});
    // The text up to a NUL is what is searched (no stored text holds one).
    EXPECT_EQ(f.sessionIds(std::string("love\0career", 11), {"date", false}), (Names{s.id}));
}

TEST(RecordsFromRows, AnnualRevenueFromRowsAsFromRecords) {
    auto cols = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"session_date", "fee", "currency", "package_id", "appt_status"});
    const store::Value logged(nullptr);
    store::Rows sessions = {
        store::Row(cols, {store::Value(day(2026, 5, 1)), store::Value(1200), store::Value("€"), store::Value(nullptr), logged}),
        store::Row(cols, {store::Value(day(2026, 4, 1)), store::Value(300), store::Value(nullptr), store::Value(nullptr), logged}),
        store::Row(cols, {store::Value(day(2026, 3, 1)), store::Value(900), store::Value("$"), store::Value("pkg"), logged}),
        store::Row(cols, {store::Value(day(2025, 3, 1)), store::Value(900), store::Value("£"), store::Value(nullptr), logged}),
        // Appointments have earned nothing yet, whatever their fee.
        store::Row(cols, {store::Value(day(2026, 6, 1)), store::Value(500), store::Value("CHF"), store::Value(nullptr),
                          store::Value("scheduled")}),
        store::Row(cols, {store::Value(day(2026, 2, 1)), store::Value(700), store::Value("€"), store::Value(nullptr),
                          store::Value("no_show")}),
    };
    auto pcols = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"id", "client_id", "name", "price", "currency", "purchased_at"});
    store::Rows packages = {store::Row(pcols, {store::Value("p"), store::Value("c"), store::Value("Five"), store::Value(0),
                                               store::Value("₺"), store::Value(day(2026, 1, 1))})};
    EXPECT_EQ(annualRevenueTextFromRows(sessions, packages, 2026, "$", "en_US"), "€1,200 + $300 + ₺0");
    EXPECT_EQ(annualRevenueTextFromRows({}, {}, 2026, "€", "en_US"), "€0");
}
