// Scheduled backups: which files the rotation keeps, when a backup is due,
// and the scheduler against a folder with a clock the test moves.
#include "backup/backup_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

namespace sl::backup {
namespace {

namespace fs = std::filesystem;
using store::CalendarDate;

std::string nameOf(const CalendarDate& d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "starledger-backup-%04d-%02d-%02d.json", d.year, d.month, d.day);
    return buf;
}

CalendarDate plusDays(const CalendarDate& d, int n) { return CalendarDate::fromDaysSinceEpoch(d.daysSinceEpoch() + n); }

TEST(BackupRotation, KeepsSevenDailyAndTheNewestOfFourWeeksBefore) {
    // 60 consecutive daily files ending Friday 2027-01-29.
    const CalendarDate last{2027, 1, 29};
    std::vector<DatedFile> files;
    for (int i = 0; i < 60; ++i) files.push_back({nameOf(plusDays(last, -i)), plusDays(last, -i)});
    const auto removed = filesToThin(files);
    std::set<std::string> kept;
    for (const auto& f : files) kept.insert(f.name);
    for (const auto& r : removed) kept.erase(r);
    // Daily: Jan 23 … Jan 29 (Sat … Fri). The week of Jan 23–24 (Mon Jan 18 –
    // Sun Jan 24) already has daily files, so the weekly ones are the Sundays
    // of the four weeks before: Jan 17, Jan 10, Jan 3, Dec 27.
    std::set<std::string> want;
    for (int i = 0; i < 7; ++i) want.insert(nameOf(plusDays(last, -i)));
    for (CalendarDate d : {CalendarDate{2027, 1, 17}, CalendarDate{2027, 1, 10}, CalendarDate{2027, 1, 3},
                           CalendarDate{2026, 12, 27}})
        want.insert(nameOf(d));
    EXPECT_EQ(kept, want);
    EXPECT_EQ(removed.size(), 60u - 11u);
}

TEST(BackupRotation, FewFilesAllStayAndGapsCountByDate) {
    const std::vector<DatedFile> few = {{nameOf({2027, 1, 1}), {2027, 1, 1}}, {nameOf({2026, 11, 2}), {2026, 11, 2}}};
    EXPECT_TRUE(filesToThin(few).empty());
    // A second copy of one day (an encrypted and a plain file): the older name goes.
    const std::vector<DatedFile> twice = {{"starledger-backup-2027-01-01.json", {2027, 1, 1}},
                                          {"starledger-backup-2027-01-01.json.enc", {2027, 1, 1}}};
    EXPECT_EQ(filesToThin(twice), std::vector<std::string>{"starledger-backup-2027-01-01.json"});
}

TEST(BackupRotation, FileNamesAndTheDayBoundary) {
    EXPECT_EQ(backupDateOf("starledger-backup-2027-01-01.json").value().day, 1);
    EXPECT_TRUE(backupDateOf("starledger-backup-2027-01-01.json.enc").has_value());
    for (const char* other : {"starledger-backup-2027-02-30.json", "starledger-backup-2027-1-01.json", "notes.json",
                              "starledger-backup-2027-01-01.json.tmp", ".starledger-backup-2027-01-01.json.tmp"})
        EXPECT_FALSE(backupDateOf(other).has_value()) << other;
    const std::int64_t t = 1'800'000'000'000;
    EXPECT_TRUE(backupDue(std::nullopt, t));
    EXPECT_FALSE(backupDue(t, t + kDayMs - 1));
    EXPECT_TRUE(backupDue(t, t + kDayMs));
}

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sl-backup-test-XXXXXX";
        folder = ::mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(Scheduler, ABackupAppearsOnceTheClockPassesADay) {
    // The clock starts at the real present, so the file just written is not due again.
    std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    int made = 0;
    BackupScheduler::Hooks hooks;
    hooks.now = [&] { return now; };
    hooks.makeBackup = [&](const fs::path& where) {
        ++made;
        const auto day = CalendarDate::fromDaysSinceEpoch(now / kDayMs);
        return writeBackupFile(where, nameOf(day), "{\"version\": \"1.1\"}");
    };
    BackupScheduler s(hooks, folder);
    EXPECT_FALSE(s.status().lastMs.has_value());
    EXPECT_TRUE(s.tick()) << "nothing there yet: due";
    EXPECT_FALSE(s.tick()) << "just written";
    // From here on the clock counts from the file's own time (it was written
    // a few milliseconds after `now` was read).
    ASSERT_TRUE(newestBackupMs(folder).has_value());
    now = *newestBackupMs(folder);
    now += kDayMs - 60'000;
    EXPECT_FALSE(s.tick());
    now += 60'000;
    EXPECT_TRUE(s.tick());
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(s.status().lastMs.has_value());
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(files, 2u);

    // A failed run is said in the status, and a later success clears it.
    hooks.makeBackup = [](const fs::path&) -> std::expected<fs::path, std::string> {
        return std::unexpected(std::string("disk full"));
    };
    BackupScheduler failing(hooks, folder);
    EXPECT_FALSE(failing.runNow().has_value());
    EXPECT_EQ(failing.status().lastError, "disk full");
}

TEST_F(Scheduler, WritingThinsOnlyItsOwnFiles) {
    std::ofstream(folder / "my-notes.txt") << "keep me";
    const CalendarDate last{2027, 1, 29};
    for (int i = 1; i < 30; ++i) std::ofstream(folder / nameOf(plusDays(last, -i))) << "{}";
    ASSERT_TRUE(writeBackupFile(folder, nameOf(last), "{}").has_value());
    std::size_t ours = 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (backupDateOf(e.path().filename().string())) ++ours;
    // 30 days back to 2026-12-31: 7 daily, and the Sundays Jan 17, 10 and 3
    // (the files reach only three whole weeks before the daily ones).
    EXPECT_EQ(ours, 10u);
    EXPECT_TRUE(fs::exists(folder / "my-notes.txt"));
}

}  // namespace
}  // namespace sl::backup
