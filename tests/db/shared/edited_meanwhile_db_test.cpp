// An edit that meets another program's change: the client form carries the
// row's version from the moment it opened, so a save over a newer row is
// refused with both sets of values on screen and nothing overwritten; a
// session or package for a client deleted meanwhile is refused with a
// message and the typed text stays in its form.
#include "billing/billing_feature.hpp"
#include "billing/journal.hpp"
#include "clients/clients_feature.hpp"
#include "db/support/pg_fixture.hpp"
#include "i18n/texts.hpp"
#include "ui/html.hpp"
#include "workspace/actions.hpp"
#include "workspace/shell.hpp"
#include "workspace/workspace_data.hpp"

using namespace sl::workspace;
using sl::store::CalendarDate;

namespace {

const std::vector<std::string> kSaved = {"Client card saved: Ada."};

struct NoServices : sl::ui::NativeServices {
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string&, const std::string&) override { return false; }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

class EditedMeanwhile : public sl::testing::DbTest {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    NoServices services;
    std::string client;

    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(db);
        ws.setDatabase([this] { return db.get(); });
        ws.edit([](WorkspaceState& s) { s.texts = sl::i18n::textsFor("en"); });
        ClientsWiring wiring;
        wiring.lookup = [](std::string_view) { return std::optional<sl::store::ResolvedPlace>{}; };
        registerClients(shell, wiring);
        sl::billing::registerBilling(shell, {[this] { return db.get(); }});
        auto r = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place, phone) "
                           "VALUES ('Ada', $1, '12:00', 'Lyon, France', '+33 100') RETURNING id",
                           {CalendarDate{1980, 4, 2}});
        ASSERT_TRUE(r) << r.error().message;
        client = r->front().text("id");
        ws.databaseOpened(true, {});
        act("client", "open", {{"id", client}});
    }
    // The alerts the action raised.
    std::vector<std::string> act(const char* area, const char* name, std::multimap<std::string, std::string> fields = {}) {
        Form form(fields);
        sl::ui::PageEvents events;
        ActionContext cx(ws, services, events, form);
        (*actions.find(area, name))(cx);
        std::vector<std::string> alerts;
        for (const auto& e : events.list()) alerts.push_back(e.value);
        return alerts;
    }
    std::string dialogs() {
        return ws.read([&](const WorkspaceState& s) {
            sl::ui::Html h;
            screen.renderRegion(h, Region::Dialogs, s);
            return h.take();
        });
    }
    std::string stored(const char* column) {
        auto r = db->query(std::string("SELECT ") + column + " AS v FROM clients WHERE id = $1", {client});
        return r && !r->empty() ? r->front().text("v") : std::string("<gone>");
    }
};

}  // namespace

TEST_F(EditedMeanwhile, ASaveOverAnotherProgramsChangeIsRefusedAndShowsBoth) {
    act("client-form", "edit", {{"id", client}});
    // Meanwhile another program changes the phone.
    ASSERT_TRUE(db->query("UPDATE clients SET phone = '+33 999' WHERE id = $1", {client}));

    auto alerts = act("client-form", "save", {{"form", "edit"}, {"phone", "+33 555"}, {"email", "ada@example.org"}});
    ASSERT_EQ(alerts, std::vector<std::string>{"This client was changed elsewhere while you edited"});
    EXPECT_EQ(stored("phone"), "+33 999") << "the other program's phone is kept";
    EXPECT_EQ(stored("coalesce(email, '')"), "") << "nothing of this form was written";
    const std::string html = dialogs();
    EXPECT_NE(html.find("client-edit-conflict"), std::string::npos);
    EXPECT_NE(html.find("+33 999"), std::string::npos) << "the newer value is shown";
    EXPECT_NE(html.find("+33 555"), std::string::npos) << "the typed value stays";

    // Seen both: a second save keeps the typed values.
    EXPECT_EQ(act("client-form", "save", {{"form", "edit"}}), kSaved);
    EXPECT_EQ(stored("phone"), "+33 555");
    EXPECT_EQ(stored("email"), "ada@example.org");
}

TEST_F(EditedMeanwhile, ASaveWithoutAnotherChangeGoesThrough) {
    act("client-form", "edit", {{"id", client}});
    EXPECT_EQ(act("client-form", "save", {{"form", "edit"}, {"phone", "+33 200"}}), kSaved);
    EXPECT_EQ(stored("phone"), "+33 200");
    // The next edit starts from the new version: no conflict with itself.
    act("client-form", "edit", {{"id", client}});
    EXPECT_EQ(act("client-form", "save", {{"form", "edit"}, {"phone", "+33 300"}}), kSaved);
    EXPECT_EQ(stored("phone"), "+33 300");
}

TEST_F(EditedMeanwhile, AClientDeletedMeanwhileRefusesEveryFormAndKeepsTheTypedText) {
    act("client-form", "edit", {{"id", client}});
    // Another program deletes the client while the forms are open.
    ASSERT_TRUE(db->query("DELETE FROM clients WHERE id = $1", {client}));

    struct Case {
        const char* area;
        const char* action;
        std::multimap<std::string, std::string> fields;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"journal", "add",
         {{"date", "2026-03-01"}, {"topic", "Solar return"}, {"notes", "Typed while it went"}, {"fee", "120"},
          {"currency", "$"}},
         "This client was deleted elsewhere, so the session was not saved. What you typed is still in the form."},
        {"packages", "sell",
         {{"name", "3-Session Pack"}, {"sessions", "3"}, {"purchased", "2026-03-01"}, {"price", "300"},
          {"currency", "$"}},
         "This client was deleted elsewhere, so the package was not saved. What you typed is still in the form."},
        {"client-form", "save", {{"form", "edit"}, {"phone", "+33 777"}},
         "This client was deleted elsewhere while you edited, so nothing was saved. What you typed is still in the "
         "form."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.area) + "/" + c.action);
        EXPECT_EQ(act(c.area, c.action, c.fields), std::vector<std::string>{c.message});
    }
    auto n = db->query("SELECT (SELECT count(*) FROM sessions) + (SELECT count(*) FROM packages) AS n");
    EXPECT_EQ(n->front().integer("n"), 0);
    ws.read([](const WorkspaceState& s) {
        EXPECT_EQ(s.slice<sl::billing::JournalState>().form.notes, "Typed while it went");
        EXPECT_EQ(s.slice<ClientDialogs>().edit.values.phone, "+33 777");
    });
}

// Who did what: the timeline names who logged each session once more than
// one database role has logged this client's sessions.
TEST_F(EditedMeanwhile, TheTimelineNamesWhoLoggedOnceTwoRolesHave) {
    auto main = [&] {
        return ws.read([&](const WorkspaceState& s) {
            sl::ui::Html h;
            screen.renderRegion(h, Region::Main, s);
            return h.take();
        });
    };
    auto log = [&](const char* role, const char* date) {
        ASSERT_TRUE(db->query("INSERT INTO sessions (client_id, session_date, topic, created_by) VALUES ($1, $2, 'T', $3)",
                              {client, std::string(date), std::string(role)}));
        ws.edit([&](WorkspaceState& s) { ws.changeCycle(s); });
    };
    log("ayse", "2026-01-10");
    EXPECT_EQ(main().find("logged by"), std::string::npos) << "one role: nothing to tell apart";
    log("mehmet", "2026-02-10");
    const std::string html = main();
    EXPECT_NE(html.find("logged by ayse"), std::string::npos);
    EXPECT_NE(html.find("logged by mehmet"), std::string::npos);
}
