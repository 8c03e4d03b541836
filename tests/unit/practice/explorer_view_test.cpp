/*
 * Renders the Explorer dialog to a string and checks the markup by searching it and counting
 * pieces of it. A test fills a View's records and calls render(), which computes statistics,
 * builds the index, asks it for the rows of one tab and hands the finished model to the renderer.
 */
#include "practice/practice_views.hpp"

#include "i18n/texts.hpp"
#include "unit/practice/practice_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sl;
using namespace sl::practice;
using namespace sl::practice::testing;

namespace {

// Owns the index because the view model holds just a raw pointer to it, which must stay valid
// until the dialog is rendered.
struct View {
    std::vector<ClientRecord> clients;
    std::vector<billing::Session> sessions;
    std::unordered_map<std::string, ClientStats> stats;
    std::unique_ptr<ExplorerIndex> index;

    std::string render(ExplorerTab tab, ExplorerSort sort) {
        stats = computeClientStats(sessions, {}, "en_US");
        index = std::make_unique<ExplorerIndex>(clients, stats, sessions, "Active", "Passive");
        ExplorerViewModel m;
        m.tab = tab;
        m.sort = sort;
        m.clients = clients;
        m.sessions = sessions;
        m.index = index.get();
        m.clientCount = clients.size();
        m.sessionCount = sessions.size();
        i18n::Collator coll("en");
        // The empty needle keeps all records, so the rows differ from the input in order alone.
        m.rows = tab == ExplorerTab::Sessions ? index->sessionRows("", sort, coll) : index->clientRows("", sort, coll);
        // Limits the drawing to the first page, however many rows the index returned.
        m.shown = kExplorerPage;
        m.clientExists = [](std::string_view) { return true; };
        ui::Html h;
        renderExplorerDialog(h, m, i18n::textsFor("en"));
        return h.take();
    }
};

// Moves on by one character after a hit, so overlapping occurrences would count separately.
std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

}  // namespace

TEST(ExplorerView, ClientsTableThirteenColumnsTwoDecimalsDashes) {
    View v;
    ClientRecord a;
    a.id = "a";
    a.name = "Ana <b>";
    a.status = "passive";
    a.birth_date = day(1988, 3, 21);
    a.birth_time = "14:30:00";
    // More decimals than the table shows: -33.86881 must come out rounded as -33.87, not cut to
    // -33.86.
    a.latitude = -33.86881;
    a.longitude = 151.20929;
    v.clients = {a};
    auto html = v.render(ExplorerTab::Clients, {"name", true});
    EXPECT_EQ(count(html, "<th scope=\"col\""), 13u);
    EXPECT_NE(html.find("-33.87, 151.21"), std::string::npos);
    EXPECT_NE(html.find("Mar 21, 1988"), std::string::npos);
    EXPECT_NE(html.find(">14:30<"), std::string::npos);
    EXPECT_NE(html.find("Ana &lt;b&gt;"), std::string::npos);  // escaped
    EXPECT_NE(html.find("pill pill-passive"), std::string::npos);
    EXPECT_GE(count(html, ">—<"), 6u);  // place, zone, mail, phone, referral, value, last session
    EXPECT_NE(html.find("aria-sort=\"ascending\""), std::string::npos);
    EXPECT_NE(html.find(" ▲"), std::string::npos);
    EXPECT_NE(html.find("Clients<span class=\"explorer-count\">1</span>"), std::string::npos);
}

TEST(ExplorerView, SessionsTabWithTheOtherTabsKeyHasNoMarker) {
    View v;
    auto s = session("Ana", day(2026, 3, 1), 0, "€");
    // An empty currency is displayed as dollars, checked by ">$120<" below.
    auto paid = session("Bo", day(2026, 2, 1), 120, "");
    v.sessions = {s, paid};
    // "sessions" is a column of the clients table. The rows fall back to date order, and no header
    // may carry an arrow, as none of them is the stored key.
    auto html = v.render(ExplorerTab::Sessions, {"sessions", false});
    EXPECT_EQ(count(html, "<th scope=\"col\""), 6u);
    EXPECT_EQ(html.find(" ▲"), std::string::npos);
    EXPECT_EQ(html.find(" ▼"), std::string::npos);
    EXPECT_NE(html.find(">$120<"), std::string::npos);
    // Newest first (date, descending as stored): Ana's row, fee 0 shows "—".
    EXPECT_LT(html.find(">Ana<"), html.find(">Bo<"));
}

TEST(ExplorerView, LongTablesDrawAPageAndAMarkerForMore) {
    View v;
    for (int i = 0; i < 400; ++i) v.sessions.push_back(session("c" + std::to_string(i), day(2026, 1, 1), 10));
    auto html = v.render(ExplorerTab::Sessions, {"date", false});
    // Matches bare row tags, so a row given attributes would drop out of this count.
    EXPECT_EQ(count(html, "<tr>"), kExplorerPage + 1);  // rows plus the header row
    // The marker's id carries the number of rows drawn so far, here one page of 150.
    EXPECT_NE(html.find("id=\"explorer-more-150\""), std::string::npos);
}
