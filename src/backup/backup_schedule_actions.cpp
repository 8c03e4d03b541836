// Scheduled backups in the interface: the settings panel's "Last backup"
// line with the folder and "Back up now", and the dashboard's warning when no
// backup is newer than a week.
#include "backup/backup_feature.hpp"
#include "backup/backup_store.hpp"
#include "i18n/date_format.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "ui/icons.hpp"
#include "workspace/workspace_data.hpp"

namespace sl::backup {

using workspace::ActionContext;
using workspace::Region;
using workspace::WorkspaceState;

namespace {

constexpr std::int64_t kWarnAfterMs = 7 * kDayMs;

void renderSettingsBlock(ui::Html& h, const BackupStatus& st, bool encrypted, const ui::Texts& t) {
    auto group = h.scoped("fieldset", {{"class", "settings-field backup-settings"}, {"id", "backup-settings"}});
    h.leaf("legend", {{"class", "field-label"}}, t.get("backupScheduleLegend"));
    h.leaf("p", {{"class", "field-note backup-last"}},
           st.lastMs ? t.fill("backupLast", {{"when", i18n::formatLocalStamp(*st.lastMs, t.code())}})
                     : std::string(t.get("backupNever")));
    if (!st.lastError.empty())
        h.leaf("p", {{"class", "field-note warn backup-failed"}}, t.fill("backupScheduleFailed", {{"error", st.lastError}}));
    {
        auto label = h.scoped("label", {{"class", "settings-field"}});
        h.leaf("span", {{"class", "field-label"}}, t.get("backupFolderLabel"));
        h.empty("input", {{"type", "text"}, {"class", "field"}, {"name", "backup-folder"}, {"value", st.folder},
                          {"spellcheck", "false"}, {"hx-post", "/act/backup/folder"}, {"hx-trigger", "change"}});
    }
    {
        auto label = h.scoped("label", {{"class", "settings-field"}});
        h.leaf("span", {{"class", "field-label"}}, t.get("backupPassphraseLabel"));
        // Never sent back to the page: the field starts empty, a note says
        // whether one is set.
        h.empty("input", {{"type", "password"}, {"class", "field"}, {"name", "backup-passphrase"}, {"value", ""},
                          {"autocomplete", "new-password"}, {"hx-post", "/act/backup/passphrase"},
                          {"hx-trigger", "change"}});
        h.leaf("span", {{"class", "field-note"}}, t.get(encrypted ? "backupEncryptedNote" : "backupPlainNote"));
    }
    if (encrypted) {
        auto label = h.scoped("label", {{"class", "field-check"}});
        h.empty("input", {{"type", "checkbox"}, {"name", "backup-passphrase-remove"}, {"value", "1"},
                          {"hx-post", "/act/backup/passphrase"}});
        h.text(t.get("backupPassphraseRemove"));
    }
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline btn-block backup-now"},
                      {"hx-post", "/act/backup/now"}, {"hx-disabled-elt", "this"}});
    ui::icon(h, ui::Icon::Download);
    h.leaf("span", {{"class", "when-idle"}}, t.get("backupNowBtn"));
    h.leaf("span", {{"class", "when-busy"}}, t.get("backupNowRunning"));
    h.close("button");
}

void renderWarning(ui::Html& h, const BackupStatus& st, const WorkspaceState& s, const ui::Texts& t) {
    // An empty practice has nothing to lose yet.
    if (s.slice<workspace::WorkspaceData>().clients.empty()) return;
    if (st.lastMs && s.clock.nowUtcMs() - *st.lastMs <= kWarnAfterMs) return;
    auto box = h.scoped("section", {{"class", "notebook-card backup-warning"}, {"id", "backup-warning"},
                                    {"role", "status"}});
    h.leaf("p", {}, st.lastMs ? t.fill("backupStale", {{"when", i18n::formatLocalStamp(*st.lastMs, t.code())}})
                              : std::string(t.get("backupNone")));
    h.open("button", {{"type", "button"}, {"class", "btn btn-primary btn-small backup-now"},
                      {"hx-post", "/act/backup/now"}, {"hx-disabled-elt", "this"}});
    h.leaf("span", {{"class", "when-idle"}}, t.get("backupNowBtn"));
    h.leaf("span", {{"class", "when-busy"}}, t.get("backupNowRunning"));
    h.close("button");
}

}  // namespace

std::shared_ptr<BackupScheduler> registerBackupSchedule(workspace::Shell& shell, BackupScheduleWiring wiring) {
    auto wire = std::make_shared<BackupScheduleWiring>(std::move(wiring));
    workspace::Workspace* ws = &shell.workspace;
    BackupScheduler::Hooks hooks;
    hooks.ready = [ws] { return ws->database() != nullptr; };
    hooks.now = [ws] { return ws->read([](const WorkspaceState& s) { return s.clock.nowUtcMs(); }); };
    hooks.makeBackup = [ws, wire](const std::filesystem::path& folder)
        -> std::expected<std::filesystem::path, std::string> {
        store::Database* db = ws->database();
        if (!db) return std::unexpected(std::string("the database is not open"));
        const std::int64_t now = ws->read([](const WorkspaceState& s) { return s.clock.nowUtcMs(); });
        std::vector<std::pair<std::string, std::string>> prefs;
        if (wire->preferences) prefs = wire->preferences();
        auto file = exportBackup(*db, now, std::move(prefs));
        if (!file) return std::unexpected(file.error().message);
        if (auto sealed = sealWithPassphrase(std::move(*file)); !sealed) return std::unexpected(sealed.error());
        else file = std::move(*sealed);
        auto written = writeBackupFile(folder, file->fileName, file->json);
        if (!written) store::logError("Scheduled backup failed:", written.error());
        return written;
    };
    const std::filesystem::path folder = wire->folder.empty() ? wire->defaultFolder : std::filesystem::path(wire->folder);
    auto scheduler = std::make_shared<BackupScheduler>(std::move(hooks), folder);
    {
        BackupHooks bh;
        std::weak_ptr<BackupScheduler> weak = scheduler;
        bh.backupNow = [weak]() -> std::expected<std::filesystem::path, std::string> {
            if (auto s = weak.lock()) return s->runNow();
            return std::unexpected(std::string("no backup folder"));
        };
        bh.passphrase = wire->passphrase;
        bh.preferences = wire->preferences;
        bh.applyPreferences = wire->applyPreferences;
        setBackupHooks(std::move(bh));
    }

    shell.screen.addSlot(workspace::Slot::SettingsPanel, 50,
                         [scheduler, wire](ui::Html& h, const WorkspaceState&, const ui::Texts& t) {
                             const bool encrypted = wire->passphrase && !wire->passphrase().empty();
                             renderSettingsBlock(h, scheduler->status(), encrypted, t);
                         });
    // Above the figures (order 10).
    shell.screen.addSlot(workspace::Slot::DashboardPanels, 5,
                         [scheduler](ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
                             renderWarning(h, scheduler->status(), s, t);
                         });

    shell.actions.add("backup", "now", [scheduler](ActionContext& cx) {
        // Outside the lock: the export reads every table.
        auto r = scheduler->runNow();
        cx.edit([&](WorkspaceState& s) {
            cx.alert(r ? s.texts.fill("backupNowDone", {{"path", r->string()}})
                       : s.texts.fill("backupNowFailed", {{"error", r.error()}}));
        });
        cx.rerender(Region::Settings);
        cx.rerender(Region::Main);
    });
    shell.actions.add("backup", "passphrase", [wire](ActionContext& cx) {
        std::string typed = cx.form.get("backup-passphrase");
        const bool remove = cx.form.has("backup-passphrase-remove");
        if (!remove && typed.empty()) {
            cx.noRerender();
            return;
        }
        if (remove) typed.clear();
        // Outside the lock: the keyring may take a moment.
        const bool kept = wire->storePassphrase ? wire->storePassphrase(typed) : false;
        cx.edit([&](WorkspaceState& s) {
            cx.alert(std::string(s.texts.get(remove ? "backupPassphraseRemoved"
                                             : kept ? "backupPassphraseSaved"
                                                    : "backupPassphraseThisRun")));
        });
        cx.rerender(Region::Settings);
    });
    shell.actions.add("backup", "folder", [scheduler, wire](ActionContext& cx) {
        std::string typed = cx.form.get("backup-folder");
        while (!typed.empty() && (typed.back() == ' ' || typed.back() == '/')) typed.pop_back();
        while (!typed.empty() && typed.front() == ' ') typed.erase(typed.begin());
        std::filesystem::path chosen = typed.empty() ? wire->defaultFolder : std::filesystem::path(typed);
        if (!chosen.is_absolute()) {
            cx.edit([&](WorkspaceState& s) { cx.alert(std::string(s.texts.get("backupFolderNotAbsolute"))); });
            cx.rerender(Region::Settings);
            return;
        }
        scheduler->setFolder(chosen);
        if (wire->storeFolder) wire->storeFolder(typed.empty() ? std::string() : chosen.string());
        (void)scheduler->tick();  // a new folder without a recent backup gets one now
        cx.rerender(Region::Settings);
        cx.rerender(Region::Main);
    });
    return scheduler;
}

}  // namespace sl::backup
