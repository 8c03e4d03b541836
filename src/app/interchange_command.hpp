#pragma once
// `starledger import FILE [--dry-run] [--skip-duplicates | --keep-duplicates]
//  [--skip-bad-rows] [--data-dir DIR] [--database-url URL]` and
// `starledger export --aaf FILE [--data-dir DIR] [--database-url URL]`.
// The import prints what it would store (JSON) and, without --dry-run,
// stores it like the dialog: every row in one transaction, or none.

namespace sl::app {

// argv holds the arguments after the program name, the command first.
// Exit status 0 on success; 1 when nothing was stored (unreadable rows or
// duplicates without a choice, a database failure); 2 for bad arguments.
int runImportCommand(int argc, char** argv);
int runExportCommand(int argc, char** argv);

}  // namespace sl::app
