// The dashboard drawn for a chosen day: the shell's clock fixed by the test
// decides which birthdays are upcoming, and the card's slots are drawn from
// the screen (a feature's section appears in the card's column).
#include "unit/clients/client_rows.hpp"
#include "clients/clients_feature.hpp"
#include "workspace/shell.hpp"
#include "workspace/shell_actions.hpp"
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>

using namespace sl::workspace;
using sl::store::CalendarDate;
using sl::testing::clientRow;

namespace {

class Dashboard : public ::testing::Test {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};

    void SetUp() override {
        LanguageSupport langs;
        langs.languages = {{"en", "English"}};
        langs.load = [](const std::string& code) { return sl::ui::Texts(code, std::make_shared<sl::ui::TextTable>()); };
        registerShell(shell, langs, {});
        registerClients(shell, {});
        ws.edit([](WorkspaceState& s) {
            s.db = DbPhase::Ready;
            auto& clients = s.slice<WorkspaceData>().clients;
            clients.push_back(clientRow({{"id", "a"}, {"name", "March Born"}, {"birth_date", CalendarDate{1990, 3, 20}}}));
            clients.push_back(clientRow({{"id", "b"}, {"name", "August Born"}, {"birth_date", CalendarDate{1985, 8, 2}}}));
        });
    }

    std::string region(Region r) {
        return ws.read([&](const WorkspaceState& s) {
            sl::ui::Html h;
            screen.renderRegion(h, r, s);
            return h.take();
        });
    }
    void fixDate(int y, int m, int d) {
        ws.edit([&](WorkspaceState& s) { s.clock.fix(CalendarDate{y, m, d}.utcMillis() + 3'600'000); });
    }
};

}  // namespace

TEST_F(Dashboard, BirthdaysFollowTheFixedDate) {
    fixDate(2026, 3, 1);
    std::string main = region(Region::Main);
    EXPECT_NE(main.find("March Born"), std::string::npos);
    EXPECT_EQ(main.find("August Born"), std::string::npos);

    fixDate(2026, 7, 20);
    main = region(Region::Main);
    EXPECT_EQ(main.find("March Born"), std::string::npos);
    EXPECT_NE(main.find("August Born"), std::string::npos);
}

TEST_F(Dashboard, TheCardDrawsTheScreensCardSlots) {
    screen.addSlot(Slot::CardPackages, 10,
                   [](sl::ui::Html& h, const WorkspaceState&, const sl::ui::Texts&) { h.leaf("p", {{"id", "pk"}}, "packages"); });
    screen.addSlot(Slot::CardSessions, 10,
                   [](sl::ui::Html& h, const WorkspaceState&, const sl::ui::Texts&) { h.leaf("p", {{"id", "ss"}}, "sessions"); });
    screen.addSlot(Slot::CardSessionForm, 10,
                   [](sl::ui::Html& h, const WorkspaceState&, const sl::ui::Texts&) { h.leaf("p", {{"id", "sf"}}, "form"); });
    ws.edit([](WorkspaceState& s) { s.slice<SelectedClient>().client = *findClient(s, "a"); });
    const std::string main = region(Region::Main);
    const auto pk = main.find("id=\"pk\""), ss = main.find("id=\"ss\""), sf = main.find("id=\"sf\"");
    ASSERT_NE(pk, std::string::npos);
    ASSERT_NE(ss, std::string::npos);
    ASSERT_NE(sf, std::string::npos);
    EXPECT_LT(pk, ss);  // left column: packages above the sessions
    EXPECT_LT(ss, sf);  // right column after the left
    // With a registered session view the card's own empty state stays away.
    EXPECT_EQ(main.find("empty-sessions"), std::string::npos);
}
