// The birthday WhatsApp button: the link goes to the system's opener; when
// that fails the failure is logged and the page opens the link itself.
#include "unit/clients/client_rows.hpp"
#include "unit/clients/log_capture.hpp"
#include "clients/clients_feature.hpp"
#include "workspace/actions.hpp"
#include "workspace/shell.hpp"
#include "workspace/shell_actions.hpp"
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace sl::workspace;
using sl::testing::clientRow;

namespace {

struct Opener : sl::ui::NativeServices {
    std::optional<std::string> failure;  // what openExternal answers; none: success
    std::vector<std::string> opened;
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string& url) override {
        opened.push_back(url);
        if (failure) return std::unexpected(*failure);
        return {};
    }
};

class WhatsAppButton : public ::testing::Test {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    Opener opener;
    sl::testing::LogCapture log;

    void SetUp() override {
        LanguageSupport langs;
        langs.languages = {{"en", "English"}};
        langs.load = [](const std::string& code) { return sl::ui::Texts(code, std::make_shared<sl::ui::TextTable>()); };
        registerShell(shell, langs, {});
        registerClients(shell, {});
        ws.edit([](WorkspaceState& s) {
            s.db = DbPhase::Ready;
            auto& clients = s.slice<WorkspaceData>().clients;
            clients.push_back(clientRow({{"id", "00000001-0000-4000-8000-000000000000"},
                                         {"name", "Ada"},
                                         {"phone", "+44 20 7946 0000"}}));
            clients.push_back(clientRow({{"id", "00000002-0000-4000-8000-000000000000"}, {"name", "Ben"}}));
        });
    }

    std::vector<sl::ui::PageEvent> press(const std::string& id) {
        const ActionHandler* handler = actions.find("client", "whatsapp");
        EXPECT_NE(handler, nullptr);
        Form form({{"id", id}});
        sl::ui::PageEvents events;
        ActionContext cx(ws, opener, events, form);
        (*handler)(cx);
        return events.list();
    }
};

TEST_F(WhatsAppButton, OpensThroughTheSystemOpener) {
    const auto events = press("00000001-0000-4000-8000-000000000000");
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(opener.opened[0].starts_with("https://wa.me/442079460000?text=Hi%20Ada")) << opener.opened[0];
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(WhatsAppButton, AFailedOpenerIsLoggedAndThePageOpensTheLink) {
    opener.failure = "no handler for https";
    const auto events = press("00000001-0000-4000-8000-000000000000");
    ASSERT_EQ(opener.opened.size(), 1u);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, sl::ui::PageEvent::Kind::OpenWindow);
    EXPECT_EQ(events[0].value, opener.opened[0]);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "open_external failed, falling back to window.open: no handler for https");
}

TEST_F(WhatsAppButton, NoPhoneOpensNothing) {
    opener.failure = "unused";
    EXPECT_TRUE(press("00000002-0000-4000-8000-000000000000").empty());
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
