#include "backup/backup_feature.hpp"

#include "backup/backup_crypto.hpp"
#include "backup/backup_messages.hpp"
#include "backup/backup_store.hpp"
#include "i18n/date_format.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "ui/dialog.hpp"
#include "ui/hx_vals.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <optional>

namespace sl::backup {

namespace {
BackupHooks& hooksHolder() {
    static BackupHooks hooks;
    return hooks;
}
}  // namespace

void setBackupHooks(BackupHooks hooks) { hooksHolder() = std::move(hooks); }
const BackupHooks& backupHooks() { return hooksHolder(); }

namespace {

using workspace::ActionContext;
using workspace::Region;
using workspace::WorkspaceState;

constexpr std::string_view kImportDialog = "backup-import";
constexpr const char* kPassphraseInputId = "backup-passphrase";

struct Counts {
    std::size_t clients = 0, sessions = 0, packages = 0, alerts = 0;
};

// The import window: what the chosen file holds and what the database holds
// now, before anything is replaced. The checked file's text waits here
// (decrypted) until "Replace my data" or Cancel.
struct ImportState {
    bool open = false;
    bool needPassphrase = false;
    std::string plain;  // the file's backup text, checked
    Counts file, current;
    std::string exportedAt;  // as the file says
    bool encrypted = false;
    bool hasPreferences = false;
};

std::string exportedAtOf(std::string_view json) {
    // The writer puts it first; a hand-made file may not have it.
    const auto key = json.find("\"exportedAt\"");
    if (key == std::string_view::npos || key > 200) return {};
    const auto q1 = json.find('"', json.find(':', key) + 1);
    const auto q2 = q1 == std::string_view::npos ? q1 : json.find('"', q1 + 1);
    if (q2 == std::string_view::npos || q2 - q1 > 40) return {};
    return std::string(json.substr(q1 + 1, q2 - q1 - 1));
}

std::expected<Counts, std::string> currentCounts(store::Database& db) {
    auto r = db.query(
        "SELECT (SELECT COUNT(*) FROM clients) AS c, (SELECT COUNT(*) FROM sessions) AS s, "
        "(SELECT COUNT(*) FROM packages) AS p, (SELECT COUNT(*) FROM transit_alerts) AS a");
    if (!r) return std::unexpected(r.error().message);
    const auto& row = r->at(0);
    return Counts{static_cast<std::size_t>(row.integer("c")), static_cast<std::size_t>(row.integer("s")),
                  static_cast<std::size_t>(row.integer("p")), static_cast<std::size_t>(row.integer("a"))};
}

void renderImportDialog(ui::Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<ImportState>();
    ui::DialogModel m;
    m.id = std::string(kImportDialog);
    m.title = std::string(t.get("importDialogTitle"));
    m.widthClass = "dialog-narrow";
    ui::renderDialog(h, m, t, [&] {
        if (st.needPassphrase) {
            h.leaf("p", {}, t.get("importNeedsPassphrase"));
            {
                auto label = h.scoped("label", {{"class", "settings-field"}});
                h.leaf("span", {{"class", "field-label"}}, t.get("backupPassphraseLabel"));
                h.empty("input", {{"type", "password"}, {"class", "field"}, {"id", kPassphraseInputId},
                                  {"name", "passphrase"}, {"autocomplete", "off"}, {"value", ""}});
            }
            auto actions = h.scoped("div", {{"class", "dialog-actions"}});
            h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline"}, {"hx-post", "/act/backup/import-cancel"}},
                   t.get("aiPreviewCancel"));
            h.leaf("button", {{"type", "button"}, {"class", "btn btn-primary import-open"},
                              {"hx-post", "/act/backup/import"},
                              {"hx-include", std::string("#") + kFileInputId + ", #" + kPassphraseInputId},
                              {"hx-encoding", "multipart/form-data"}, {"hx-disabled-elt", "this"}},
                   t.get("importOpenBtn"));
            return;
        }
        h.leaf("p", {}, t.get("importSummaryIntro"));
        {
            auto table = h.scoped("table", {{"class", "data-table import-summary"}});
            {
                auto head = h.scoped("thead");
                auto row = h.scoped("tr");
                h.leaf("td", {}, "");
                h.leaf("th", {{"scope", "col"}, {"class", "num"}}, t.get("importInFile"));
                h.leaf("th", {{"scope", "col"}, {"class", "num"}}, t.get("importNow"));
            }
            auto body = h.scoped("tbody");
            const std::tuple<const char*, std::size_t, std::size_t> rows[] = {
                {"importClients", st.file.clients, st.current.clients},
                {"importSessions", st.file.sessions, st.current.sessions},
                {"importPackages", st.file.packages, st.current.packages},
                {"importAlerts", st.file.alerts, st.current.alerts}};
            for (const auto& [key, inFile, now] : rows) {
                auto row = h.scoped("tr");
                h.leaf("th", {{"scope", "row"}}, t.get(key));
                h.leaf("td", {{"class", "num"}}, std::to_string(inFile));
                h.leaf("td", {{"class", "num"}}, std::to_string(now));
            }
        }
        if (!st.exportedAt.empty()) {
            // "2027-01-01T18:38:42.602Z" as this computer's date and time;
            // a value of another form is shown as the file has it.
            std::string when = st.exportedAt;
            int y = 0, mo = 0, d = 0, hh = 0, mi = 0, ss = 0;
            if (std::sscanf(st.exportedAt.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &hh, &mi, &ss) == 6) {
                const std::int64_t ms = store::CalendarDate{y, mo, d}.daysSinceEpoch() * 86'400'000LL +
                                        (hh * 3600LL + mi * 60LL + ss) * 1000LL;
                when = i18n::formatLocalStamp(ms, t.code());
            }
            h.leaf("p", {{"class", "field-note"}}, t.fill("importFileDate", {{"date", when}}));
        }
        h.leaf("p", {{"class", "field-note"}}, t.get(st.encrypted ? "importEncrypted" : "importNotEncrypted"));
        if (st.hasPreferences) {
            auto label = h.scoped("label", {{"class", "field-check"}});
            h.empty("input", {{"type", "checkbox"}, {"id", "import-preferences"}, {"name", "preferences"}, {"value", "1"}});
            h.text(t.get("importPreferences"));
        }
        h.leaf("p", {{"class", "field-note"}}, t.get("importSafetyBackup"));
        auto actions = h.scoped("div", {{"class", "dialog-actions"}});
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-outline"}, {"hx-post", "/act/backup/import-cancel"}},
               t.get("aiPreviewCancel"));
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-primary import-replace"},
                          {"hx-post", "/act/backup/import-replace"}, {"hx-include", "#import-preferences"},
                          {"hx-disabled-elt", "this"}},
               t.get("importReplaceBtn"));
    });
}

}  // namespace

std::expected<BackupExport, std::string> sealWithPassphrase(BackupExport file) {
    const auto& hooks = backupHooks();
    const std::string passphrase = hooks.passphrase ? hooks.passphrase() : std::string();
    if (passphrase.empty()) return file;
    auto sealed = encryptBackup(file.json, passphrase);
    if (!sealed) return std::unexpected(sealed.error());
    file.json = std::move(*sealed);
    file.fileName += ".enc";
    return file;
}

namespace {

std::string decryptFailureText(DecryptFailure f, const ui::Texts& t) {
    switch (f) {
        case DecryptFailure::WrongPassphrase: return std::string(t.get("importWrongPassphrase"));
        case DecryptFailure::UnknownVersion: return std::string(t.get("importNewerFormat"));
        case DecryptFailure::NoMemory:
        case DecryptFailure::Damaged: break;
    }
    return std::string(t.get("importDamaged"));
}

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
    const auto& hooks = backupHooks();
    auto file = exportBackup(*db, now, hooks.preferences ? hooks.preferences() : std::vector<std::pair<std::string, std::string>>{});
    if (!file) {
        store::logError("Yedek alınamadı:", file.error().message);
        return;
    }
    if (auto sealed = sealWithPassphrase(std::move(*file)); !sealed) {
        store::logError("Yedek alınamadı:", sealed.error());
        return;
    } else {
        file = std::move(*sealed);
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

// Checks the chosen file (decrypting it with the passphrase when it is
// encrypted) and opens the import window with what it holds beside what the
// database holds now. Nothing is replaced here.
void importBackupAction(ActionContext& cx) {
    store::Database* db = cx.database();
    if (!db) {
        cx.noRerender();
        return;
    }
    std::string bytes = cx.form.get("file");
    const bool encrypted = isEncryptedBackup(bytes);
    if (encrypted) {
        const std::string passphrase = cx.form.get("passphrase");
        if (passphrase.empty()) {
            cx.edit([](WorkspaceState& s) {
                auto& st = s.slice<ImportState>();
                st = {};
                st.open = true;
                st.needPassphrase = true;
            });
            cx.rerender(Region::Dialogs);
            return;
        }
        auto plain = decryptBackup(bytes, passphrase);
        if (!plain) {
            store::logError("Yedek yüklenirken hata:", "encrypted file not opened");
            cx.alert(decryptFailureText(plain.error(), textsOf(cx)));
            cx.noRerender();  // the window stays, with what was typed
            return;
        }
        bytes = std::move(*plain);
    }
    auto contents = parseBackup(bytes);
    if (!contents) {
        const ImportProblem& p = contents.error();
        cx.edit([](WorkspaceState& s) { s.slice<ImportState>() = {}; });
        cx.rerender(Region::Dialogs);
        if (p.kind == ImportProblem::Kind::Empty) return;
        store::logError("Yedek yüklenirken hata:", logLine(p));
        cx.alert(describeProblem(p, textsOf(cx)));
        return;
    }
    auto now = currentCounts(*db);
    if (!now) {
        store::logError("Yedek yüklenirken hata:", now.error());
        cx.alert(std::string(textsOf(cx).get("backupRestoreFailed")));
        cx.noRerender();
        return;
    }
    ImportState st;
    st.open = true;
    st.file = {contents->clients.size(), contents->sessions.size(), contents->packages.size(), contents->alerts.size()};
    st.current = *now;
    st.exportedAt = exportedAtOf(bytes);
    st.encrypted = encrypted;
    st.hasPreferences = !contents->preferences.empty();
    *contents = BackupContents{};
    st.plain = std::move(bytes);
    cx.edit([&](WorkspaceState& s) { s.slice<ImportState>() = std::move(st); });
    cx.rerender(Region::Dialogs);
}

// "Replace my data": a backup of what is there now first, then the file's
// data in one transaction, then (when ticked) its settings.
void replaceFromImportAction(ActionContext& cx) {
    store::Database* db = cx.database();
    std::string plain = cx.edit([](WorkspaceState& s) {
        auto& st = s.slice<ImportState>();
        std::string out = std::move(st.plain);
        st = {};
        return out;
    });
    cx.rerender(Region::Dialogs);
    if (!db || plain.empty()) return;
    auto contents = parseBackup(plain);
    plain.clear();
    plain.shrink_to_fit();
    if (!contents) {  // checked when the window opened; cannot fail unless memory does
        cx.alert(describeProblem(contents.error(), textsOf(cx)));
        return;
    }
    if (const auto& hooks = backupHooks(); hooks.backupNow) {
        auto safety = hooks.backupNow();
        if (!safety) {
            // Without a copy of what is there now, nothing is replaced.
            store::logError("Yedek yüklenirken hata:", "backup before import failed: " + safety.error());
            cx.alert(textsOf(cx).fill("importSafetyBackupFailed", {{"error", safety.error()}}));
            return;
        }
    }
    auto done = restoreBackup(*db, *contents);
    if (!done) {
        store::logError("Yedek yüklenirken hata:", done.error().message);
        cx.alert(std::string(textsOf(cx).get("backupRestoreFailed")));
        return;
    }
    if (cx.form.has("preferences") && !contents->preferences.empty()) {
        if (const auto& hooks = backupHooks(); hooks.applyPreferences) {
            std::vector<std::pair<std::string, std::string>> entries;
            for (auto& p : contents->preferences) entries.emplace_back(std::move(p.key), std::move(p.value));
            hooks.applyPreferences(entries);
        }
    }
    *contents = BackupContents{};
    cx.edit([&](WorkspaceState& s) {
        workspace::returnToDashboard(s);
        cx.changeCycle(s, {.alerts = true});
        cx.alert(std::string(s.texts.get("backupLoaded")));
    });
    cx.rerender(Region::App);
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
    shell.actions.add("backup", "import-replace", replaceFromImportAction);
    shell.actions.add("backup", "import-cancel", [](ActionContext& cx) {
        cx.edit([](WorkspaceState& s) { s.slice<ImportState>() = {}; });
        cx.rerender(Region::Dialogs);
    });
    shell.screen.addDialog({std::string(kImportDialog), [](const WorkspaceState& s) { return s.slice<ImportState>().open; },
                            renderImportDialog, [](WorkspaceState& s) { s.slice<ImportState>() = {}; }});
    shell.actions.add("backup", "demo", loadDemoDataAction);
    // Under "New Client Card" (order 10).
    shell.screen.addSlot(workspace::Slot::SidebarActions, 20, renderBackupRow);
}

}  // namespace sl::backup
