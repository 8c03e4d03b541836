// The client record built once from a row: every field typed, tags parsed
// once, and the directory the views read, rebuilt when the list changes.
#include "unit/clients/client_rows.hpp"
#include "clients/client.hpp"
#include "clients/client_list.hpp"
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>

using namespace sl::workspace;
using sl::store::CalendarDate;
using sl::testing::clientRow;

TEST(ClientRecord, TypedFieldsFromARow) {
    const Client c = clientFromRow(clientRow({{"id", "c1"},
                                              {"name", "Ayşe Yılmaz"},
                                              {"birth_date", CalendarDate{1988, 3, 21}},
                                              {"birth_time", "14:30:00"},
                                              {"birth_place", "İzmir, Türkiye"},
                                              {"email", "a@example.org"},
                                              {"phone", "+90 555"},
                                              {"referral_source", "Instagram"},
                                              {"status", "passive"},
                                              {"latitude", 38.42},
                                              {"longitude", 27.14},
                                              {"timezone", "Europe/Istanbul"},
                                              {"country", "Türkiye"},
                                              {"tags", " VIP, family ,vip,, Yoga "}}));
    EXPECT_EQ(c.id, "c1");
    EXPECT_EQ(c.name, "Ayşe Yılmaz");
    ASSERT_TRUE(c.birthDate);
    EXPECT_EQ(c.birthDate->iso(), "1988-03-21");
    EXPECT_EQ(c.birthDateText, "1988-03-21");
    EXPECT_EQ(c.birthTime, "14:30:00");
    EXPECT_EQ(c.referralSource, "Instagram");
    EXPECT_TRUE(c.passive());
    EXPECT_FALSE(c.active());
    EXPECT_TRUE(c.hasCoordinates());
    EXPECT_DOUBLE_EQ(*c.latitude, 38.42);
    // Parsed once: trimmed, empty pieces dropped, the first spelling wins.
    EXPECT_EQ(c.tags, (std::vector<std::string>{"VIP", "family", "Yoga"}));
    EXPECT_EQ(c.tagText, " VIP, family ,vip,, Yoga ");
}

TEST(ClientRecord, NullAndMissingColumnsReadEmpty) {
    const Client c = clientFromRow(clientRow({{"id", "c2"}, {"name", "No Data"}, {"latitude", 10.0}}));
    EXPECT_FALSE(c.birthDate);
    EXPECT_EQ(c.birthDateText, "");
    EXPECT_FALSE(c.hasCoordinates());  // a latitude alone is no place
    EXPECT_TRUE(c.tags.empty());
    EXPECT_TRUE(c.active());  // the row helper's default status
}

TEST(ClientDirectory, FollowsTheLoadedListAndFindsById) {
    WorkspaceState s;
    auto& rows = s.slice<WorkspaceData>().clients;
    rows.push_back(clientRow({{"id", "a"}, {"name", "Ann"}, {"tags", "x"}}));
    rows.push_back(clientRow({{"id", "b"}, {"name", "Bob"}, {"status", "passive"}}));
    ASSERT_EQ(clientDirectory(s).size(), 2u);
    ASSERT_NE(findClientRecord(s, "b"), nullptr);
    EXPECT_EQ(findClientRecord(s, "b")->name, "Bob");
    EXPECT_EQ(findClientRecord(s, "zz"), nullptr);
    EXPECT_EQ(findClientRecord(s, ""), nullptr);

    // A list filled by hand after the first read is read again.
    rows.push_back(clientRow({{"id", "c"}, {"name", "Cem"}}));
    EXPECT_EQ(clientDirectory(s).size(), 3u);
    EXPECT_EQ(findClientRecord(s, "c")->name, "Cem");
    // The reload's rebuild replaces the records whole.
    rows = {clientRow({{"id", "d"}, {"name", "Dee"}})};
    rebuildClientDirectory(s);
    EXPECT_EQ(findClientRecord(s, "a"), nullptr);
    EXPECT_EQ(findClientRecord(s, "d")->name, "Dee");

    const StatusCounts n = statusCounts(clientDirectory(s));
    EXPECT_EQ(n.all, 1);
    EXPECT_EQ(n.active, 1);
    EXPECT_EQ(n.passive, 0);
}

TEST(ClientDirectory, RecordsAndRowsMatchTheSameWay) {
    const sl::store::Rows rows = {
        clientRow({{"id", "1"}, {"name", "Paris Person"}, {"birth_place", "Lyon"}, {"tags", "VIP"}}),
        clientRow({{"id", "2"}, {"name", "ŞULE"}, {"email", "s@x.org"}, {"status", "passive"}}),
        clientRow({{"id", "3"}, {"name", "Other"}, {"tags", "Family, vip"}}),
    };
    std::vector<Client> records;
    for (const auto& r : rows) records.push_back(clientFromRow(r));
    const ClientFilter filters[] = {{"par", "all", ""}, {"şu", "all", ""}, {"", "passive", ""},
                                    {"", "all", " vip "}, {"x.org", "active", ""}, {"", "all", ""}};
    for (const auto& f : filters) {
        std::vector<std::string> fromRows, fromRecords;
        for (const auto* r : matchingClients(rows, f)) fromRows.push_back(r->text("id"));
        for (const auto* c : matchingClients(records, f)) fromRecords.push_back(c->id);
        EXPECT_EQ(fromRecords, fromRows) << f.search << "|" << f.status << "|" << f.tag;
    }
}
