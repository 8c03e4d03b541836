#include "host/window_state.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace sl::host {

namespace {

constexpr int kMinWidth = 800;
constexpr int kMinHeight = 600;
constexpr int kMaxSide = 32767;  // X11's window size limit
constexpr std::array<double, 12> kZoomLevels{0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

template <class T>
std::optional<T> number(std::string_view text) {
    T v{};
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || p != text.data() + text.size()) return std::nullopt;
    return v;
}

}  // namespace

WindowState readWindowState(const std::filesystem::path& file) {
    WindowState s;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string_view key(line.data(), eq);
        std::string_view value(line.data() + eq + 1, line.size() - eq - 1);
        if (key == "width" || key == "height") {
            auto v = number<int>(value);
            if (!v || *v < 1 || *v > kMaxSide) continue;
            (key == "width" ? s.width : s.height) = *v;
        } else if (key == "x" || key == "y") {
            auto v = number<int>(value);
            if (!v || std::abs(*v) > kMaxSide) continue;
            (key == "x" ? s.x : s.y) = *v;
        } else if (key == "maximized") {
            s.maximized = value == "true";
        } else if (key == "zoom") {
            auto v = number<double>(value);
            if (v && *v >= kZoomLevels.front() && *v <= kZoomLevels.back()) s.zoom = *v;
        }
    }
    // A size is only used whole, a position only as a pair.
    if (s.width == 0 || s.height == 0) s.width = s.height = 0;
    if (!s.x || !s.y) s.x = s.y = std::nullopt;
    return s;
}

bool writeWindowState(const std::filesystem::path& file, const WindowState& s) {
    auto tmp = file;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) return false;
        if (s.width > 0 && s.height > 0) out << "width=" << s.width << "\nheight=" << s.height << '\n';
        if (s.x && s.y) out << "x=" << *s.x << "\ny=" << *s.y << '\n';
        out << "maximized=" << (s.maximized ? "true" : "false") << '\n';
        char zoom[32];
        std::snprintf(zoom, sizeof zoom, "%.2f", s.zoom);
        out << "zoom=" << zoom << '\n';
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

Size initialWindowSize(const WindowState& stored, const ScreenArea& area) {
    Size size = stored.width > 0 ? Size{stored.width, stored.height} : Size{1280, 800};
    if (area.width > 0 && area.height > 0 && stored.width == 0) {
        // First run: 1280 × 800 where it fits with room for the frame and the
        // desktop's panels around it (a tenth of the work area).
        size.width = std::min(size.width, area.width * 9 / 10);
        size.height = std::min(size.height, area.height * 9 / 10);
    }
    if (area.width > 0 && area.height > 0) {
        // Never larger than the work area; at least 800 × 600 where it fits.
        size.width = std::clamp(size.width, std::min(kMinWidth, area.width), area.width);
        size.height = std::clamp(size.height, std::min(kMinHeight, area.height), area.height);
    }
    return size;
}

bool positionOnScreen(int x, int y, const ScreenArea* monitors, int count) {
    constexpr int grip = 48;
    for (int i = 0; i < count; ++i) {
        const ScreenArea& m = monitors[i];
        if (x >= m.x && y >= m.y && x + grip <= m.x + m.width && y + grip <= m.y + m.height) return true;
    }
    return false;
}

double nextZoom(double current, int direction) {
    if (direction > 0) {
        for (double z : kZoomLevels)
            if (z > current + 0.001) return z;
        return kZoomLevels.back();
    }
    for (auto it = kZoomLevels.rbegin(); it != kZoomLevels.rend(); ++it)
        if (*it < current - 0.001) return *it;
    return kZoomLevels.front();
}

}  // namespace sl::host
