// The entry point of starledger_desktop.so: DesktopHost behind the
// DesktopWindow interface the program calls through.
#include "host/desktop_host.hpp"
#include "host/desktop_window.hpp"

namespace {

class Window final : public sl::host::DesktopWindow {
public:
    explicit Window(const std::filesystem::path& dataDir) : m_host(dataDir) {}
    sl::ui::NativeServices& services() override { return m_host.services(); }
    bool claimInstance(const std::string& appId) override { return m_host.claimInstance(appId); }
    void setIconPng(std::string png) override { m_host.setIconPng(std::move(png)); }
    int run(const std::string& url) override { return m_host.run(url); }
    void quit() override { m_host.quit(); }

private:
    sl::host::DesktopHost m_host;
};

const sl::host::DesktopModuleEntry kEntry{
    [] { return sl::host::hasDisplay(); },
    [](const std::filesystem::path& dataDir) -> sl::host::DesktopWindow* { return new Window(dataDir); },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const sl::host::DesktopModuleEntry* starledger_desktop_entry() {
    return &kEntry;
}
