// The calendar file: TEXT escaping and line folding (RFC 5545 §3.3.11,
// §3.1), and a file read back by a real parser (Debian's python3-icalendar)
// with the right UTC instants on both sides of a DST change, stable UIDs and
// first names only unless full names are asked for.
#include "calendar/icalendar.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace sl::calendar {
namespace {

TEST(Ics, TextEscapingAndFolding) {
    EXPECT_EQ(icsText("Solar return; Q&A, part 2\\3\nnext"), "Solar return\\; Q&A\\, part 2\\\\3\\nnext");
    EXPECT_EQ(icsText("a\r\nb"), "a\\nb");
    const std::string line = "SUMMARY:" + std::string(80, 'x');
    const std::string folded = foldIcsLine(line);
    EXPECT_EQ(folded.substr(0, 75), line.substr(0, 75));
    EXPECT_EQ(folded.substr(75, 3), "\r\n ");
    // Never inside a UTF-8 sequence: "ü" is two octets.
    std::string umlauts = "SUMMARY:";
    for (int i = 0; i < 40; ++i) umlauts += "\xC3\xBC";
    for (std::size_t start = 0; start < foldIcsLine(umlauts).size();) {
        const std::string f = foldIcsLine(umlauts);
        const std::size_t end = f.find("\r\n", start);
        if (end == std::string::npos) break;
        EXPECT_LE(end - start, 75u);
        EXPECT_NE(static_cast<unsigned char>(f[end - 1]) & 0xC0, 0xC0u) << "fold splits a character";
        start = end + 2;
    }
}

std::vector<std::string> readBack(const std::string& ics) {
    const auto dir = std::filesystem::temp_directory_path() / ("sl-ics-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "appointments.ics";
    std::ofstream(file, std::ios::binary) << ics;
    // Debian's interpreter, where python3-icalendar is installed.
    const std::string cmd = "/usr/bin/python3 " SL_ICS_CHECK " " + file.string();
    std::unique_ptr<FILE, int (*)(FILE*)> p(::popen(cmd.c_str(), "r"), ::pclose);
    std::vector<std::string> lines;
    std::array<char, 512> buf{};
    std::string out;
    while (p && std::fgets(buf.data(), buf.size(), p.get())) out += buf.data();
    const int status = p ? ::pclose(p.release()) : -1;
    EXPECT_EQ(status, 0) << "the parser refused the file:\n" << ics;
    for (std::size_t s = 0; s < out.size();) {
        const std::size_t nl = out.find('\n', s);
        lines.push_back(out.substr(s, nl - s));
        s = nl == std::string::npos ? out.size() : nl + 1;
    }
    std::filesystem::remove_all(dir);
    return lines;
}

TEST(Ics, ParsedBackAcrossDaylightSavingChange) {
    // Europe/Berlin moves to summer time on 2027-03-28 at 02:00 (+01 → +02).
    const std::vector<CalendarEvent> events = {
        {"7d1f0000-0000-4000-8000-000000000001", "2027-03-27", "10:00", 60, "Solar return", "Ada King Lovelace", "confirmed"},
        {"7d1f0000-0000-4000-8000-000000000002", "2027-03-29", "10:00", 60, "Synastry, part 2", "Jonas Berger", "scheduled"},
        {"7d1f0000-0000-4000-8000-000000000003", "2027-10-31", "09:30", 60, "Check-in", "Eva", "scheduled"},
    };
    const std::string ics = icalendarFile(events, {"Europe/Berlin", false, 1798761600000});
    EXPECT_NE(ics.find("BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"), std::string::npos);
    EXPECT_EQ(ics.find("Lovelace"), std::string::npos);  // first names only
    const auto lines = readBack(ics);
    const std::vector<std::string> expected = {
        "7d1f0000-0000-4000-8000-000000000001@starledger|Solar return \u2014 Ada|2027-03-27T09:00:00+00:00|"
        "2027-03-27T10:00:00+00:00|Europe/Berlin",
        "7d1f0000-0000-4000-8000-000000000002@starledger|Synastry, part 2 \u2014 Jonas|2027-03-29T08:00:00+00:00|"
        "2027-03-29T09:00:00+00:00|Europe/Berlin",
        "7d1f0000-0000-4000-8000-000000000003@starledger|Check-in \u2014 Eva|2027-10-31T08:30:00+00:00|"
        "2027-10-31T09:30:00+00:00|Europe/Berlin",
    };
    EXPECT_EQ(lines, expected);

    // Full names when asked; the UID stays that of the session.
    const std::string full = icalendarFile(std::span(events).first(1), {"Europe/Berlin", true, 0});
    const auto one = readBack(full);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].substr(0, one[0].find('|', one[0].find('|') + 1)),
              "7d1f0000-0000-4000-8000-000000000001@starledger|Solar return \u2014 Ada King Lovelace");
}

TEST(Ics, ZoneWithoutDaylightTimeAndSouthernHemisphere) {
    // São Paulo has had no summer time since 2019; Sydney changes in April.
    const std::vector<CalendarEvent> events = {
        {"a", "2027-04-03", "18:00", 60, "Reading", "Rio", "scheduled"},
        {"b", "2027-04-05", "18:00", 60, "Reading", "Rio", "scheduled"},
    };
    const auto sp = readBack(icalendarFile(events, {"America/Sao_Paulo", false, 0}));
    ASSERT_EQ(sp.size(), 2u);
    EXPECT_NE(sp[0].find("2027-04-03T21:00:00+00:00"), std::string::npos) << sp[0];
    EXPECT_NE(sp[1].find("2027-04-05T21:00:00+00:00"), std::string::npos) << sp[1];
    // Australia/Sydney leaves summer time on 2027-04-04 at 03:00 (+11 → +10).
    const auto syd = readBack(icalendarFile(events, {"Australia/Sydney", false, 0}));
    ASSERT_EQ(syd.size(), 2u);
    EXPECT_NE(syd[0].find("2027-04-03T07:00:00+00:00"), std::string::npos) << syd[0];
    EXPECT_NE(syd[1].find("2027-04-05T08:00:00+00:00"), std::string::npos) << syd[1];
}

}  // namespace
}  // namespace sl::calendar
