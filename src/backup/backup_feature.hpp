#pragma once
// The backup row of the sidebar ("Export" and "Import" under "New Client
// Card") and the sample practice behind "Load Demo Data" in the empty list.
//
// Routes (POST /act/…):
//   backup/export             writes the file through saveText (a save dialog
//                             in the window, a one-time download in a browser)
//   backup/import  file       checks the whole chosen file; a refused file
//                             gets an alert saying what and where, a good one
//                             the page's confirmation (confirmWipe), which on
//                             yes sends the same file to backup/restore
//   backup/restore file       checks it again and replaces the database in
//                             one transaction; then the dashboard, the reload
//                             and the alert refresh
//   backup/demo               the sample practice, only into an empty database
#include "backup/backup_schedule.hpp"
#include "backup/backup_store.hpp"
#include "ui/html.hpp"
#include "ui/texts.hpp"
#include "workspace/shell.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sl::backup {

// The id of the hidden file input; the confirmation sends its file again.
inline constexpr const char* kFileInputId = "backup-file";

// The actions reach the database through the shell (cx.database()) and take
// the export's time from the workspace clock.
void registerBackup(workspace::Shell& shell);

void renderBackupRow(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);

// What the import needs from the rest of the program; each may be empty (a
// test without them gets no automatic backup before a restore, no
// passphrase, no settings restored).
struct BackupHooks {
    // Writes a backup of the current data now (before an import replaces it).
    std::function<std::expected<std::filesystem::path, std::string>()> backupNow;
    // The passphrase new backups are encrypted with ("" = none).
    std::function<std::string()> passphrase;
    // The stored settings that go into a backup (never the AI key).
    std::function<std::vector<std::pair<std::string, std::string>>()> preferences;
    // Stores the settings of a restored file and puts them in force; may take
    // the workspace lock.
    std::function<void(const std::vector<std::pair<std::string, std::string>>&)> applyPreferences;
};
void setBackupHooks(BackupHooks hooks);
// The export encrypted with the passphrase of the hooks (name + ".enc"), or
// as it is when none is set.
std::expected<BackupExport, std::string> sealWithPassphrase(BackupExport file);
const BackupHooks& backupHooks();

// Scheduled backups: the settings block ("Last backup: …", the folder, "Back
// up now"), the dashboard's warning after 7 days without one, and routes
// backup/now and backup/folder. The caller starts the returned scheduler and
// stops it (then ticks it once more, for the backup at exit) before the
// workspace goes.
struct BackupScheduleWiring {
    std::filesystem::path defaultFolder;  // <data>/backups
    std::string folder;                   // the stored choice; "" = the default
    // The stored settings for the file (never the AI key); may take the
    // workspace lock.
    std::function<std::vector<std::pair<std::string, std::string>>()> preferences;
    // Stores a new folder ("" = back to the default); may take the lock.
    std::function<void(const std::string&)> storeFolder;
    // The backup passphrase: kept in the system keyring, never in a file.
    std::function<std::string()> passphrase;
    std::function<bool(const std::string&)> storePassphrase;  // false: kept for this run only
    // Puts the settings of a restored file in force (see BackupHooks).
    std::function<void(const std::vector<std::pair<std::string, std::string>>&)> applyPreferences;
};
std::shared_ptr<BackupScheduler> registerBackupSchedule(workspace::Shell& shell, BackupScheduleWiring wiring);

}  // namespace sl::backup
