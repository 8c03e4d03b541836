// Clients from CSV: the reader (byte-order mark, semicolons, quoted fields
// with separators, quotes and line breaks inside), the column names it maps,
// the date orders, and a file with a bad date and an unknown place listed
// with their lines while the good rows are planned.
#include "interchange/csv_import.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sl::interchange {
namespace {

TEST(Csv, Reader) {
    const CsvTable t = parseCsv("\xEF\xBB\xBFname,notes\r\n\"Doe, Jane\",\"said \"\"hi\"\"\nthen left\"\r\n\r\nBob,\n");
    EXPECT_EQ(t.separator, ',');
    EXPECT_EQ(t.header, (std::vector<std::string>{"name", "notes"}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0], (std::vector<std::string>{"Doe, Jane", "said \"hi\"\nthen left"}));
    EXPECT_EQ(t.rows[1], (std::vector<std::string>{"Bob", ""}));
    EXPECT_EQ(t.rowLines, (std::vector<int>{2, 5}));  // a quoted line break counts
    EXPECT_EQ(parseCsv("a;b,c;d\n1;2,3;4\n").separator, ';');
}

TEST(Csv, Dates) {
    struct Case {
        const char* text;
        DateOrder order;
        const char* iso;
    };
    const Case cases[] = {
        {"1988-06-21", DateOrder::Auto, "1988-06-21"},
        {"21.06.1988", DateOrder::Auto, "1988-06-21"},
        {"21/06/1988", DateOrder::Auto, "1988-06-21"},
        {"12/25/1990", DateOrder::Auto, "1990-12-25"},   // 25 cannot be a month
        {"03/04/1990", DateOrder::Auto, "1990-04-03"},   // ambiguous: day first
        {"03/04/1990", DateOrder::MonthDayYear, "1990-03-04"},
        {"1990/04/03", DateOrder::Auto, "1990-04-03"},
        {"29.02.2000", DateOrder::Auto, "2000-02-29"},
        {"29.02.1900", DateOrder::Auto, ""},             // 1900 was no leap year
        {"31.04.1990", DateOrder::Auto, ""},
        {"1.1.90", DateOrder::Auto, ""},                 // two-digit years are not guessed
        {"1988-06-21 00:00:00", DateOrder::Auto, "1988-06-21"},
        {"June 21, 1988", DateOrder::Auto, ""},
        {"", DateOrder::Auto, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(parseCsvDate(c.text, c.order), c.iso) << c.text;
}

TEST(Csv, ColumnNames) {
    const CsvMapping m = guessMapping({"Vorname", "Nachname", "Geburtsdatum", "Geburtszeit", "Geburtsort", "E-Mail",
                                       "Telefon", "Notes", "name", "Name"});
    const std::vector<CsvField> expected = {CsvField::FirstName, CsvField::LastName, CsvField::BirthDate,
                                            CsvField::BirthTime, CsvField::Place,    CsvField::Email,
                                            CsvField::Phone,     CsvField::None,     CsvField::Name,
                                            CsvField::None};  // a column is mapped once
    EXPECT_EQ(m.columns, expected);
}

TEST(Csv, FileWithBadRows) {
    std::ifstream in(SL_INTERCHANGE_CSV);
    std::ostringstream s;
    s << in.rdbuf();
    const CsvTable table = parseCsv(s.str());
    EXPECT_EQ(table.separator, ';');
    const ImportPlan plan = planCsvImport(table, guessMapping(table.header));
    ASSERT_EQ(plan.clients.size(), 3u);
    const ImportClient& ana = plan.clients[0];
    EXPECT_EQ(ana.name, "Ana Souza");
    EXPECT_EQ(ana.birthDate, "1988-06-21");
    EXPECT_EQ(ana.birthTime, "07:45:00");
    EXPECT_EQ(ana.timezone, "America/Sao_Paulo");
    EXPECT_EQ(ana.tags, (std::vector<std::string>{"solar return", "couples"}));
    EXPECT_EQ(ana.referral, "Instagram");
    EXPECT_EQ(plan.clients[1].name, "Meier; Lukas");
    EXPECT_EQ(plan.clients[1].birthDate, "1979-12-03");
    EXPECT_EQ(plan.clients[1].status, "passive");
    EXPECT_EQ(plan.clients[2].birthDate, "1990-12-25");
    EXPECT_EQ(plan.clients[2].birthTime, "12:00:00");
    EXPECT_EQ(plan.clients[2].timezone, "Europe/Rome");
    ASSERT_EQ(plan.problems.size(), 2u);
    EXPECT_EQ(plan.problems[0].line, 5);
    EXPECT_NE(plan.problems[0].reason.find("31.02.1990"), std::string::npos);
    EXPECT_EQ(plan.problems[1].line, 6);
    EXPECT_NE(plan.problems[1].reason.find("not in the atlas"), std::string::npos);

    // Without the three needed columns nothing is planned.
    CsvMapping none = guessMapping(table.header);
    for (auto& f : none.columns)
        if (f == CsvField::Place) f = CsvField::None;
    const ImportPlan refused = planCsvImport(table, none);
    EXPECT_TRUE(refused.clients.empty());
    ASSERT_EQ(refused.problems.size(), 1u);
}

}  // namespace
}  // namespace sl::interchange
