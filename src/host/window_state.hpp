#pragma once
// What the desktop window keeps between runs: its size, position and
// maximised state, and the web view's zoom. Stored as "key=value" lines in
// window-state in the data directory (written whole to a temporary file and
// renamed over the old one, so a crash never leaves half a file). No GTK
// here: the window (desktop_host.cpp) applies and collects these values.
#include <filesystem>
#include <optional>

namespace sl::host {

struct WindowState {
    int width = 0;  // the window's inner size in logical pixels; 0 = not stored
    int height = 0;
    std::optional<int> x;  // top-left corner on the screen (X11 only; Wayland places windows itself)
    std::optional<int> y;
    bool maximized = false;
    double zoom = 1.0;  // the web view's zoom level, 1.0 = 100 %
};

// A rectangle of the screen in logical pixels (a monitor's work area).
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

inline constexpr const char* kWindowStateFile = "window-state";

// The stored state; defaults for a missing or unreadable file. Values out of
// range (a negative size, a zoom of 40) are dropped, each on its own.
WindowState readWindowState(const std::filesystem::path& file);
// false when the file cannot be written (the window keeps working).
bool writeWindowState(const std::filesystem::path& file, const WindowState& state);

// The size to open at: the stored size when there is one, else 1280 × 800
// or nine tenths of the work area where that is smaller; never larger than
// the work area, never smaller than 800 × 600 unless the work area is.
struct Size {
    int width;
    int height;
};
Size initialWindowSize(const WindowState& stored, const ScreenArea& workArea);

// True when a window whose top-left corner is at (x, y) has its first
// 48 × 48 logical pixels (where the title bar is grabbed) inside one of
// `monitors`: a monitor that was unplugged must not leave the window off screen.
bool positionOnScreen(int x, int y, const ScreenArea* monitors, int count);

// The zoom levels Ctrl+plus and Ctrl+minus step through (as browsers do),
// from 50 % to 300 %; `direction` +1 or -1. Ctrl+0 is 1.0.
double nextZoom(double current, int direction);

}  // namespace sl::host
