/*
 * Runs a private X server as a child for as long as the object lives. The constructor blocks until
 * the server reports its display number through a pipe, then points this process's DISPLAY at it,
 * so GTK must be initialised and children forked only afterwards.
 */
#include "xvfb.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace sl::test {

Xvfb::Xvfb() {
    int fds[2];
    if (::pipe(fds) != 0) {
        m_error = "pipe failed";
        return;
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(fds[0]);
        // The descriptor number survives exec because pipe() sets no close-on-exec flag.
        std::string fd = std::to_string(fds[1]);
        // -displayfd: Xvfb picks a free display number and writes it here.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    if (m_pid < 0) {
        m_error = "fork failed";
        ::close(fds[0]);
        return;
    }
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // The 15 s limit applies to each byte; a child that exits early closes the pipe, so read
    // returns 0 and ends the wait.
    while (::poll(&p, 1, 15000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        m_error = "Xvfb did not start (is the xvfb package installed?)";
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        // Already reaped, so the destructor must not signal this pid again.
        m_pid = -1;
        return;
    }
    // "99\n" from the pipe gives ":99".
    m_display = ":" + number;
    ::setenv("DISPLAY", m_display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
}

Xvfb::~Xvfb() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
}

}  // namespace sl::test
