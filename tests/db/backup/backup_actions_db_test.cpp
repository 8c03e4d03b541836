// The backup row's actions as the page posts them: export through saveText,
// the import's check with its alert or confirmation, the restore with its
// change cycle, and "Load Demo Data".
#include "backup/backup_feature.hpp"
#include "backup/backup_messages.hpp"
#include "backup/backup_store.hpp"
#include "db/support/pg_fixture.hpp"
#include "i18n/texts.hpp"
#include "workspace/actions.hpp"
#include "workspace/shell.hpp"
#include "workspace/workspace_data.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sl::backup {
namespace {

using namespace sl::workspace;

constexpr std::int64_t kNow = 1'777'627'800'000;  // 2026-05-01T09:30:00.000Z

struct SavedText : ui::NativeServices {
    std::string content, name;
    int saves = 0;
    std::expected<bool, std::string> savePdf(const std::vector<std::uint8_t>&, const std::string&) override {
        return false;
    }
    std::expected<bool, std::string> saveText(const std::string& c, const std::string& n) override {
        content = c;
        name = n;
        ++saves;
        return true;
    }
    std::expected<void, std::string> openExternal(const std::string&) override { return {}; }
};

std::string dump(store::Database& db) {
    std::string out;
    for (const char* table : {"clients", "sessions", "packages", "transit_alerts"}) {
        auto r = db.query(std::string("SELECT COALESCE(string_agg(t::text, E'\\n' ORDER BY id), '') AS d FROM ") +
                          table + " t");
        if (r) out += std::string(table) + ":\n" + r->at(0).text("d") + "\n";
    }
    return out;
}

class BackupActions : public sl::testing::DbTest {
protected:
    Workspace ws;
    Screen screen;
    ActionRegistry actions;
    Shell shell{ws, screen, actions};
    SavedText services;
    int refreshes = 0;

    void SetUp() override {
        DbTest::SetUp();
        ASSERT_TRUE(db);
        ws.setDatabase([this] { return db.get(); });
        ws.setAlertRefresher([this] { ++refreshes; });
        ws.edit([](WorkspaceState& s) {
            s.texts = i18n::textsFor("en");
            s.clock.fix(kNow);
        });
        registerBackup(shell);
    }

    ui::PageEvents act(const char* name, std::multimap<std::string, std::string> fields = {}) {
        Form form(fields);
        ui::PageEvents events;
        ActionContext cx(ws, services, events, form);
        (*actions.find("backup", name))(cx);
        return events;
    }

    std::string addClient(const std::string& name) {
        auto r = db->query("INSERT INTO clients (name, birth_date, birth_time, birth_place) "
                           "VALUES ($1, '1980-04-02', '12:00', 'Lyon, France') RETURNING id",
                           {name});
        EXPECT_TRUE(r);
        return r ? r->at(0).text("id") : std::string();
    }
    std::size_t loadedClients() {
        return ws.read([](const WorkspaceState& s) { return s.slice<WorkspaceData>().clients.size(); });
    }
};

TEST_F(BackupActions, ExportSavesTheFileUnderItsName) {
    addClient("Ada");
    auto events = act("export");
    EXPECT_TRUE(events.empty());
    ASSERT_EQ(services.saves, 1);
    EXPECT_EQ(services.name, "starledger-backup-2026-05-01.json");
    auto j = nlohmann::json::parse(services.content);
    EXPECT_EQ(j["exportedAt"], "2026-05-01T09:30:00.000Z");
    EXPECT_EQ(j["clients"].size(), 1u);
}

TEST_F(BackupActions, ARefusedFileIsExplainedAndNothingChanges) {
    addClient("Ada");
    ws.databaseOpened(true, {});
    const int refreshesBefore = refreshes;
    const std::string before = dump(*db);
    const std::string bad = R"({"clients": [], "sessions": [{"id": "x"}]})";
    auto events = act("import", {{"file", bad}});
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].kind, ui::PageEvent::Kind::Alert);
    EXPECT_EQ(events.list()[0].value, describeProblem(parseBackup(bad).error(), i18n::textsFor("en")));
    // The restore refuses the same file on its own, should it be posted.
    events = act("restore", {{"file", bad}});
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].kind, ui::PageEvent::Kind::Alert);
    EXPECT_EQ(dump(*db), before);
    EXPECT_EQ(refreshes, refreshesBefore);
}

// Each hostile file of the list, posted to the check and (as a stale or
// forged page might) straight to the restore: one alert, no question, and the
// database byte for byte as it was.
TEST_F(BackupActions, HostileFilesAreExplainedAndChangeNothing) {
    const std::string ada = addClient("Ada");
    ASSERT_TRUE(db->query("INSERT INTO sessions (client_id, session_date, fee) VALUES ($1, '2026-01-05', 0)", {ada}));
    ws.databaseOpened(true, {});
    const std::string before = dump(*db);
    auto good = exportBackup(*db, kNow);
    ASSERT_TRUE(good);
    const std::string text = good->json;
    auto changed = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const auto at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    std::string fifty = R"({"clients": [], "sessions": [], "padding": ")";
    fifty.append(50'000'000 - fifty.size() - 2, 'a');
    fifty += "\"}";
    // The one client's object, to put in twice.
    const auto from = text.find('{', text.find("\"clients\": ["));
    const std::string firstClient = text.substr(from, text.find('}', from) - from + 1);
    const std::pair<const char*, std::string> files[] = {
        {"truncated", text.substr(0, text.size() - 10)},
        {"50 MB of valid JSON", fifty},
        {"wrong type", changed("\"fee\": 0", "\"fee\": [0]")},
        {"duplicate id", changed("\"clients\": [", "\"clients\": [" + firstClient + ",")},
        {"unknown status", changed("\"active\"", "\"archived\"")},
        {"2026-02-30", changed("2026-01-05T00:00:00.000Z", "2026-02-30T00:00:00.000Z")},
        {"10,000 nested arrays", "{\"clients\":[],\"sessions\":[],\"x\":" + std::string(10000, '[') +
                                     std::string(10000, ']') + "}"},
        {"byte-order mark", "\xEF\xBB\xBF" + text},
        {"invalid UTF-8", changed("Lyon", "Ly\xFFon")},
        {"session of a missing client", changed("\"client_id\": \"" + ada, "\"client_id\": \"7edf3bcc-ce45-4edc-8eba-ad8a3c7d9b88")},
    };
    for (const auto& [name, bytes] : files) {
        for (const char* action : {"import", "restore"}) {
            auto events = act(action, {{"file", bytes}});
            ASSERT_EQ(events.list().size(), 1u) << name << " " << action;
            EXPECT_EQ(events.list()[0].kind, ui::PageEvent::Kind::Alert) << name << " " << action;
            EXPECT_EQ(dump(*db), before) << name << " " << action;
        }
    }
    EXPECT_EQ(loadedClients(), 1u);
}

TEST_F(BackupActions, AnEmptyFileEndsTheImportSilently) {
    EXPECT_TRUE(act("import", {{"file", ""}}).empty());
    EXPECT_TRUE(act("import").empty());
}

TEST_F(BackupActions, AGoodFileIsConfirmedThenRestoredWithTheChangeCycle) {
    const std::string ada = addClient("Ada");
    addClient("Ben");
    auto exported = exportBackup(*db, kNow);
    ASSERT_TRUE(exported);
    ASSERT_TRUE(db->query("DELETE FROM clients WHERE name = 'Ben'"));
    const std::string cl = addClient("Cy");
    ws.databaseOpened(true, {});
    ws.edit([&](WorkspaceState& s) {
        const store::Row* row = findClient(s, ada);
        ASSERT_NE(row, nullptr);
        openClientCard(*db, s, store::Row(*row));
    });
    const int refreshesBefore = refreshes;
    const std::string before = dump(*db);

    // The check asks for the confirmation and changes nothing yet.
    auto events = act("import", {{"file", exported->json}});
    ASSERT_EQ(events.list().size(), 1u);
    const auto& confirm = events.list()[0];
    EXPECT_EQ(confirm.kind, ui::PageEvent::Kind::Confirm);
    EXPECT_EQ(confirm.value,
              "All existing data will be wiped and replaced with the backup. Do you want to proceed?");
    EXPECT_EQ(confirm.action, "/act/backup/restore");
    EXPECT_EQ(confirm.source, kFileInputId);
    EXPECT_EQ(dump(*db), before);

    // On yes the same file comes to the restore.
    events = act("restore", {{"file", exported->json}});
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].value, "Backup loaded successfully!");
    EXPECT_EQ(loadedClients(), 2u);  // Ada and Ben again, Cy gone
    ws.read([](const WorkspaceState& s) { EXPECT_FALSE(s.slice<SelectedClient>().client.has_value()); });
    EXPECT_EQ(refreshes, refreshesBefore + 1);
    auto names = db->query("SELECT string_agg(name, ',' ORDER BY name) AS n FROM clients");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->at(0).text("n"), "Ada,Ben");
}

TEST_F(BackupActions, LoadDemoDataFillsAnEmptyDatabaseOnce) {
    ws.databaseOpened(true, {});
    const int refreshesBefore = refreshes;
    auto events = act("demo");
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].value, i18n::textsFor("en").lookupText("loadDataSuccess"));
    EXPECT_EQ(loadedClients(), 3u);
    EXPECT_EQ(refreshes, refreshesBefore + 1);
    // A second press (a stale page) adds nothing and wipes nothing.
    const std::string before = dump(*db);
    EXPECT_TRUE(act("demo").empty());
    EXPECT_EQ(dump(*db), before);
}

TEST_F(BackupActions, DemoDataFollowsTheTurkishInterface) {
    ws.edit([](WorkspaceState& s) { s.texts = ui::Texts("tr", std::make_shared<ui::TextTable>()); });
    ws.databaseOpened(true, {});
    act("demo");
    auto tags = db->query("SELECT tags FROM clients WHERE birth_place = 'London, United Kingdom'");
    ASSERT_TRUE(tags);
    ASSERT_EQ(tags->size(), 1u);
    EXPECT_EQ(tags->at(0).text("tags"), "VIP, Kariyer");
}

TEST_F(BackupActions, TheRowHasExportAndAJsonFileChooser) {
    ui::Html h;
    ws.read([&](const WorkspaceState& s) { renderBackupRow(h, s, s.texts); });
    const std::string html = h.str();
    EXPECT_NE(html.find("title=\"Yedek Al (JSON Dışa Aktar)\""), std::string::npos) << html;
    EXPECT_NE(html.find("hx-post=\"/act/backup/export\""), std::string::npos);
    EXPECT_NE(html.find("type=\"file\""), std::string::npos);
    EXPECT_NE(html.find("accept=\".json,application/json\""), std::string::npos);
    EXPECT_NE(html.find("hx-encoding=\"multipart/form-data\""), std::string::npos);
    EXPECT_NE(html.find("<span class=\"busy-idle\">Export</span><span class=\"busy-text\">Exporting…</span>"),
              std::string::npos)
        << html;
}

}  // namespace
}  // namespace sl::backup
