// The real program on a private Xvfb display: its one window opens with the
// page drawn, closing the window ends the process and its database server.
#include "xvfb.hpp"

// gtest before Xlib: Xlib's macros (None, Bool, Status) break gtest's headers.
#include <gtest/gtest.h>

#include "x11_window.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using sl::test::findWindow;
using sl::test::kWindowTitle;
using sl::test::paperShare;
using sl::test::processesMentioning;
using sl::test::requestClose;
using sl::test::waitUntil;

}  // namespace

TEST(DesktopSmoke, WindowOpensShowsThePageAndClosingEndsTheProgram) {
    sl::test::Xvfb xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    char tmpl[] = "/tmp/sl-smoke-XXXXXX";
    fs::path root = ::mkdtemp(tmpl);
    fs::path dataDir = root / "data";
    fs::create_directories(root / "home");

    pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        ::unsetenv("STARLEDGER_DATABASE_URL");
        ::execl(SL_STARLEDGER, SL_STARLEDGER, "--data-dir", dataDir.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    auto cleanup = [&] {
        ::kill(-child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    };

    sl::test::ignoreXErrors();
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);
    std::optional<Window> window;
    bool found = waitUntil([&] { return (window = findWindow(d)).has_value(); }, 60s);
    if (!found) cleanup();
    ASSERT_TRUE(found) << "no window titled \"" << kWindowTitle << "\"";

    // A first run: 1280 × 800, no wider than nine tenths of the 1280-pixel screen.
    XWindowAttributes a;
    XGetWindowAttributes(d, *window, &a);
    EXPECT_EQ(a.width, 1152);
    EXPECT_EQ(a.height, 800);

    double share = 0;
    bool drawn = waitUntil([&] { return (share = paperShare(d, *window)) > 0.2; }, 60s);
    EXPECT_TRUE(drawn) << "page not drawn: " << share * 100 << "% of the window in the paper colour";

    requestClose(d, *window);
    int status = -1;
    bool ended = waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30s);
    if (!ended) cleanup();
    ASSERT_TRUE(ended) << "the program still runs after its window was closed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    // The database server is stopped with the program.
    EXPECT_TRUE(waitUntil([&] { return processesMentioning(dataDir.string()).empty(); }, 10s))
        << "a process of the data directory outlived the program";
    ::kill(-child, SIGKILL);  // anything left in the group
    XCloseDisplay(d);
    std::error_code ec;
    fs::remove_all(root, ec);
}
