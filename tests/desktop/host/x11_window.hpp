#pragma once
// What the desktop tests of the real program ask of the X server: the
// program's window by its title, its pixels, its place in the stacking
// order, the window manager's close request, and keys typed into it.
// Include after gtest: Xlib's macros (None, Bool, Status) break gtest's headers.
#include <X11/Xlib.h>

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sl::test {

inline constexpr const char* kWindowTitle = "Starledger — Astrologer's Client Journal";

// Windows come and go while the tree is walked (GTK creates and destroys
// helper windows at start): an error on a window that is already gone must
// not end the test through Xlib's default handler, which exits the process.
void ignoreXErrors();

// Every mapped (viewable) top-level window titled `title`.
std::vector<Window> windowsTitled(Display* d, const char* title = kWindowTitle);
std::optional<Window> findWindow(Display* d, const char* title = kWindowTitle);

// Share of the window's pixels in the interface's paper colour #FAF8F5: the
// page is drawn (WebKit's blank view and its error page are white).
double paperShare(Display* d, Window w);

// The window's size and its top-left corner on the root window.
struct Geometry {
    int x, y, width, height;
};
Geometry geometryOf(Display* d, Window w);

// Position of `w` among the root's children, bottom (0) to top; -1 if absent.
int stackingIndex(Display* d, Window w);

// What the window manager's close button sends.
void requestClose(Display* d, Window w);

// Moves the pointer into `w` (keyboard focus follows the pointer when no
// window manager runs) and types `keysym` with Control held, through XTest.
void typeWithControl(Display* d, Window w, unsigned long keysym);

// Processes whose command line mentions `needle` (the data directory).
std::vector<pid_t> processesMentioning(const std::string& needle);

template <class F>
bool waitUntil(F done, std::chrono::milliseconds limit) {
    using namespace std::chrono_literals;
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

}  // namespace sl::test
