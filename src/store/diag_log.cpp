/*
 * Builds each line in full before taking the mutex, which guards both the shared descriptor and
 * the writes, so a change of directory cannot close the descriptor while another thread is writing
 * to it.
 */
#include "store/diag_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace sl::store {
namespace {
std::mutex g_mutex;
int g_fd = -1;
}  // namespace

void setLogDirectory(const std::filesystem::path& dir) {
    std::lock_guard lock(g_mutex);
    if (g_fd >= 0) ::close(g_fd);
    // A failed open leaves -1 here, and logError() then writes to standard error only.
    g_fd = ::open((dir / "starledger.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

void logError(std::string_view label, std::string_view error) {
    std::string line;
    line.reserve(label.size() + error.size() + 2);
    line.append(label).append(" ").append(error).append("\n");
    std::lock_guard lock(g_mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    if (g_fd >= 0) {
        // One write per line keeps lines whole when several threads log.
        [[maybe_unused]] auto n = ::write(g_fd, line.data(), line.size());
    }
}

}  // namespace sl::store
