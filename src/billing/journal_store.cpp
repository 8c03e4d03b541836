#include "billing/journal_store.hpp"

#include "billing/packages_store.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

namespace sl::billing {

std::expected<std::optional<std::string>, store::DbError> addSession(store::Database& db, std::string_view clientId,
                                                                     const NewSession& s) {
    std::optional<std::string> drawn;
    auto r = db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
        auto packages = loadPackages(tx, clientId);
        if (!packages) return std::unexpected(packages.error());
        drawn = choosePackage(packages->packages, packages->used);
        auto ins = tx.query(
            "INSERT INTO sessions (client_id, session_date, topic, notes, next_session_focus, fee, currency, "
            "package_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
            {clientId, s.date, s.topic, s.notes, s.focus, s.fee, s.currency, drawn});
        if (!ins) return std::unexpected(ins.error());
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return drawn;
}

std::expected<void, store::DbError> deleteSession(store::Database& db, std::string_view sessionId) {
    auto r = db.query("DELETE FROM sessions WHERE id = $1", {sessionId});
    if (!r) return std::unexpected(r.error());
    return {};
}

std::expected<void, store::DbError> setAiResult(store::Database& db, std::string_view sessionId, AiField field,
                                                const std::optional<std::string>& text) {
    // The column name comes from the fixed list of result fields, never from
    // the request.
    std::string_view column = aiColumn(field);
    auto r = text ? db.query(fmt::format("UPDATE sessions SET {} = $1 WHERE id = $2", column), {*text, sessionId})
                  : db.query(fmt::format("UPDATE sessions SET {} = NULL WHERE id = $1", column), {sessionId});
    if (!r) return std::unexpected(r.error());
    return {};
}

std::expected<std::vector<Session>, store::DbError> loadClientSessions(store::Database& db,
                                                                        std::string_view clientId) {
    auto rows = db.query("SELECT * FROM sessions WHERE client_id = $1 ORDER BY " +
                             std::string(workspace::kSessionsNewestFirst),
                         {clientId});
    if (!rows) return std::unexpected(rows.error());
    std::vector<Session> out;
    out.reserve(rows->size());
    for (const auto& row : *rows) out.push_back(sessionFromRow(row));
    return out;
}

}  // namespace sl::billing
