// The dashboard drawn for a chosen day: the shell's clock fixed by the test
// decides which birthdays are upcoming, and the card's slots are drawn from
// the screen (a feature's section appears in the card's column).
#include "unit/clients/client_rows.hpp"
#include "clients/clients_feature.hpp"
#include "workspace/actions.hpp"
#include "workspace/shell.hpp"
#include "workspace/shell_actions.hpp"
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>

#include <set>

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
        langs.load = [](const std::string& code) {
            return sl::ui::Texts(code, std::make_shared<sl::ui::TextTable>(
                                           sl::ui::TextTable{{"birthdaysShowMore", "Show {n} more"}}));
        };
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

struct NoServices : sl::ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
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

TEST_F(Dashboard, BirthdaysBeyondTheFirstEntriesComeOnRequestAndNoneIsLost) {
    // 23 clients born on successive days from 2 March, and March Born (20
    // March; August Born is outside the window): 24 upcoming birthdays.
    ws.edit([](WorkspaceState& s) {
        auto& clients = s.slice<WorkspaceData>().clients;
        for (int i = 0; i < 23; ++i)
            clients.push_back(clientRow({{"id", "c" + std::to_string(i)},
                                         {"name", "Born " + std::to_string(i)},
                                         {"birth_date", CalendarDate{1980, 3, 2 + i}}}));
    });
    auto entries = [](const std::string& html) {
        std::size_t n = 0;
        for (auto at = html.find("class=\"birthday-item\""); at != std::string::npos;
             at = html.find("class=\"birthday-item\"", at + 1))
            ++n;
        return n;
    };
    // With as many birthdays as the first entries, nothing is held back.
    fixDate(2026, 3, 16);  // 16 … 24 March (9) and March Born: 10
    std::string main = region(Region::Main);
    EXPECT_EQ(entries(main), kBirthdayPage);
    EXPECT_EQ(main.find("/act/birthdays/more"), std::string::npos);

    fixDate(2026, 3, 15);  // one more than the first entries
    main = region(Region::Main);
    EXPECT_EQ(entries(main), kBirthdayPage);
    EXPECT_NE(main.find("/act/birthdays/more"), std::string::npos);
    EXPECT_NE(main.find("Show 1 more"), std::string::npos);

    fixDate(2026, 3, 1);
    main = region(Region::Main);
    EXPECT_EQ(entries(main), kBirthdayPage);
    EXPECT_NE(main.find(">24</span>"), std::string::npos);  // the count is the whole list
    EXPECT_NE(main.find("Show 14 more"), std::string::npos);
    EXPECT_EQ(main.find("March Born"), std::string::npos);  // 20 March: the 19th entry

    const ActionHandler* handler = actions.find("birthdays", "more");
    ASSERT_NE(handler, nullptr);
    Form form;
    sl::ui::PageEvents events;
    NoServices none;
    ActionContext cx(ws, none, events, form);
    (*handler)(cx);
    EXPECT_EQ(cx.regions(), std::set<Region>{Region::Main});
    main = region(Region::Main);
    EXPECT_EQ(entries(main), 24u);
    EXPECT_EQ(main.find("/act/birthdays/more"), std::string::npos);
    EXPECT_NE(main.find("March Born"), std::string::npos);
    for (int i = 0; i < 23; ++i) EXPECT_NE(main.find(">Born " + std::to_string(i) + "<"), std::string::npos) << i;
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
