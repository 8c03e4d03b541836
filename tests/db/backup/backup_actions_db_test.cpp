// The backup row's actions as the page posts them: export through saveText,
// the import's check with its alert or confirmation, the restore with its
// change cycle, and "Load Demo Data".
#include "backup/backup_crypto.hpp"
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

// Every row's data; who wrote it and when it last changed are stamps of
// the database's roles that a backup file does not carry.
std::string dump(store::Database& db) {
    std::string out;
    for (const char* table : {"clients", "sessions", "packages", "transit_alerts"}) {
        auto r = db.query(std::string("SELECT COALESCE(string_agg((to_jsonb(t) - 'created_by' - 'updated_by' - "
                                      "'updated_at')::text, E'\\n' ORDER BY id), '') AS d FROM ") +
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
    void TearDown() override {
        setBackupHooks({});
        DbTest::TearDown();
    }
    std::string dialogs() {
        return ws.read([this](const WorkspaceState& s) {
            ui::Html h;
            screen.renderRegion(h, Region::Dialogs, s);
            return h.take();
        });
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

TEST_F(BackupActions, AGoodFileIsSummarisedThenRestoredWithTheChangeCycle) {
    const std::string ada = addClient("Ada");
    addClient("Ben");
    auto exported = exportBackup(*db, kNow);
    ASSERT_TRUE(exported);
    ASSERT_TRUE(db->query("DELETE FROM clients WHERE name = 'Ben'"));
    const std::string cl = addClient("Cy");
    ASSERT_TRUE(db->query("INSERT INTO sessions (client_id, session_date) VALUES ($1, '2026-02-01')", {cl}));
    ws.databaseOpened(true, {});
    ws.edit([&](WorkspaceState& s) {
        const store::Row* row = findClient(s, ada);
        ASSERT_NE(row, nullptr);
        openClientCard(*db, s, store::Row(*row));
    });
    const int refreshesBefore = refreshes;
    const std::string before = dump(*db);
    int safetyBackups = 0;
    BackupHooks hooks;
    hooks.backupNow = [&]() -> std::expected<std::filesystem::path, std::string> {
        ++safetyBackups;
        EXPECT_EQ(dump(*db), before) << "the copy is of the data as it was";
        return std::filesystem::path("/tmp/x.json");
    };
    setBackupHooks(hooks);

    // The check opens the window with what the file holds beside what the
    // database holds now, and changes nothing yet.
    auto events = act("import", {{"file", exported->json}});
    EXPECT_TRUE(events.empty());
    const std::string html = dialogs();
    EXPECT_NE(html.find("import-summary"), std::string::npos) << html;
    EXPECT_NE(html.find("<th scope=\"row\">Clients</th><td class=\"num\">2</td><td class=\"num\">2</td>"),
              std::string::npos) << html;
    EXPECT_NE(html.find("<th scope=\"row\">Sessions</th><td class=\"num\">0</td><td class=\"num\">1</td>"),
              std::string::npos) << html;
    EXPECT_NE(html.find("Backup made on May 1, 2026"), std::string::npos) << html;
    EXPECT_NE(html.find("The file is not encrypted."), std::string::npos);
    EXPECT_EQ(dump(*db), before);
    EXPECT_EQ(safetyBackups, 0);

    // "Replace my data": a copy first, then the file.
    events = act("import-replace");
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].value, "Backup loaded successfully!");
    EXPECT_EQ(safetyBackups, 1);
    EXPECT_EQ(loadedClients(), 2u);  // Ada and Ben again, Cy gone
    ws.read([](const WorkspaceState& s) { EXPECT_FALSE(s.slice<SelectedClient>().client.has_value()); });
    EXPECT_EQ(refreshes, refreshesBefore + 1);
    auto names = db->query("SELECT string_agg(name, ',' ORDER BY name) AS n FROM clients");
    ASSERT_TRUE(names);
    EXPECT_EQ(names->at(0).text("n"), "Ada,Ben");
    EXPECT_EQ(dialogs().find("import-summary"), std::string::npos);

    // The older way in (the file posted straight to the restore) still works.
    events = act("restore", {{"file", exported->json}});
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].value, "Backup loaded successfully!");
}

TEST_F(BackupActions, NothingIsReplacedWithoutACopyOfWhatIsThere) {
    addClient("Ada");
    auto exported = exportBackup(*db, kNow);
    ASSERT_TRUE(exported);
    addClient("Ben");
    ws.databaseOpened(true, {});
    const std::string before = dump(*db);
    BackupHooks hooks;
    hooks.backupNow = []() -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("disk full"));
    };
    setBackupHooks(hooks);
    act("import", {{"file", exported->json}});
    auto events = act("import-replace");
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_NE(events.list()[0].value.find("disk full"), std::string::npos) << events.list()[0].value;
    EXPECT_EQ(dump(*db), before);
    // Cancel closes the window and changes nothing.
    act("import", {{"file", exported->json}});
    act("import-cancel");
    EXPECT_TRUE(act("import-replace").empty());
    EXPECT_EQ(dump(*db), before);
}

TEST_F(BackupActions, AnEncryptedBackupRoundTripsAndAWrongPassphraseOrAFlippedByteChangeNothing) {
    const std::string ada = addClient("Ada");
    ASSERT_TRUE(db->query("INSERT INTO sessions (client_id, session_date, notes) VALUES ($1, '2026-01-05', "
                          "'A private note')",
                          {ada}));
    ASSERT_TRUE(db->query("INSERT INTO ai_requests (feature, client_id, bytes_sent, status) VALUES "
                          "('brief', $1, 1234, 'answered')",
                          {ada}));
    // The file keeps creation times to the millisecond.
    ASSERT_TRUE(db->query("UPDATE clients SET created_at = date_trunc('milliseconds', created_at)"));
    ASSERT_TRUE(db->query("UPDATE sessions SET created_at = date_trunc('milliseconds', created_at)"));
    BackupHooks hooks;
    hooks.passphrase = [] { return std::string("moon over Lyon"); };
    hooks.preferences = [] {
        return std::vector<std::pair<std::string, std::string>>{{"starledger-astrologer-name", "Mira"},
                                                                 {"starledger-gemini-api-key", "never"}};
    };
    std::vector<std::pair<std::string, std::string>> applied;
    hooks.applyPreferences = [&](const std::vector<std::pair<std::string, std::string>>& e) { applied = e; };
    setBackupHooks(hooks);
    act("export");
    ASSERT_EQ(services.saves, 1);
    EXPECT_EQ(services.name, "starledger-backup-2026-05-01.json.enc");
    EXPECT_TRUE(isEncryptedBackup(services.content));
    EXPECT_EQ(services.content.find("A private note"), std::string::npos);
    const std::string sealed = services.content;
    const std::string original = dump(*db);
    auto ai = db->query("SELECT feature, bytes_sent, status FROM ai_requests");
    ASSERT_TRUE(ai && ai->size() == 1u);

    ASSERT_TRUE(db->query("DELETE FROM clients"));
    ASSERT_TRUE(db->query("DELETE FROM ai_requests"));
    addClient("Someone else");
    ws.databaseOpened(true, {});
    const std::string before = dump(*db);

    // Without a passphrase the window asks for one.
    EXPECT_TRUE(act("import", {{"file", sealed}}).empty());
    EXPECT_NE(dialogs().find("backup-passphrase"), std::string::npos);
    auto events = act("import", {{"file", sealed}, {"passphrase", "moon over lyon"}});
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].value, "That passphrase does not open this backup. Nothing was changed.");
    std::string flipped = sealed;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x20);
    events = act("import", {{"file", flipped}, {"passphrase", "moon over Lyon"}});
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(dump(*db), before);

    EXPECT_TRUE(act("import", {{"file", sealed}, {"passphrase", "moon over Lyon"}}).empty());
    EXPECT_NE(dialogs().find("The file is encrypted."), std::string::npos);
    EXPECT_NE(dialogs().find("import-preferences"), std::string::npos) << "the file carries settings";
    events = act("import-replace", {{"preferences", "1"}});
    ASSERT_EQ(events.list().size(), 1u);
    EXPECT_EQ(events.list()[0].value, "Backup loaded successfully!");
    EXPECT_EQ(dump(*db), original);
    auto aiBack = db->query("SELECT feature, bytes_sent, status FROM ai_requests");
    ASSERT_TRUE(aiBack && aiBack->size() == 1u);
    EXPECT_EQ(aiBack->at(0).text("feature"), "brief");
    EXPECT_EQ(aiBack->at(0).integer("bytes_sent"), 1234);
    // The settings come back when ticked; the key never travels.
    EXPECT_EQ(applied, (std::vector<std::pair<std::string, std::string>>{{"starledger-astrologer-name", "Mira"}}));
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
    EXPECT_NE(html.find("accept=\".json,.enc,application/json\""), std::string::npos);
    EXPECT_NE(html.find("hx-encoding=\"multipart/form-data\""), std::string::npos);
    EXPECT_NE(html.find("<span class=\"busy-idle\">Export</span><span class=\"busy-text\">Exporting…</span>"),
              std::string::npos)
        << html;
}

}  // namespace
}  // namespace sl::backup
