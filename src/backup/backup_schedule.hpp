#pragma once
// Backups the astrologer never has to remember: once a day while the program
// runs (and at exit when the newest is older than a day) the whole practice
// is written into a folder — by default <data>/backups — as
// starledger-backup-YYYY-MM-DD.json, and old files are thinned to the newest
// 7 days plus the newest file of each of the 4 weeks before them.
//
// The rules (what is due, what is kept) are pure functions; the scheduler is
// a worker thread that asks them once a minute, using the workspace clock so
// tests can move time.
#include "store/value.hpp"
#include "workspace/workspace.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sl::backup {

inline constexpr std::int64_t kDayMs = 86'400'000;

struct DatedFile {
    std::string name;
    store::CalendarDate date;
};

// The date a backup file's name carries ("starledger-backup-2027-01-01.json",
// also with ".enc" for an encrypted one); nullopt for any other name.
std::optional<store::CalendarDate> backupDateOf(std::string_view fileName);

// The files to delete so that the newest 7 dates stay, plus the newest file
// of each of the 4 ISO weeks (Monday to Sunday) before the oldest of those.
// Input in any order; one file a date is assumed (a second file of a date is
// an older copy of it and goes).
std::vector<std::string> filesToThin(std::vector<DatedFile> files);

// True when a backup is due: none yet, or the newest was written a day or
// more before `nowMs` (UTC milliseconds).
bool backupDue(std::optional<std::int64_t> newestMs, std::int64_t nowMs);

// What the settings and the dashboard show.
struct BackupStatus {
    std::optional<std::int64_t> lastMs;  // newest file's time (UTC ms)
    std::string folder;                  // where the files go
    std::string lastError;               // the last scheduled run failed: why
};

// Writes one backup now (whatever the time of the last one). `json` is the
// whole file's text; the file goes in atomically (temporary name, fsync,
// rename), then the folder is thinned. Returns the path written.
std::expected<std::filesystem::path, std::string> writeBackupFile(const std::filesystem::path& folder,
                                                                  const std::string& fileName,
                                                                  const std::string& contents);

// The newest backup file's modification time in a folder (UTC ms).
std::optional<std::int64_t> newestBackupMs(const std::filesystem::path& folder);

class BackupScheduler {
public:
    // `makeBackup` writes one backup into the folder it is given and returns
    // its path (or why not); `now` is the workspace clock. Neither may be
    // called with the workspace lock held by the caller of status().
    struct Hooks {
        std::function<std::expected<std::filesystem::path, std::string>(const std::filesystem::path& folder)> makeBackup;
        std::function<std::int64_t()> now;
        std::function<bool()> ready;  // the database is open (else a check waits)
    };
    BackupScheduler(Hooks hooks, std::filesystem::path folder)
        : m_hooks(std::move(hooks)), m_folder(std::move(folder)), m_lastMs(newestBackupMs(m_folder)) {}

    void setFolder(std::filesystem::path folder);
    std::filesystem::path folder() const;
    ~BackupScheduler() { stop(); }
    BackupScheduler(const BackupScheduler&) = delete;
    BackupScheduler& operator=(const BackupScheduler&) = delete;

    // One check: a backup when due. True when one was written.
    bool tick();
    // A backup now (the "Back up now" button).
    std::expected<std::filesystem::path, std::string> runNow();

    // The worker: checks every `period` until stop().
    void start(std::chrono::milliseconds period = std::chrono::minutes(1));
    void stop();

    BackupStatus status() const;

private:
    std::expected<std::filesystem::path, std::string> run();

    Hooks m_hooks;
    mutable std::mutex m_mutex;  // guards the folder and the status
    std::filesystem::path m_folder;
    std::optional<std::int64_t> m_lastMs;  // newest file seen by the last check
    std::mutex m_runMutex;
    std::string m_lastError;
    std::thread m_thread;
    std::condition_variable m_wake;
    std::mutex m_wakeMutex;
    bool m_stop = false;
};

}  // namespace sl::backup
