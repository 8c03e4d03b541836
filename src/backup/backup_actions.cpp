#include "backup/backup_feature.hpp"

#include "backup/backup_messages.hpp"
#include "backup/backup_store.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

namespace sl::backup {
namespace {

using workspace::ActionContext;
using workspace::WorkspaceState;

ui::Texts textsOf(ActionContext& cx) {
    return cx.edit([](WorkspaceState& s) { return s.texts; });
}

// For the diagnostic log: where the file went wrong, never a value from it
// (a refused value may be a piece of a session note).
std::string logLine(const ImportProblem& p) {
    std::string line = fmt::format("file refused ({})", static_cast<int>(p.kind));
    if (!p.list.empty()) line += fmt::format(" {} record {}", p.list, p.index);
    if (!p.member.empty()) line += " member " + p.member;
    if (p.line) line += fmt::format(" line {} column {}", p.line, p.column);
    return line;
}

void exportBackupAction(ActionContext& cx) {
    cx.noRerender();
    store::Database* db = cx.database();
    if (!db) return;
    const std::int64_t now = cx.edit([](WorkspaceState& s) { return s.clock.nowUtcMs(); });
    auto file = exportBackup(*db, now);
    if (!file) {
        store::logError("Yedek alınamadı:", file.error().message);
        return;
    }
    // Outside the lock: the desktop save dialog waits for the person.
    auto saved = cx.services().saveText(file->json, file->fileName);
    if (!saved) store::logError("Yedek alınamadı:", saved.error());
}

// Checks the chosen file. Returns the contents, or nothing after telling the
// person what was wrong (an empty file ends the import silently).
std::optional<BackupContents> checkedFile(ActionContext& cx) {
    const std::string bytes = cx.form.get("file");
    auto contents = parseBackup(bytes);
    if (contents) return std::move(*contents);
    const ImportProblem& p = contents.error();
    if (p.kind == ImportProblem::Kind::Empty) return std::nullopt;
    store::logError("Yedek yüklenirken hata:", logLine(p));
    cx.alert(describeProblem(p, textsOf(cx)));
    return std::nullopt;
}

void importBackupAction(ActionContext& cx) {
    cx.noRerender();
    if (!cx.database() || !checkedFile(cx)) return;
    // Nothing is kept here: on yes the page sends the same file again.
    cx.events().confirm(std::string(textsOf(cx).get("confirmWipe")), "/act/backup/restore", kFileInputId);
}

void restoreBackupAction(ActionContext& cx) {
    store::Database* db = cx.database();
    if (!db) {
        cx.noRerender();
        return;
    }
    auto contents = checkedFile(cx);
    if (!contents) {
        cx.noRerender();
        return;
    }
    auto done = restoreBackup(*db, *contents);
    contents.reset();
    if (!done) {
        // Rolled back: the data is as it was, and the person is told so.
        store::logError("Yedek yüklenirken hata:", done.error().message);
        cx.alert(std::string(textsOf(cx).get("backupRestoreFailed")));
        cx.noRerender();
        return;
    }
    cx.edit([&](WorkspaceState& s) {
        workspace::returnToDashboard(s);
        cx.changeCycle(s, {.alerts = true});
        cx.alert(std::string(s.texts.get("backupLoaded")));
    });
}

void loadDemoDataAction(ActionContext& cx) {
    store::Database* db = cx.database();
    if (!db) {
        cx.noRerender();
        return;
    }
    const bool turkish = textsOf(cx).turkish();
    auto loaded = loadDemoData(*db, turkish);
    if (!loaded) {
        store::logError("Örnek veri yüklenirken hata:", loaded.error().message);
        cx.noRerender();
        return;
    }
    cx.edit([&](WorkspaceState& s) {
        if (*loaded) {
            workspace::returnToDashboard(s);
            cx.changeCycle(s, {.alerts = true});
            cx.alert(std::string(s.texts.get("loadDataSuccess")));
        } else {
            // Clients arrived meanwhile (another window): show them instead.
            cx.changeCycle(s);
        }
    });
}

}  // namespace

void registerBackup(workspace::Shell& shell) {
    shell.actions.add("backup", "export", exportBackupAction);
    shell.actions.add("backup", "import", importBackupAction);
    shell.actions.add("backup", "restore", restoreBackupAction);
    shell.actions.add("backup", "demo", loadDemoDataAction);
    // Under "New Client Card" (order 10).
    shell.screen.addSlot(workspace::Slot::SidebarActions, 20, renderBackupRow);
}

}  // namespace sl::backup
