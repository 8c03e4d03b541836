#pragma once
// The statements of the imports and the export: all clients of an import
// in one transaction (nothing is stored when one row fails), duplicates of
// stored clients or of earlier rows (same name, case and spacing aside, and
// same birth date) skipped when asked.
#include "interchange/client_export.hpp"
#include "interchange/client_import.hpp"
#include "store/database.hpp"

#include <expected>
#include <string>
#include <vector>

namespace sl::interchange {

struct StoreOutcome {
    int stored = 0;
    std::vector<const ImportClient*> duplicates;  // skipped, or to be offered for skipping
};

// The rows of `clients` that repeat a stored client or an earlier row.
std::expected<std::vector<const ImportClient*>, store::DbError> findDuplicates(
    store::Database& db, const std::vector<ImportClient>& clients);

std::expected<StoreOutcome, store::DbError> storeImport(store::Database& db, const std::vector<ImportClient>& clients,
                                                        bool skipDuplicates);

// Every client, by name, as the export needs them.
std::expected<std::vector<ExportClient>, store::DbError> readClientsForExport(store::Database& db);

}  // namespace sl::interchange
