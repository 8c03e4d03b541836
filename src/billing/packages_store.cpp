/*
 * Loads, sells and deletes packages. Both loadPackages overloads pass their own query call to one
 * template, so the same two statements run either on the database or inside an open transaction,
 * as addSession needs. Usage is not stored with a package but counted from the sessions table at
 * each load, which is why deletePackage has to change that table as well.
 */
#include "billing/packages_store.hpp"

namespace sl::billing {

namespace {

// Equal purchase dates keep the order in which the packages were sold, so the
// list and the package a session draws down never change between loads.
constexpr std::string_view kSelectPackages =
    "SELECT * FROM packages WHERE client_id = $1 ORDER BY purchased_at ASC, created_at ASC, id ASC";
// Grouping yields no row for a package without sessions, and packageProgress reads the missing
// entry as 0. Sessions with a null package_id are left out because they would form a group of
// their own.
constexpr std::string_view kSelectUsed =
    "SELECT package_id, COUNT(*) as used FROM sessions WHERE client_id = $1 AND package_id IS NOT NULL "
    "GROUP BY package_id";

template <class Runner>
std::expected<ClientPackages, store::DbError> loadWith(Runner&& run, std::string_view clientId) {
    // The first failing query ends the load, so the caller gets packages together with their usage
    // or an error, never one without the other.
    auto rows = run(kSelectPackages, store::Params{clientId});
    if (!rows) return std::unexpected(rows.error());
    auto used = run(kSelectUsed, store::Params{clientId});
    if (!used) return std::unexpected(used.error());
    ClientPackages out;
    out.packages.reserve(rows->size());
    for (const auto& row : *rows) out.packages.push_back(packageFromRow(row));
    for (const auto& row : *used) {
        // An unreadable count is 0.
        const store::Value& v = row.get("used");
        out.used[row.text("package_id")] = v.isInteger() ? v.asInteger() : 0;
    }
    return out;
}

}  // namespace

std::expected<ClientPackages, store::DbError> loadPackages(store::Database& db, std::string_view clientId) {
    return loadWith([&](std::string_view sql, const store::Params& p) { return db.query(sql, p); }, clientId);
}

// Nothing is committed here; the transaction belongs to the caller.
std::expected<ClientPackages, store::DbError> loadPackages(store::Tx& tx, std::string_view clientId) {
    return loadWith([&](std::string_view sql, const store::Params& p) { return tx.query(sql, p); }, clientId);
}

std::expected<std::vector<Package>, store::DbError> loadAllPackages(store::Database& db) {
    // Sorted by the same keys as kSelectPackages but across clients, so picking out one client's
    // rows keeps that client's load order.
    auto rows = db.query("SELECT * FROM packages ORDER BY purchased_at ASC, created_at ASC, id ASC");
    if (!rows) return std::unexpected(rows.error());
    std::vector<Package> out;
    out.reserve(rows->size());
    for (const auto& row : *rows) out.push_back(packageFromRow(row));
    return out;
}

std::expected<void, store::DbError> sellPackage(store::Database& db, std::string_view clientId,
                                                const NewPackage& p) {
    // id and created_at are not in the column list, so the database has to supply them; the load
    // order relies on both.
    auto r = db.query(
        "INSERT INTO packages (client_id, name, total_sessions, price, currency, purchased_at) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        {clientId, p.name, p.totalSessions, p.price, p.currency, p.purchasedAt});
    if (!r) return std::unexpected(r.error());
    return {};
}

std::expected<void, store::DbError> deletePackage(store::Database& db, std::string_view packageId) {
    return db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
        // Sessions are unlinked first and in the same transaction, so none is left pointing at a
        // deleted package. They stay in the journal and from then on show their own fee instead of
        // the package badge.
        if (auto r = tx.query("UPDATE sessions SET package_id = NULL WHERE package_id = $1", {packageId}); !r)
            return std::unexpected(r.error());
        if (auto r = tx.query("DELETE FROM packages WHERE id = $1", {packageId}); !r)
            return std::unexpected(r.error());
        return {};
    });
}

}  // namespace sl::billing
