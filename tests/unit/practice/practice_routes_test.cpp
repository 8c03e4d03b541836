/*
 * Runs the practice actions through the action registry, without a browser. Feature registers the
 * routes and fills the workspace with one session and one client. A test then alternates act(),
 * which runs a handler and changes the state, with dialogs(), which renders that state to HTML.
 * Results are read from the markup, from the recorded download, or from PracticeState.
 */
#include "practice/practice_feature.hpp"
#include "practice/practice_views.hpp"

#include "i18n/texts.hpp"
#include "unit/practice/practice_fixtures.hpp"
#include "ui/native_services.hpp"
#include "ui/page_events.hpp"
#include "workspace/shell.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

using namespace sl;

namespace {

// Keeps the last saved text and its name in memory instead of writing a file, so that a download
// can be inspected.
struct NoServices : ui::NativeServices {
    std::string savedName, savedText;
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string& c, const std::string& n) override {
        savedText = c;
        savedName = n;
        return true;
    }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

struct Feature {
    workspace::Workspace ws;
    workspace::Screen screen;
    workspace::ActionRegistry actions;
    // Constructed from the three members above, so it has to be declared after them.
    workspace::Shell shell{ws, screen, actions};
    NoServices services;

    Feature() {
        practice::registerPractice(shell);
        ws.edit([](workspace::WorkspaceState& s) {
            // The checks compare English wording, such as the CSV header, so the language is fixed
            // here.
            s.texts = i18n::textsFor("en");
            s.db = workspace::DbPhase::Ready;
            auto cols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{
                "id", "client_id", "client_name", "session_date", "topic", "notes", "fee", "currency"});
            auto& data = s.slice<workspace::WorkspaceData>();
            // The topic looks like a spreadsheet formula, and the notes hold a comma and quotes:
            // the two cases a CSV export must treat specially.
            data.sessions = {store::Row(cols, {store::Value("s1"), store::Value("c1"), store::Value("Ana"),
                                               store::Value(store::CalendarDate{2026, 3, 1}), store::Value("=1+1"),
                                               store::Value("a, \"b\""), store::Value(120), store::Value("€")})};
            auto ccols = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"id", "name", "status"});
            data.clients = {store::Row(ccols, {store::Value("c1"), store::Value("Ana"), store::Value("active")})};
        });
    }
    // Runs one handler as a posted form would, with a fresh form and event list per call.
    // ASSERT_NE leaves this helper alone when the route is missing; the calling test is marked
    // failed but goes on.
    void act(const char* area, const char* action, std::multimap<std::string, std::string> fields = {}) {
        const auto* h = actions.find(area, action);
        ASSERT_NE(h, nullptr) << area << "/" << action;
        workspace::Form form(fields);
        ui::PageEvents events;
        workspace::ActionContext cx(ws, services, events, form);
        (*h)(cx);
    }
    std::string dialogs() {
        return ws.read([&](const workspace::WorkspaceState& s) {
            ui::Html h;
            screen.renderRegion(h, workspace::Region::Dialogs, s);
            return h.take();
        });
    }
};

}  // namespace

// Every control of the two dialogs posts to a route that exists.
TEST(PracticeRoutes, EveryControlHasARoute) {
    Feature f;
    f.act("revenue", "open");
    f.act("explorer", "open", {{"tab", "clients"}});
    std::string html = f.dialogs();
    // The tabs are rendered separately because each draws its own table and controls.
    f.act("explorer", "tab", {{"tab", "sessions"}});
    html += f.dialogs();
    std::set<std::string> urls;
    // Captures the path of a post or copy control. The set then reduces repeated controls to one
    // check each.
    std::regex post(R"((?:hx-post|data-copy-action)="(/act/[^"]+)\")");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), post); it != std::sregex_iterator(); ++it)
        urls.insert((*it)[1]);
    // Without this floor, a pattern that no longer matched the markup would leave the loop below
    // empty and the test would pass.
    EXPECT_GE(urls.size(), 8u);
    // Routes of the shell itself. The fixture registers the practice ones, so these are not looked
    // up.
    const std::set<std::string> shell = {"/act/shell/close-dialog", "/act/shell/toggle-enlarge"};
    for (const auto& url : urls) {
        if (shell.contains(url)) continue;
        std::smatch m;
        const std::regex route(R"(/act/([a-z0-9-]+)/([a-z0-9-]+))");
        // The whole URL must match, so a control with a query string or a third path part fails
        // here.
        ASSERT_TRUE(std::regex_match(url, m, route)) << url;
        EXPECT_NE(f.actions.find(m[1].str(), m[2].str()), nullptr) << url;
    }
}

TEST(PracticeRoutes, DownloadSavesBomAndNameCopyCarriesTheTextOnce) {
    Feature f;
    f.act("explorer", "open", {{"tab", "sessions"}});
    f.act("explorer", "download");
    // The literal is split after the byte-order mark because a hex escape takes in the hex digits
    // that follow it, and the D of "Date" is one.
    ASSERT_TRUE(f.services.savedText.starts_with("\xEF\xBB\xBF" "Date,Client,Topic,Fee,Next Focus,Notes\n"));
    // The formula gets a leading apostrophe so that a spreadsheet reads it as text. The next focus
    // is empty, as the row has no such column, and the quotes in the notes are doubled inside a
    // quoted field.
    EXPECT_NE(f.services.savedText.find("2026-03-01,Ana,'=1+1,€120,,\"a, \"\"b\"\"\""), std::string::npos)
        << f.services.savedText;
    EXPECT_TRUE(f.services.savedName.starts_with("starledger_sessions_"));
    f.act("explorer", "csv-text");
    auto html = f.dialogs();
    EXPECT_NE(html.find("id=\"explorer-csv-text\""), std::string::npos);
    EXPECT_EQ(html.find("\xEF\xBB\xBF"), std::string::npos);  // no byte-order mark on the clipboard
    f.act("explorer", "search", {{"search", "ana"}});
    // After the next action the CSV text is gone from the markup, so a later redraw does not carry
    // it again.
    EXPECT_EQ(f.dialogs().find("id=\"explorer-csv-text\""), std::string::npos);
}

TEST(PracticeRoutes, TabInsideResetsFromDashboardKeeps) {
    Feature f;
    f.act("explorer", "open", {{"tab", "clients"}});
    f.act("explorer", "sort", {{"key", "sessions"}});
    // The first press chose the column ascending; this second one on the same key turns it round.
    f.act("explorer", "sort", {{"key", "sessions"}});  // descending
    f.act("explorer", "search", {{"search", "an"}});
    // Returns a copy of the slice, so kept and reset below stay as they were when taken.
    auto state = [&] {
        return f.ws.read([](const workspace::WorkspaceState& s) { return s.slice<practice::PracticeState>(); });
    };
    // Closed as the shell's close-dialog closes it, then reopened from the dashboard.
    f.ws.edit([&](workspace::WorkspaceState& s) { f.screen.dialog("explorer")->close(s); });
    f.act("explorer", "open", {{"tab", "sessions"}});
    auto kept = state();
    EXPECT_EQ(kept.search, "an");
    // Reopening keeps even a key that the sessions tab does not have; the sorting copes with it by
    // falling back to the date.
    EXPECT_EQ(kept.sort.key, "sessions");
    EXPECT_FALSE(kept.sort.ascending);
    // The sessions tab is already showing, yet pressing it still clears the search and restores
    // the default sort.
    f.act("explorer", "tab", {{"tab", "sessions"}});
    auto reset = state();
    EXPECT_EQ(reset.search, "");
    EXPECT_EQ(reset.sort.key, "date");
    EXPECT_FALSE(reset.sort.ascending);
}

TEST(PracticeRoutes, CopyFailureGoesToTheLogOnOneLine) {
    Feature f;
    testing::internal::CaptureStderr();
    // The error text comes from the page. Its line break must become a space, or one report could
    // pass for two log entries.
    f.act("explorer", "copy-failed", {{"error", "NotAllowedError\nforged line"}});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("CSV copy failed: NotAllowedError forged line"), std::string::npos) << err;
}

TEST(PracticeRoutes, MoreRowsOncePerMarker) {
    Feature f;
    f.ws.edit([](workspace::WorkspaceState& s) {
        auto& data = s.slice<workspace::WorkspaceData>();
        // A copy and not a reference, because push_back may move the vector's contents and leave a
        // reference dangling.
        const store::Row first = data.sessions.front();
        for (int i = 0; i < 400; ++i) data.sessions.push_back(first);
        // Drops a snapshot taken before the rows grew, so that the dialog opens on all 401
        // sessions.
        s.slice<practice::PracticeState>().snapshot.reset();
    });
    f.act("explorer", "open", {{"tab", "sessions"}});
    auto rows = [&] {
        const auto html = f.dialogs();
        std::size_t n = 0;
        for (auto p = html.find("<tr>"); p != std::string::npos; p = html.find("<tr>", p + 1)) ++n;
        return n - 1;  // the header row
    };
    EXPECT_EQ(rows(), practice::kExplorerPage);
    // The form tells how many rows were drawn when the marker was made. It matches the present
    // 150, so another page is added.
    f.act("explorer", "more", {{"shown", "150"}});
    EXPECT_EQ(rows(), 300u);
    // The table now shows 300 rows, so a marker that still says 150 is out of date and is ignored.
    // This can happen when one marker posts twice.
    f.act("explorer", "more", {{"shown", "150"}});  // the same marker again adds nothing
    EXPECT_EQ(rows(), 300u);
    f.act("explorer", "more", {{"shown", "300"}});
    // The third page is short: 101 rows remain of 401, and with them drawn no marker is left.
    EXPECT_EQ(rows(), 401u);
    EXPECT_EQ(f.dialogs().find("explorer-more-"), std::string::npos);
}
