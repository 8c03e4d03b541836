#pragma once
// Package statements. Errors come back to the caller (already written to the
// diagnostic log by the database service as "SQL query error:"); the action
// adds its own label.
#include "billing/packages.hpp"
#include "store/database.hpp"

#include <expected>
#include <string_view>

namespace sl::billing {

// The client's packages, oldest purchase first, with the live used counts.
std::expected<ClientPackages, store::DbError> loadPackages(store::Database& db, std::string_view clientId);

// Every package of every client (the workspace's package list), oldest first.
std::expected<std::vector<Package>, store::DbError> loadAllPackages(store::Database& db);

std::expected<void, store::DbError> sellPackage(store::Database& db, std::string_view clientId,
                                                const NewPackage& package);

// Unlinks the package's sessions (they become pay-as-you-go history) and
// deletes the package, in one transaction: either both happen or neither, so
// a failure can never leave sessions pointing at a missing package, nor an
// existing package silently emptied.
std::expected<void, store::DbError> deletePackage(store::Database& db, std::string_view packageId);

// Same selection rule as loadPackages, inside an open transaction.
std::expected<ClientPackages, store::DbError> loadPackages(store::Tx& tx, std::string_view clientId);

}  // namespace sl::billing
