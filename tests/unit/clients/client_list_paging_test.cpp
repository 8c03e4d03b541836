// The client list draws a page of rows at a time: the window rule, and the
// list region as the actions leave it (next page, filter changes, selection),
// on a workspace filled in memory (no database).
#include "unit/clients/client_rows.hpp"
#include "workspace/actions.hpp"
#include "clients/client_list.hpp"
#include "clients/clients_feature.hpp"
#include "workspace/shell.hpp"
#include "workspace/shell_actions.hpp"
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <regex>

using namespace sl::workspace;
using sl::store::CalendarDate;
using sl::testing::clientRow;

TEST(ClientListWindow, PagesOfRowsAndTheMarker) {
    constexpr std::size_t P = kClientListPage;
    static_assert(3 * P < 150 && 4 * P >= 150);
    struct Case {
        std::size_t matching, requested, shown;
        bool more;
    } cases[] = {
        {0, 0, 0, false},                 // nothing to draw
        {P - 1, 0, P - 1, false},         // fewer rows than a page: no marker
        {P, 0, P, false},                 // exactly a page: nothing below it
        {P + 1, 0, P, true},              // one row more: the marker asks for it
        {150, 0, P, true},                //
        {150, 2 * P, 2 * P, true},        // second page drawn
        {150, 4 * P, 150, false},         // the last page is short
        {150, 5, P, true},                // less than a page still draws one
        {P / 2, 3 * P, P / 2, false},     // a narrower filter after scrolling
    };
    for (const auto& c : cases) {
        const ListWindow w = listWindow(c.matching, c.requested);
        EXPECT_EQ(w.shown, c.shown) << c.matching << " matching, " << c.requested << " requested";
        EXPECT_EQ(w.more, c.more) << c.matching << " matching, " << c.requested << " requested";
    }
    // The marker after a page asks for two; the same marker again (two
    // intersection events, a retried request) asks for no more than that.
    EXPECT_EQ(nextListRequest(P, 0), 2 * P);
    EXPECT_EQ(nextListRequest(P, 2 * P), 2 * P);
    EXPECT_EQ(nextListRequest(2 * P, 2 * P), 3 * P);
}

namespace {

class ListScreen : public ::testing::Test {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    struct NoServices : sl::ui::NativeServices {
        std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
            return false;
        }
        std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
        std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
    } services;

    void SetUp() override {
        LanguageSupport langs;
        langs.languages = {{"en", "English"}};
        langs.load = [](const std::string& code) {
            return sl::ui::Texts(code, std::make_shared<sl::ui::TextTable>());
        };
        registerShell(shell, langs, {});
        registerClients(shell, {});
        // 150 clients "Client 001" … "Client 150"; every third carries "vip".
        ws.edit([](WorkspaceState& s) {
            s.db = DbPhase::Ready;
            auto& clients = s.slice<WorkspaceData>().clients;
            for (int i = 1; i <= 150; ++i)
                clients.push_back(clientRow({{"id", fmt::format("{:08x}-0000-4000-8000-000000000000", i)},
                                             {"name", fmt::format("Client {:03}", i)},
                                             {"birth_place", "Lyon, France"},
                                             {"birth_date", CalendarDate{1980, 1, 1 + i % 28}},
                                             {"tags", i % 3 == 0 ? "vip" : ""},
                                             {"status", i % 5 == 0 ? "passive" : "active"}}));
        });
    }

    std::set<Region> act(const char* area, const char* name, std::multimap<std::string, std::string> fields = {}) {
        const ActionHandler* handler = actions.find(area, name);
        EXPECT_NE(handler, nullptr) << area << "/" << name;
        Form form(fields);
        sl::ui::PageEvents events;
        ActionContext cx(ws, services, events, form);
        (*handler)(cx);
        return cx.regions();
    }

    std::string list() {
        return ws.read([&](const WorkspaceState& s) {
            sl::ui::Html h;
            screen.renderRegion(h, Region::ClientList, s);
            return h.take();
        });
    }
    static std::vector<std::string> rowNames(const std::string& html) {
        std::vector<std::string> out;
        static const std::regex name(R"re(<span class="client-name">([^<]*)</span>)re");
        for (std::sregex_iterator it(html.begin(), html.end(), name), end; it != end; ++it) out.push_back((*it)[1]);
        return out;
    }
    // The shown count the marker carries, or "" without a marker.
    static std::string marker(const std::string& html) {
        static const std::regex more(R"re(id="client-list-more-(\d+)")re");
        std::smatch m;
        return std::regex_search(html, m, more) ? m[1].str() : std::string();
    }
};

}  // namespace

TEST_F(ListScreen, TheMarkerLoadsTheNextPageAndARepeatAddsNothing) {
    // 150 clients: three full pages and a short last one.
    static_assert(3 * kClientListPage < 150 && 4 * kClientListPage >= 150);
    const auto text = [](std::size_t n) { return std::to_string(n); };
    const auto name = [](std::size_t n) { return fmt::format("Client {:03}", n); };
    constexpr std::size_t P = kClientListPage;
    std::string html = list();
    auto names = rowNames(html);
    ASSERT_EQ(names.size(), P);
    EXPECT_EQ(names.front(), "Client 001");
    EXPECT_EQ(names.back(), name(P));
    EXPECT_EQ(marker(html), text(P));
    EXPECT_NE(html.find(R"(hx-trigger="intersect once")"), std::string::npos);

    EXPECT_EQ(act("list", "more", {{"shown", text(P)}}), std::set<Region>{Region::ClientList});
    html = list();
    names = rowNames(html);
    ASSERT_EQ(names.size(), 2 * P);
    EXPECT_EQ(names.back(), name(2 * P));
    EXPECT_EQ(marker(html), text(2 * P));

    act("list", "more", {{"shown", text(P)}});  // the old marker once more
    EXPECT_EQ(rowNames(list()).size(), 2 * P);

    act("list", "more", {{"shown", text(2 * P)}});
    act("list", "more", {{"shown", text(3 * P)}});
    html = list();
    EXPECT_EQ(rowNames(html).size(), 150u);
    EXPECT_EQ(marker(html), "") << "no marker below the last row";

    for (const char* bad : {"", "x", "12x", "-1"})
        EXPECT_THROW(act("list", "more", {{"shown", bad}}), BadRequest) << bad;
}

TEST_F(ListScreen, SearchStatusAndTagStartAgainAtTheFirstPage) {
    struct Change {
        const char* area;
        const char* action;
        const char* field;
        const char* value;
        std::size_t rows;     // rows drawn afterwards
        std::string marker;   // "" = no marker
    } changes[] = {
        // Each change keeps the ones before it.
        {"list", "search", "search", "client", kClientListPage, std::to_string(kClientListPage)},  // all 150 match
        {"list", "status", "status", "active", kClientListPage, std::to_string(kClientListPage)},  // 120 active
        {"list", "tag", "tag", "vip", 40, ""},                         // active and every third
        {"list", "search", "search", "client 1", 13, ""},               // of those, Client 100 … 150
    };
    for (const auto& c : changes) {
        act("list", "more", {{"shown", std::to_string(kClientListPage)}});
        act("list", "more", {{"shown", std::to_string(2 * kClientListPage)}});
        ASSERT_GT(ws.read([](const WorkspaceState& s) { return s.listRequested; }), kClientListPage);
        act(c.area, c.action, {{c.field, c.value}});
        EXPECT_EQ(ws.read([](const WorkspaceState& s) { return s.listRequested; }), 0u) << c.action;
        const std::string html = list();
        EXPECT_EQ(rowNames(html).size(), c.rows) << c.action << " " << c.value;
        EXPECT_EQ(marker(html), c.marker) << c.action << " " << c.value;
    }
    // The status counts stay over all clients, whatever the filters.
    const std::string controls = ws.read([&](const WorkspaceState& s) {
        sl::ui::Html h;
        screen.renderRegion(h, Region::ListControls, s);
        return h.take();
    });
    EXPECT_NE(controls.find(R"(id="list-controls")"), std::string::npos);
    EXPECT_NE(controls.find(R"(id="tag-filter")"), std::string::npos);
}

// The filter's tags are kept between pages and follow the client records
// when a reload builds them again.
TEST_F(ListScreen, TagFilterFollowsTheClientRecords) {
    auto controls = [&] {
        return ws.read([&](const WorkspaceState& s) {
            sl::ui::Html h;
            screen.renderRegion(h, Region::ListControls, s);
            return h.take();
        });
    };
    EXPECT_NE(controls().find(R"(<option value="vip")"), std::string::npos);
    EXPECT_EQ(controls().find(R"(<option value="gold")"), std::string::npos);
    ws.edit([](WorkspaceState& s) {
        auto& clients = s.slice<WorkspaceData>().clients;
        clients.front().set("tags", sl::store::Value(std::string("gold")));
        rebuildClientDirectory(s);
    });
    EXPECT_NE(controls().find(R"(<option value="gold")"), std::string::npos);
    ws.edit([](WorkspaceState& s) {
        for (auto& c : s.slice<WorkspaceData>().clients) c.set("tags", sl::store::Value(std::string()));
        rebuildClientDirectory(s);
    });
    EXPECT_EQ(controls().find(R"(id="tag-filter")"), std::string::npos);
}

TEST_F(ListScreen, TheSelectedRowIsOutlinedOnWhicheverPageItIs) {
    // Client 100 lies below the first two pages: outlined once the list gets there.
    static_assert(2 * kClientListPage < 100 && 3 * kClientListPage >= 100);
    const std::string id = fmt::format("{:08x}-0000-4000-8000-000000000000", 100);
    ws.edit([&](WorkspaceState& s) { s.slice<SelectedClient>().client = *findClient(s, id); });
    const std::string row = R"(class="client-item is-selected" id="client-)" + id + "\"";
    EXPECT_EQ(list().find(row), std::string::npos);
    act("list", "more", {{"shown", std::to_string(kClientListPage)}});
    EXPECT_EQ(list().find(row), std::string::npos);
    act("list", "more", {{"shown", std::to_string(2 * kClientListPage)}});
    const std::string html = list();
    EXPECT_NE(html.find(row), std::string::npos);
    EXPECT_EQ(html.find("is-selected"), html.rfind("is-selected")) << "one outlined row";
}

TEST_F(ListScreen, OpeningACardAndReturningAnswerTheCardAndTheListOnly) {
    // Without a database the card opens with no sessions; what matters here is
    // which regions the answer carries.
    const std::string id = fmt::format("{:08x}-0000-4000-8000-000000000000", 7);
    EXPECT_EQ(act("client", "open", {{"id", id}}), (std::set<Region>{Region::ClientList, Region::Main}));
    EXPECT_EQ(act("client", "back"), (std::set<Region>{Region::ClientList, Region::Main}));
    EXPECT_EQ(act("list", "search", {{"search", "x"}}), std::set<Region>{Region::ClientList});
    EXPECT_EQ(act("list", "status", {{"status", "passive"}}),
              (std::set<Region>{Region::ListControls, Region::ClientList}));
}
