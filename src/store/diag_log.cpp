#include "store/diag_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace sl::store {
namespace {
std::mutex g_mutex;
int g_fd = -1;
std::filesystem::path g_path;
std::uint64_t g_size = 0;

// Past this the log is moved to starledger.log.1 (the one before is dropped)
// and a new one begun: two files of at most this size each.
constexpr std::uint64_t kRotateBytes = 4u << 20;

void openLog() {
    g_fd = ::open(g_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    struct stat st {};
    g_size = g_fd >= 0 && ::fstat(g_fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void rotate() {
    if (g_fd >= 0) ::close(g_fd);
    std::error_code ec;
    std::filesystem::rename(g_path, g_path.string() + ".1", ec);
    openLog();
}

// "2027-01-01 18:36:12.345 " in local time.
std::string timestamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[32];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return std::string(buf, n) + "." + std::to_string(1000 + ms).substr(1) + " ";
}

}  // namespace

void setLogDirectory(const std::filesystem::path& dir) {
    std::lock_guard lock(g_mutex);
    if (g_fd >= 0) ::close(g_fd);
    g_path = dir / "starledger.log";
    openLog();
    if (g_size > kRotateBytes) rotate();
}

void logError(std::string_view label, std::string_view error) {
    std::string line;
    line.reserve(label.size() + error.size() + 2);
    line.append(label).append(" ").append(error).append("\n");
    std::lock_guard lock(g_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (g_fd >= 0) {
        // One write per line keeps lines whole when several threads log; the
        // file's lines say when.
        const std::string stamped = timestamp() + line;
        if (g_size + stamped.size() > kRotateBytes) rotate();
        if (g_fd < 0) return;
        if (auto n = ::write(g_fd, stamped.data(), stamped.size()); n > 0) g_size += static_cast<std::uint64_t>(n);
    }
}

}  // namespace sl::store
