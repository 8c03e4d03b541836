// What the desktop window remembers between runs: the file round trip, what
// a damaged file falls back to, the size a window opens at on a given screen,
// a position on an unplugged monitor, and the zoom steps.
#include "host/window_state.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace fs = std::filesystem;
using sl::host::ScreenArea;
using sl::host::WindowState;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/sl-winstate-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

void writeText(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

TEST(WindowState, RoundTripsThroughItsFile) {
    TempDir dir;
    const fs::path file = dir.path / sl::host::kWindowStateFile;
    WindowState s;
    s.width = 1100;
    s.height = 700;
    s.x = -20;  // a left monitor's coordinates are negative
    s.y = 40;
    s.maximized = true;
    s.zoom = 1.25;
    ASSERT_TRUE(sl::host::writeWindowState(file, s));
    EXPECT_FALSE(fs::exists(dir.path / "window-state.tmp"));
    WindowState back = sl::host::readWindowState(file);
    EXPECT_EQ(back.width, 1100);
    EXPECT_EQ(back.height, 700);
    EXPECT_EQ(back.x, -20);
    EXPECT_EQ(back.y, 40);
    EXPECT_TRUE(back.maximized);
    EXPECT_DOUBLE_EQ(back.zoom, 1.25);
}

TEST(WindowState, DamagedValuesFallBackOneByOne) {
    TempDir dir;
    const fs::path file = dir.path / "window-state";
    struct Case {
        const char* text;
        int width, height;
        bool hasPosition;
        double zoom;
    } cases[] = {
        {"", 0, 0, false, 1.0},                                              // empty file
        {"width=900\nheight=650\nzoom=1.5\n", 900, 650, false, 1.5},         // no position
        {"width=900\n", 0, 0, false, 1.0},                                   // half a size
        {"width=-5\nheight=650\n", 0, 0, false, 1.0},                        // negative
        {"width=90000\nheight=650\n", 0, 0, false, 1.0},                     // beyond X11's limit
        {"width=9OO\nheight=650\n", 0, 0, false, 1.0},                       // not a number
        {"x=10\nwidth=900\nheight=650\n", 900, 650, false, 1.0},             // half a position
        {"x=10\ny=20\nzoom=40\n", 0, 0, true, 1.0},                          // zoom out of range
        {"zoom=0.49\n", 0, 0, false, 1.0},                                   // just below 50 %
        {"zoom=0.5\n", 0, 0, false, 0.5},                                    // 50 % itself
        {"zoom=3\n", 0, 0, false, 3.0},                                      // 300 % itself
        {"zoom=3.01\n", 0, 0, false, 1.0},                                   // just above
        {"garbage\n=\nwidth=\n", 0, 0, false, 1.0},
    };
    for (const auto& c : cases) {
        writeText(file, c.text);
        WindowState s = sl::host::readWindowState(file);
        EXPECT_EQ(s.width, c.width) << c.text;
        EXPECT_EQ(s.height, c.height) << c.text;
        EXPECT_EQ(s.x.has_value() && s.y.has_value(), c.hasPosition) << c.text;
        EXPECT_DOUBLE_EQ(s.zoom, c.zoom) << c.text;
        EXPECT_FALSE(s.maximized) << c.text;
    }
    EXPECT_EQ(sl::host::readWindowState(dir.path / "missing").width, 0);
}

TEST(WindowState, InitialSizeFitsTheWorkArea) {
    auto stored = [](int w, int h) {
        WindowState s;
        s.width = w;
        s.height = h;
        return s;
    };
    struct Case {
        const char* what;
        WindowState saved;
        ScreenArea area;
        int width, height;
    } cases[] = {
        {"first run, large screen", {}, {0, 27, 1920, 1053}, 1280, 800},
        {"first run, 1366 x 768 laptop", {}, {0, 32, 1366, 736}, 1229, 662},
        {"first run, 1280 x 1024", {}, {0, 0, 1280, 1024}, 1152, 800},
        {"first run, 800 x 600 screen", {}, {0, 0, 800, 600}, 800, 600},
        {"first run, smaller than 800 x 600", {}, {0, 0, 640, 480}, 640, 480},
        {"first run, no monitor known", {}, {}, 1280, 800},
        {"stored size kept", stored(1000, 640), {0, 0, 1920, 1080}, 1000, 640},
        {"stored size larger than the screen now", stored(2500, 1400), {0, 0, 1920, 1053}, 1920, 1053},
        {"stored size tiny", stored(300, 200), {0, 0, 1920, 1080}, 800, 600},
    };
    for (const auto& c : cases) {
        auto size = sl::host::initialWindowSize(c.saved, c.area);
        EXPECT_EQ(size.width, c.width) << c.what;
        EXPECT_EQ(size.height, c.height) << c.what;
    }
}

TEST(WindowState, APositionMustLieOnAMonitor) {
    const ScreenArea two[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        int x, y;
        bool on;
    } cases[] = {
        {0, 0, true},         {100, 100, true},   {1872, 1032, true},  // last 48 x 48 of the first
        {1873, 100, false},   // the grip would straddle the two monitors
        {1920, 0, true},      {3152, 976, true},  {3153, 976, false},  // right edge of the second
        {-1, 10, false},      {10, -1, false},    {2000, 1000, false},  // below the second monitor
    };
    for (const auto& c : cases)
        EXPECT_EQ(sl::host::positionOnScreen(c.x, c.y, two, 2), c.on) << c.x << "," << c.y;
    EXPECT_FALSE(sl::host::positionOnScreen(0, 0, nullptr, 0));
}

TEST(WindowState, ZoomStepsAsBrowsersDo) {
    struct Case {
        double from;
        int direction;
        double to;
    } cases[] = {
        {1.0, +1, 1.1}, {1.1, +1, 1.25}, {2.5, +1, 3.0}, {3.0, +1, 3.0},   // stops at 300 %
        {1.0, -1, 0.9}, {0.67, -1, 0.5}, {0.5, -1, 0.5},                   // stops at 50 %
        {1.05, +1, 1.1}, {1.05, -1, 1.0},                                  // between two steps
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(sl::host::nextZoom(c.from, c.direction), c.to) << c.from;
}

}  // namespace
