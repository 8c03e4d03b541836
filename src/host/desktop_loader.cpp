#include "host/desktop_window.hpp"

#include "store/diag_log.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace sl::host {
namespace {

// Loaded once, never unloaded (GTK cannot be unloaded once initialised).
const DesktopModuleEntry* moduleEntry() {
    static const DesktopModuleEntry* entry = [] () -> const DesktopModuleEntry* {
        std::error_code ec;
        const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        const auto bin = ec ? std::filesystem::path(".") : exe.parent_path();
        // Beside the program in the build folder; installed, in
        // <prefix>/lib/<multiarch>/starledger/ (a module belongs neither in
        // bin/ nor in the linker's own folders), or <prefix>/lib/starledger/
        // as earlier packages had it.
        auto path = bin / kDesktopModuleFile;
        for (const auto& installed : {bin.parent_path() / "lib" / SL_LIBRARY_ARCH / "starledger" / kDesktopModuleFile,
                                      bin.parent_path() / "lib" / "starledger" / kDesktopModuleFile}) {
            if (std::filesystem::exists(path, ec)) break;
            path = installed;
        }
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = ::dlerror();
            sl::store::logError("Window failed:", why ? why : path.string());
            return nullptr;
        }
        using EntryFn = const DesktopModuleEntry* (*)();
        auto fn = reinterpret_cast<EntryFn>(::dlsym(handle, kDesktopModuleSymbol));
        if (!fn) {
            sl::store::logError("Window failed:", path.string() + " has no " + kDesktopModuleSymbol);
            return nullptr;
        }
        return fn();
    }();
    return entry;
}

bool named(const char* variable) {
    const char* v = std::getenv(variable);
    return v && *v;
}

}  // namespace

bool desktopDisplayAvailable() {
    if (!named("DISPLAY") && !named("WAYLAND_DISPLAY")) return false;
    const DesktopModuleEntry* entry = moduleEntry();
    return entry && entry->hasDisplay();
}

std::unique_ptr<DesktopWindow> openDesktopWindow(const std::filesystem::path& dataDir) {
    const DesktopModuleEntry* entry = moduleEntry();
    return entry ? std::unique_ptr<DesktopWindow>(entry->create(dataDir)) : nullptr;
}

}  // namespace sl::host
