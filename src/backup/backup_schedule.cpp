#include "backup/backup_schedule.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace sl::backup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "starledger-backup-";

// Monday-based week number: 1970-01-01 was a Thursday, so day 4 (1970-01-05)
// is the first Monday.
std::int64_t weekOf(const store::CalendarDate& d) {
    const std::int64_t days = d.daysSinceEpoch() + 3;
    return days >= 0 ? days / 7 : (days - 6) / 7;
}

std::string errnoText(std::string_view what, const fs::path& p) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(errno);
}

}  // namespace

std::optional<store::CalendarDate> backupDateOf(std::string_view name) {
    if (!name.starts_with(kPrefix)) return std::nullopt;
    std::string_view rest = name.substr(kPrefix.size());
    if (!(rest.size() == 15 && rest.ends_with(".json")) && !(rest.size() == 19 && rest.ends_with(".json.enc")))
        return std::nullopt;
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (rest[i] < '0' || rest[i] > '9') return -1;
            v = v * 10 + (rest[i] - '0');
        }
        return v;
    };
    if (rest[4] != '-' || rest[7] != '-') return std::nullopt;
    const int y = num(0, 4), m = num(5, 2), d = num(8, 2);
    if (y < 0 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
    const store::CalendarDate date{y, m, d};
    // An impossible day (02-30) does not round-trip through the day count.
    const auto back = store::CalendarDate::fromDaysSinceEpoch(date.daysSinceEpoch());
    if (back.year != y || back.month != m || back.day != d) return std::nullopt;
    return date;
}

std::vector<std::string> filesToThin(std::vector<DatedFile> files) {
    std::sort(files.begin(), files.end(), [](const DatedFile& a, const DatedFile& b) {
        const auto da = a.date.daysSinceEpoch(), db = b.date.daysSinceEpoch();
        return da != db ? da > db : a.name > b.name;  // ".json.enc" before ".json" of the same day
    });
    std::vector<std::string> remove;
    std::set<std::int64_t> days, dailyWeeks, weeklyWeeks;
    for (const auto& f : files) {
        const std::int64_t day = f.date.daysSinceEpoch();
        if (days.count(day)) {
            remove.push_back(f.name);  // an older copy of a kept day
            continue;
        }
        if (days.size() < 7) {
            days.insert(day);
            dailyWeeks.insert(weekOf(f.date));
            continue;
        }
        const std::int64_t week = weekOf(f.date);
        if (!dailyWeeks.count(week) && !weeklyWeeks.count(week) && weeklyWeeks.size() < 4) {
            weeklyWeeks.insert(week);
            days.insert(day);
            continue;
        }
        remove.push_back(f.name);
    }
    return remove;
}

bool backupDue(std::optional<std::int64_t> newestMs, std::int64_t nowMs) {
    return !newestMs || nowMs - *newestMs >= kDayMs;
}

std::expected<fs::path, std::string> writeBackupFile(const fs::path& folder, const std::string& fileName,
                                                     const std::string& contents) {
    std::error_code ec;
    // A folder made here is the owner's alone; a chosen existing one keeps
    // its permissions (the files are 0600 either way).
    if (fs::create_directories(folder, ec) && !ec) fs::permissions(folder, fs::perms::owner_all, ec);
    if (ec) return std::unexpected("cannot create " + folder.string() + ": " + ec.message());
    const fs::path target = folder / fileName;
    const fs::path temp = folder / ("." + fileName + ".tmp");
    // 0600: the file holds every client's birth data and notes.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(errnoText("cannot write", temp));
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const std::string why = errnoText("cannot write", temp);
            ::close(fd);
            fs::remove(temp, ec);
            return std::unexpected(why);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = errnoText("cannot write", temp);
        fs::remove(temp, ec);
        return std::unexpected(why);
    }
    fs::rename(temp, target, ec);
    if (ec) {
        fs::remove(temp, ec);
        return std::unexpected("cannot write " + target.string() + ": " + ec.message());
    }
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    // Thin only our own files: anything else in the folder stays.
    std::vector<DatedFile> files;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (auto d = backupDateOf(name); d && e.is_regular_file()) files.push_back({name, *d});
    }
    for (const auto& name : filesToThin(std::move(files))) fs::remove(folder / name, ec);
    return target;
}

std::optional<std::int64_t> newestBackupMs(const fs::path& folder) {
    std::error_code ec;
    std::optional<std::int64_t> newest;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (!backupDateOf(e.path().filename().string()) || !e.is_regular_file()) continue;
        struct stat st {};
        if (::stat(e.path().c_str(), &st) != 0) continue;
        const std::int64_t ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        if (!newest || ms > *newest) newest = ms;
    }
    return newest;
}

void BackupScheduler::setFolder(fs::path folder) {
    std::lock_guard lock(m_mutex);
    m_folder = std::move(folder);
}

fs::path BackupScheduler::folder() const {
    std::lock_guard lock(m_mutex);
    return m_folder;
}

std::expected<fs::path, std::string> BackupScheduler::run() {
    std::lock_guard run(m_runMutex);
    const fs::path where = folder();
    auto r = m_hooks.makeBackup ? m_hooks.makeBackup(where) : std::unexpected(std::string("no database"));
    const auto newest = newestBackupMs(where);
    {
        std::lock_guard lock(m_mutex);
        m_lastError = r ? std::string() : r.error();
        m_lastMs = newest;
    }
    return r;
}

bool BackupScheduler::tick() {
    if (m_hooks.ready && !m_hooks.ready()) return false;
    const auto newest = newestBackupMs(folder());
    {
        std::lock_guard lock(m_mutex);
        m_lastMs = newest;
    }
    if (!backupDue(newest, m_hooks.now())) return false;
    return run().has_value();
}

std::expected<fs::path, std::string> BackupScheduler::runNow() { return run(); }

void BackupScheduler::start(std::chrono::milliseconds period) {
    if (m_thread.joinable()) return;
    m_thread = std::thread([this, period] {
        std::unique_lock lock(m_wakeMutex);
        while (!m_stop) {
            lock.unlock();
            tick();
            lock.lock();
            m_wake.wait_for(lock, period, [this] { return m_stop; });
        }
    });
}

void BackupScheduler::stop() {
    {
        std::lock_guard lock(m_wakeMutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

BackupStatus BackupScheduler::status() const {
    BackupStatus s;
    std::lock_guard lock(m_mutex);
    s.folder = m_folder.string();
    s.lastMs = m_lastMs;
    s.lastError = m_lastError;
    return s;
}

}  // namespace sl::backup
