// Birth-data trust on screen: the card's zone note (clock-change cases from
// tzdata) and the check of a changed time-zone database.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "chart_viewer/birth_data_trust.hpp"
#include "i18n/texts.hpp"

namespace sl::workspace {
namespace {

ChartPerson person(std::string date, std::optional<std::string> time, std::string zone) {
    ChartPerson p;
    p.id = "c1";
    p.name = "Nora";
    p.birthDate = std::move(date);
    p.birthTime = std::move(time);
    p.timezone = std::move(zone);
    return p;
}

TEST(BirthZoneNote, SaysZoneOffsetKindAndFlagsClockChanges) {
    const ui::Texts t = i18n::textsFor("en");
    const std::string overlap = birthZoneNote(person("2021-11-07", "01:30:00", "America/New_York"), t);
    EXPECT_TRUE(overlap.starts_with("America/New_York · UTC-04:00 · EDT (summer time) · tzdata ")) << overlap;
    EXPECT_NE(overlap.find("01:30 happened twice here"), std::string::npos);
    EXPECT_NE(overlap.find("Charted: the first time, 05:30 UTC; the other was 06:30 UTC."), std::string::npos);
    const std::string gap = birthZoneNote(person("2021-03-14", "02:30:00", "America/New_York"), t);
    EXPECT_NE(gap.find("02:30 never happened here"), std::string::npos) << gap;
    EXPECT_NE(gap.find("Charted as 06:30 UTC (01:30 local time)"), std::string::npos) << gap;
    const std::string lmt = birthZoneNote(person("1930-01-10", "12:00:00", "Europe/Amsterdam"), t);
    EXPECT_TRUE(lmt.starts_with("Europe/Amsterdam · UTC+00:19:32 · AMT (standard time)")) << lmt;
    EXPECT_EQ(lmt.find("⚠"), std::string::npos);
    EXPECT_EQ(birthZoneNote(person("1990-01-01", std::nullopt, ""), t),
              "No time zone stored: the birth time is read as UTC.");
}

TEST(TzdataCheck, ListsOnlyClientsWhoseInstantMovedWithANewRelease) {
    const std::vector<BirthInstant> before{{"a", "Ann", 1000.0}, {"b", "Bo", 2000.0}};
    // First run: nothing to compare with, the current state is remembered.
    const TzdataCheck first = checkTzdata("", "2025a", before);
    EXPECT_FALSE(first.change);
    // Same release: nothing listed even if an instant differs (an edit, not tzdata).
    EXPECT_FALSE(checkTzdata(first.remember, "2025a", {{"a", "Ann", 1500.0}}).change);
    // A new release: Ann's instant moved, Bo's did not, Cy is new (unknown before).
    const std::vector<BirthInstant> after{{"a", "Ann", 1000.0 + 3600000.0}, {"b", "Bo", 2000.0}, {"c", "Cy", 5.0}};
    const TzdataCheck next = checkTzdata(first.remember, "2025b", after);
    ASSERT_TRUE(next.change);
    EXPECT_EQ(next.change->from, "2025a");
    EXPECT_EQ(next.change->to, "2025b");
    ASSERT_EQ(next.change->clients.size(), 1u);
    EXPECT_EQ(next.change->clients[0].second, "Ann");
    // An instant that can no longer be computed counts as moved.
    const auto lost = checkTzdata(first.remember, "2025b", {{"b", "Bo", std::numeric_limits<double>::quiet_NaN()}});
    ASSERT_TRUE(lost.change);
    EXPECT_EQ(lost.change->clients[0].first, "b");
    // Unreadable stored text counts as a first run.
    EXPECT_FALSE(checkTzdata("{not json", "2025b", after).change);
    EXPECT_FALSE(checkTzdata(R"({"version":1})", "2025b", after).change);
}

}  // namespace
}  // namespace sl::workspace
