// The real program on a private Xvfb display: its one window opens with the
// page drawn, closing the window ends the process and its database server.
#include "xvfb.hpp"

// gtest before Xlib: Xlib's macros (None, Bool, Status) break gtest's headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

const char* kTitle = "Starledger — Astrologer's Client Journal";

std::string windowTitle(Display* d, Window w) {
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), n);
        XFree(data);
    }
    return title;
}

// Windows come and go while we walk the tree (GTK creates and destroys helper
// windows at start): a request on a window that is already gone must not end
// the test through Xlib's default handler, which exits the process.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

std::optional<Window> findWindow(Display* d, Window root) {
    Window r, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &r, &parent, &children, &count)) return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (windowTitle(d, children[i]) == kTitle) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable) found = children[i];
        }
        if (!found) found = findWindow(d, children[i]);
    }
    if (children) XFree(children);
    return found;
}

// Share of the window's pixels in the interface's paper colour #FAF8F5: the
// page is drawn (WebKit's blank view and its error page are white).
double paperShare(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 0;
    XImage* img = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img) return 0;
    long paper = 0;
    for (int y = 0; y < a.height; y += 4)
        for (int x = 0; x < a.width; x += 4)
            if ((XGetPixel(img, x, y) & 0xFFFFFF) == 0xFAF8F5) ++paper;
    XDestroyImage(img);
    return static_cast<double>(paper) / ((a.width / 4 + 1) * (a.height / 4 + 1));
}

// What the window manager's close button sends.
void requestClose(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

// Processes whose command line mentions `needle` (the data directory).
std::vector<pid_t> processesMentioning(const std::string& needle) {
    std::vector<pid_t> out;
    DIR* proc = ::opendir("/proc");
    if (!proc) return out;
    while (dirent* e = ::readdir(proc)) {
        pid_t pid = std::atoi(e->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find(needle) != std::string::npos) out.push_back(pid);
    }
    ::closedir(proc);
    return out;
}

template <class F>
bool waitUntil(F done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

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

    XSetErrorHandler(ignoreXErrors);
    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);
    std::optional<Window> window;
    bool found = waitUntil([&] { return (window = findWindow(d, DefaultRootWindow(d))).has_value(); }, 60s);
    if (!found) cleanup();
    ASSERT_TRUE(found) << "no window titled \"" << kTitle << "\"";

    XWindowAttributes a;
    XGetWindowAttributes(d, *window, &a);
    EXPECT_EQ(a.width, 800);
    EXPECT_EQ(a.height, 600);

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
