#include "backup/backup_feature.hpp"

#include "ui/icons.hpp"

namespace sl::backup {

void renderBackupRow(ui::Html& h, const workspace::WorkspaceState&, const ui::Texts& t) {
    h.open("div", {{"class", "backup-row"}, {"id", "backup-row"}});
    // The tooltip is the same fixed text in every language.
    h.open("button", {{"type", "button"},
                      {"class", "btn btn-outline btn-small"},
                      {"id", "backup-export"},
                      {"title", "Yedek Al (JSON Dışa Aktar)"},
                      {"hx-post", "/act/backup/export"},
                      {"hx-disabled-elt", "this"}});
    ui::icon(h, ui::Icon::Download);
    // "Exporting…" while the request runs (the save dialog included).
    h.leaf("span", {{"class", "busy-idle"}}, t.get("exportBackup"));
    h.leaf("span", {{"class", "busy-text"}}, t.get("backupExporting"));
    h.close("button");
    // A label styled as a button around the file input: a click (or Space on
    // the focused input) opens the file chooser, limited to .json; choosing
    // a file sends it at once.
    h.open("label", {{"class", "btn btn-outline btn-small backup-import"}, {"id", "backup-import"}});
    ui::icon(h, ui::Icon::Upload);
    h.text(t.get("importBackup"));
    h.empty("input", {{"type", "file"},
                     {"id", kFileInputId},
                     {"name", "file"},
                     {"accept", ".json,.enc,application/json"},
                     {"class", "backup-file"},
                     {"hx-post", "/act/backup/import"},
                     {"hx-trigger", "change"},
                     {"hx-encoding", "multipart/form-data"},
                     {"hx-swap", "none"}});
    h.close("label");
    h.close("div");
}

}  // namespace sl::backup
