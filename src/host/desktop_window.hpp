#pragma once
// The desktop window as the program sees it, without GTK: the window itself
// (DesktopHost, GTK 3 + WebKitGTK) is built as a module, starledger_desktop.so
// next to the executable, and loaded only when a window is about to open.
// Browser mode then never maps GTK, WebKitGTK and their dependencies, whose
// relocated library pages alone are about 30 MiB of resident memory.
//
//   if (sl::host::desktopDisplayAvailable()) {
//       auto window = sl::host::openDesktopWindow(dataDir);   // nullptr + log line on failure
//       ...window->services(), window->run(url), window->quit() from a signal thread
//   }
#include "ui/native_services.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace sl::host {

// What DesktopHost offers (see desktop_host.hpp), called through the module.
class DesktopWindow {
public:
    virtual ~DesktopWindow() = default;
    virtual sl::ui::NativeServices& services() = 0;
    virtual bool claimInstance(const std::string& appId) = 0;  // see DesktopHost
    virtual void setIconPng(std::string png) = 0;
    virtual int run(const std::string& url) = 0;
    virtual void quit() = 0;
};

// The module's one exported entry point (C linkage, so dlsym finds it by
// this name). `hasDisplay` initialises GTK on the calling thread.
struct DesktopModuleEntry {
    bool (*hasDisplay)();
    DesktopWindow* (*create)(const std::filesystem::path& dataDir);
};
inline constexpr const char* kDesktopModuleFile = "starledger_desktop.so";
inline constexpr const char* kDesktopModuleSymbol = "starledger_desktop_entry";

// True when a window can open: a display is named in the environment
// (DISPLAY or WAYLAND_DISPLAY), the module loads, and GTK can open the
// display. Without a display variable the module is not even loaded. A module
// that cannot be loaded is logged ("Window failed:") and counts as no display,
// so the program serves the browser instead. Call on the main thread.
bool desktopDisplayAvailable();

// The window, after desktopDisplayAvailable() returned true; nullptr when the
// module is missing (logged).
std::unique_ptr<DesktopWindow> openDesktopWindow(const std::filesystem::path& dataDir);

}  // namespace sl::host
