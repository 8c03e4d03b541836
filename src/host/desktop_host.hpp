#pragma once
// The desktop window: one GTK window with a WebKitGTK web view on the local
// server, the page's alert/confirm as native dialogs, external links handed
// to the system, and the desktop side of the native services.
#include "ui/native_services.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace sl::host {

// True when a display (X11 or Wayland) can be opened. Initialises GTK on the
// calling thread, which must then be the thread that runs DesktopHost.
bool hasDisplay();

class DesktopHost {
public:
    // On the main thread, after hasDisplay() returned true. The web view keeps
    // its website data and cache under dataDir ("webview", "webview-cache").
    explicit DesktopHost(std::filesystem::path dataDir);
    ~DesktopHost();
    DesktopHost(const DesktopHost&) = delete;
    DesktopHost& operator=(const DesktopHost&) = delete;

    // GTK save dialogs and the system's default handler. Callable from any
    // thread other than the GTK thread while run() is in progress (the calls
    // wait for the dialog on the GTK thread); once the window is closed they
    // fail with an error text.
    sl::ui::NativeServices& services();

    // One window per data folder: registers `appId` (a D-Bus name, e.g.
    // "com.starledger.desktop") with GApplication. True when this process is
    // the first and opens the window; false when another process holds the
    // name: that process has been asked to raise its window, and this one
    // should end. Without a session bus every process counts as the first
    // (the database then refuses the second). Call before run().
    bool claimInstance(const std::string& appId);

    // The window icon, as PNG bytes (the built-in "/icon.png"), shown 32 × 32.
    // Call before run(); without it the window has the toolkit's default icon.
    void setIconPng(std::string png);

    // Opens the one window on `url` (the local server's address with its
    // token) and runs the GTK loop until the window is closed. Returns 0.
    // The window opens at its size, position, maximised state and zoom of
    // the last run (dataDir/window-state), or at 1280 × 800 where that fits;
    // they are written back when it closes. Keys of the window itself:
    // Ctrl+W and Ctrl+Q close it, F11 toggles full screen, Ctrl+plus,
    // Ctrl+minus and Ctrl+0 zoom the page.
    int run(const std::string& url);

    // Closes the window from any thread (SIGTERM, SIGINT); run() then returns.
    void quit();

    struct State;

private:
    std::shared_ptr<State> m_state;
};

}  // namespace sl::host
