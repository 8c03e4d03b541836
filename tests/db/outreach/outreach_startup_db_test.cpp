// The outreach panel around a start of the program, against a real
// PostgreSQL and the workspace wired as main() wires it: the first drawing
// after the opening holds every stored alert while the first scan still runs,
// and a refresh that turns a contacted alert into a booking moves the booked
// counter at once.
#include "db/support/pg_fixture.hpp"

#include "outreach/outreach_feature.hpp"
#include "timing/alert_refresh.hpp"
#include "workspace/workspace_data.hpp"

#include <future>

namespace sl::outreach {
namespace {

using store::CalendarDate;
using workspace::WorkspaceState;

struct NoServices : ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

std::size_t occurrences(const std::string& html, std::string_view what) {
    std::size_t n = 0;
    for (auto at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
}

class OutreachStartup : public ::testing::Test {
protected:
    void SetUp() override {
        url = sl::testing::freshDatabaseUrl();
        ASSERT_FALSE(url.empty());
        registerOutreach(shell);
        ws.setDatabase([this] { return db.get(); });
    }
    void TearDown() override {
        release();
        db.reset();
    }

    // Opens the database as the program does; the first scan waits for
    // release() when `holdScan` is set.
    void start(bool holdScan) {
        db = std::make_unique<store::Database>(url);
        timing::installAlertRefresher(*db);
        if (holdScan)
            db->setAlertRefresher([gate = gate.get_future().share()](store::Database& d) {
                gate.wait();
                return timing::refreshAlerts(d);
            });
        db->setAlertsListener([this] { ws.alertsPublished(); });
        ASSERT_TRUE(db->open());
        ws.databaseOpened(true, {});
    }
    void release() {
        if (!released) gate.set_value();
        released = true;
    }

    std::string panel() {
        return ws.read([](const WorkspaceState& s) {
            ui::Html h;
            renderOutreachPanel(h, s, s.texts);
            return h.take();
        });
    }

    // A passive client: the scan adds no alerts of its own.
    std::string addClient(const std::string& name) {
        auto r = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place, status)"
                           " VALUES ($1, '1990-05-05', '12:00', 'Somewhere', 'passive') RETURNING id",
                           {name});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->front().text("id") : std::string();
    }
    std::string addAlert(const std::string& client, const std::string& name, int inDays) {
        auto r = db->query("INSERT INTO transit_alerts (client_id, transit_name, target_date)"
                           " VALUES ($1, $2, CURRENT_DATE + $3::int) RETURNING id",
                           {client, name, std::to_string(inDays)});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return r ? r->front().text("id") : std::string();
    }
    void act(const char* area, const char* name, std::multimap<std::string, std::string> fields) {
        workspace::Form form(fields);
        ui::PageEvents events;
        workspace::ActionContext cx(ws, services, events, form);
        (*actions.find(area, name))(cx);
    }

    std::string url;
    std::unique_ptr<store::Database> db;
    std::promise<void> gate;
    bool released = false;
    workspace::Workspace ws;
    workspace::Screen screen;
    workspace::ActionRegistry actions;
    workspace::Shell shell{ws, screen, actions};
    NoServices services;
};

TEST_F(OutreachStartup, FirstDrawingAfterTheStartHoldsEveryStoredAlert) {
    // The previous run left twenty alerts, for seven clients.
    db = std::make_unique<store::Database>(url);
    timing::installAlertRefresher(*db);
    ASSERT_TRUE(db->open());
    int stored = 0;
    for (int c = 0; c < 7; ++c) {
        const std::string id = addClient("Client " + std::to_string(c));
        for (int k = 0; k < (c < 6 ? 3 : 2); ++k, ++stored)
            addAlert(id, k == 0 ? "Saturn Return" : "Transit Pluto \u25A1 Natal Sun", 10 + 40 * k + c);
    }
    ASSERT_EQ(stored, 20);
    db->refreshAlerts();
    db->waitForAlertsIdle();
    ASSERT_EQ(db->transitAlerts().size(), 20u);
    db.reset();

    // The next start: the scan is held, the page asks at once.
    start(true);
    EXPECT_EQ(db->transitAlerts().size(), 20u);  // published by the opening, before the scan
    const std::string html = panel();
    EXPECT_EQ(occurrences(html, "class=\"op-group\""), 7u);
    EXPECT_EQ(occurrences(html, "Saturn Return</span>"), 7u) << html;
    EXPECT_EQ(ws.read([](const WorkspaceState& s) { return s.slice<OutreachState>().alerts.size(); }), 20u);
    release();
    db->waitForAlertsIdle();
    EXPECT_EQ(occurrences(panel(), "class=\"op-group\""), 7u);
}

TEST_F(OutreachStartup, BookedCounterFollowsTheRefreshThatBooks) {
    start(false);
    const std::string ada = addClient("Ada");
    const std::string a = addAlert(ada, "Saturn Return", 20);
    addAlert(ada, "Jupiter Return", 50);
    db->refreshAlerts();
    db->waitForAlertsIdle();
    ws.edit([this](WorkspaceState& s) { ws.changeCycle(s); });
    act("outreach", "contacted", {{"id", a}});
    db->waitForAlertsIdle();
    EXPECT_NE(panel().find("\u2713 0/1 booked"), std::string::npos);

    // The client books: the session row is written after the contact; the
    // refresh that follows converts the alert.
    ASSERT_TRUE(db->query("INSERT INTO sessions (client_id, session_date, created_at)"
                          " VALUES ($1, CURRENT_DATE, CURRENT_TIMESTAMP + INTERVAL '1 second')",
                          {ada}));
    db->refreshAlerts();
    db->waitForAlertsIdle();
    const std::string html = panel();
    EXPECT_NE(html.find("\u2713 1/1 booked"), std::string::npos) << html.substr(0, 1500);
}

}  // namespace
}  // namespace sl::outreach
