#include "practice/csv.hpp"

#include "i18n/texts.hpp"
#include "unit/practice/practice_fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace sl;
using namespace sl::practice;
using namespace sl::practice::testing;

TEST(CsvField, QuotingTable) {
    struct Case {
        std::string field;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"Loved it, \"really\" loved it", "\"Loved it, \"\"really\"\" loved it\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"\r", "\r"},             // a carriage return alone is not quoted
        {"a\r\nb", "\"a\r\nb\""},  // the line feed is
        {"\"", "\"\"\"\""},
        {"semi;colon\ttab", "semi;colon\ttab"},
        {"İstanbul, Türkiye", "\"İstanbul, Türkiye\""},
    };
    for (const auto& c : cases) EXPECT_EQ(csvField(c.field), c.expected) << c.field;
}

TEST(CsvFormula, CellsASpreadsheetWouldRunGetAnApostrophe) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"=1+1", "'=1+1"},
        {"-2+3", "'-2+3"},
        {"+1+1", "'+1+1"},
        {"+A1", "'+A1"},
        {"-SUM(A1:A9)", "'-SUM(A1:A9)"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-", "'-"},
        {"+ ()", "'+ ()"},
        {"+2*3", "'+2*3"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {"a=1", "a=1"},
        {"'quoted", "'quoted"},
        {"", ""},
        {" =1", " =1"},
    };
    for (const auto& c : cases) EXPECT_EQ(protectFormula(c.text), c.expected) << c.text;
}

// What is plainly data stays as it was typed: phone numbers and plain numbers.
TEST(CsvFormula, PhoneNumbersAndPlainNumbersAreLeftAlone) {
    for (const char* text : {"+33 6 12 34 56 78", "+1 (555) 010-2030", "+44 20 7946 0000", "-2", "+5", "-2.5",
                             "+49 (0)30 123456", "+61 2 5550 0100", "+7 495 123-45-67", "-10/3"}) {
        EXPECT_FALSE(startsFormula(text)) << text;
        EXPECT_EQ(protectFormula(text), text);
    }
}

namespace {

struct Data {
    std::vector<ClientRecord> clients;
    std::vector<billing::Session> sessions;
    std::vector<billing::Package> packages;
    std::unordered_map<std::string, ClientStats> stats;
};

std::vector<std::string> splitRows(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    for (;;) {
        auto nl = text.find('\n', start);
        rows.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return rows;
}

}  // namespace

TEST(ClientsCsv, FourteenColumnsFourDecimalsEmptyMissingValues) {
    const ui::Texts texts = i18n::textsFor("en");
    Data d;
    ClientRecord a;
    a.id = "a";
    a.name = "Ana Lima";
    a.status = "active";
    a.birth_date = day(1988, 3, 21);
    a.birth_time = "14:30:00";
    a.birth_place = "Sydney, Australia";
    a.latitude = -33.86881;
    a.longitude = 151.20929;
    a.timezone = "Australia/Sydney";
    a.email = "ana@example.org";
    a.phone = "+61 2 5550 0100";
    a.referral_source = "=cmd|' /C calc'!A0";
    a.created_at = store::LocalDateTime{day(2026, 1, 2), 12, 0, 0, 0};
    ClientRecord b;
    b.id = "b";
    b.name = "Bo";
    b.status = "passive";
    b.birth_date = day(1990, 1, 1);
    b.birth_time = "09:05:00";
    b.birth_place = "Oslo";
    d.clients = {a, b};
    d.sessions = {session("a", day(2026, 5, 1), 1200, "$"), session("a", day(2026, 4, 1), 300, "€")};
    d.stats = computeClientStats(d.sessions, d.packages, "en_US");
    ExplorerIndex index(d.clients, d.stats, d.sessions, "Active", "Passive");
    std::vector<std::uint32_t> rows = {0, 1};
    auto csv = clientsCsv(d.clients, index, rows, texts);
    auto lines = splitRows(csv);
    ASSERT_EQ(lines.size(), 3u);
    // The header holds a comma of its own ("City, Country"): quoted.
    EXPECT_EQ(lines[0],
              "Name Surname *,Status,Birth Date *,Birth Time (00:00) *,\"Birth Place (City, Country) *\","
              "Coordinates,Time Zone,Email Address,Phone Number,How They Found You / Referral,Sessions,"
              "Total Value,Last Session,Added");
    EXPECT_EQ(lines[1],
              "Ana Lima,Active,1988-03-21,14:30,\"Sydney, Australia\",\"-33.8688, 151.2093\",Australia/Sydney,"
              "ana@example.org,+61 2 5550 0100,'=cmd|' /C calc'!A0,2,\"$1,200 + €300\",2026-05-01,2026-01-02");
    EXPECT_EQ(lines[2], "Bo,Passive,1990-01-01,09:05,Oslo,,,,,,0,,,");
    EXPECT_EQ(csv.back(), ',');  // no line feed after the last row
    EXPECT_EQ(csv.find('\r'), std::string::npos);
}

TEST(SessionsCsv, SixColumnsFeeAsWholeNumberQuotedNotes) {
    const ui::Texts texts = i18n::textsFor("en");
    auto s1 = session("Ana", day(2026, 5, 1), 0, "");
    s1.topic = "Career";
    s1.notes = "Loved it, \"really\"";
    auto s2 = session("Bo", day(2026, 4, 1), 120, "€", "pkg");
    s2.next_session_focus = "-Saturn";
    std::vector<billing::Session> sessions = {s1, s2};
    std::vector<std::uint32_t> rows = {1, 0};
    auto csv = sessionsCsv(sessions, rows, texts);
    EXPECT_EQ(csv,
              "Date,Client,Topic,Fee,Next Focus,Notes\n"
              "2026-04-01,Bo,,€120,'-Saturn,\n"
              "2026-05-01,Ana,Career,$0,,\"Loved it, \"\"really\"\"\"");
}

TEST(CsvFile, NameCarriesTabAndUtcDate) {
    const std::int64_t justBeforeMidnight = day(2026, 12, 15).utcMillis() + 86'400'000 - 1;
    EXPECT_EQ(csvFileName(ExplorerTab::Clients, justBeforeMidnight), "starledger_clients_2026-12-15.csv");
    EXPECT_EQ(csvFileName(ExplorerTab::Sessions, justBeforeMidnight + 1), "starledger_sessions_2026-12-16.csv");
}
