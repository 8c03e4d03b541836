// The real program as a desktop user meets it on a private Xvfb display with
// a private session bus: the window reopens at the size and place it was
// closed at, a second start raises the open window and ends with status 0
// without opening another, and the window's own keys (zoom, close).
#include "xvfb.hpp"

#include <gtest/gtest.h>

#include "x11_window.hpp"

#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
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

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sl::test::findWindow;
using sl::test::geometryOf;
using sl::test::waitUntil;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A session bus of our own, so the program's one-instance name is not
// shared with anything else on this machine. It starts no services (no
// keyring, no accessibility bus): the program copes without them.
struct SessionBus {
    pid_t pid = -1;
    std::string address;
    fs::path config;
    SessionBus() {
        char tmpl[] = "/tmp/sl-bus-XXXXXX";
        config = fs::path(::mkdtemp(tmpl)) / "session.conf";
        std::ofstream(config) << "<busconfig><type>session</type><listen>unix:tmpdir=" << config.parent_path().string()
                              << "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                                 "<allow own=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            std::string fd = "--print-address=" + std::to_string(fds[1]);
            std::string conf = "--config-file=" + config.string();
            ::execlp("dbus-daemon", "dbus-daemon", conf.c_str(), "--nofork", "--nopidfile", fd.c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 10000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
            address += c;
        }
        ::close(fds[0]);
        if (!address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SessionBus() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(config.parent_path(), ec);
    }
};

struct Program {
    pid_t pid = -1;
    Program(const fs::path& home, const fs::path& dataDir) {
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("NO_AT_BRIDGE", "1", 1);
            ::setenv("GSETTINGS_BACKEND", "memory", 1);
            ::unsetenv("STARLEDGER_DATABASE_URL");
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);  // the second start's line
            ::execl(SL_STARLEDGER, SL_STARLEDGER, "--data-dir", dataDir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // The exit status once the process has ended within `limit`.
    std::optional<int> waitExit(std::chrono::milliseconds limit) {
        int status = -1;
        if (!waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit)) return std::nullopt;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~Program() {
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

class DesktopInstance : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << xvfb.error();
        ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
        char tmpl[] = "/tmp/sl-instance-XXXXXX";
        root = ::mkdtemp(tmpl);
        dataDir = root / "data";
        fs::create_directories(root / "home");
        sl::test::ignoreXErrors();
        display = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::optional<Window> waitForWindow() {
        std::optional<Window> w;
        waitUntil([&] { return (w = findWindow(display)).has_value() && sl::test::paperShare(display, *w) > 0.2; }, 60s);
        return w;
    }
    // Closes the window as the window manager's close button does; the
    // program must end with status 0.
    void closeAndWait(Program& p, Window w) {
        sl::test::requestClose(display, w);
        auto status = p.waitExit(30s);
        ASSERT_TRUE(status) << "the program still runs after its window was closed";
        EXPECT_EQ(*status, 0);
    }

    sl::test::Xvfb xvfb;
    SessionBus bus;
    fs::path root, dataDir;
    Display* display = nullptr;
};

TEST_F(DesktopInstance, ReopensAtItsSizeAndRaisesInsteadOfASecondWindow) {
    // First run: moved and resized (no window manager: the request is the
    // result), then closed.
    {
        Program first(root / "home", dataDir);
        auto w = waitForWindow();
        ASSERT_TRUE(w) << "no window";
        XMoveResizeWindow(display, *w, 70, 50, 1010, 690);
        XSync(display, False);
        ASSERT_TRUE(waitUntil([&] { auto g = geometryOf(display, *w); return g.width == 1010 && g.height == 690; }, 10s));
        std::this_thread::sleep_for(300ms);  // GTK takes the configure event
        closeAndWait(first, *w);
    }
    EXPECT_NE(readFile(dataDir / "window-state").find("width=1010\nheight=690\nx=70\ny=50\n"), std::string::npos)
        << readFile(dataDir / "window-state");

    // Second run: the same size and place.
    Program again(root / "home", dataDir);
    auto w = waitForWindow();
    ASSERT_TRUE(w) << "no window after the restart";
    auto g = geometryOf(display, *w);
    EXPECT_EQ(g.width, 1010);
    EXPECT_EQ(g.height, 690);
    EXPECT_EQ(g.x, 70);
    EXPECT_EQ(g.y, 50);

    // Another window covers ours; a second start brings ours to the top and
    // ends at once, without a second window or a database error.
    Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 1024, 0, 0, 0);
    XMapRaised(display, cover);
    XSync(display, False);
    ASSERT_GT(sl::test::stackingIndex(display, cover), sl::test::stackingIndex(display, *w));
    {
        Program second(root / "home", dataDir);
        auto status = second.waitExit(30s);
        ASSERT_TRUE(status) << "the second start did not end";
        EXPECT_EQ(*status, 0);
    }
    EXPECT_TRUE(waitUntil([&] {
        return sl::test::stackingIndex(display, *w) > sl::test::stackingIndex(display, cover);
    }, 10s)) << "the first window was not raised";
    EXPECT_EQ(sl::test::windowsTitled(display).size(), 1u);
    EXPECT_EQ(readFile(dataDir / "starledger.log").find("in use"), std::string::npos) << readFile(dataDir / "starledger.log");
    XDestroyWindow(display, cover);
    XSync(display, False);

    // Ctrl+plus twice zooms the page to 125 %, Ctrl+W closes the window; the
    // zoom is kept for the next run.
    sl::test::typeWithControl(display, *w, XK_plus);
    sl::test::typeWithControl(display, *w, XK_plus);
    std::this_thread::sleep_for(300ms);
    sl::test::typeWithControl(display, *w, XK_w);
    auto status = again.waitExit(30s);
    ASSERT_TRUE(status) << "Ctrl+W did not close the window";
    EXPECT_EQ(*status, 0);
    EXPECT_NE(readFile(dataDir / "window-state").find("zoom=1.25"), std::string::npos) << readFile(dataDir / "window-state");
}

TEST_F(DesktopInstance, TwoDataFoldersAreTwoWindows) {
    Program a(root / "home", dataDir);
    auto wa = waitForWindow();
    ASSERT_TRUE(wa);
    Program b(root / "home", root / "other");
    EXPECT_TRUE(waitUntil([&] { return sl::test::windowsTitled(display).size() == 2; }, 60s))
        << "a second data folder did not open its own window";
    for (Window w : sl::test::windowsTitled(display)) sl::test::requestClose(display, w);
    EXPECT_TRUE(a.waitExit(30s));
    EXPECT_TRUE(b.waitExit(30s));
}

}  // namespace
