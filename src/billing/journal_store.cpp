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

std::expected<HeldBooking, store::DbError> markHeld(store::Database& db, std::string_view sessionId,
                                                    store::CalendarDate today,
                                                    const std::optional<NewSession>& logged) {
    HeldBooking held;
    auto r = db.transact([&](store::Tx& tx) -> std::expected<void, store::DbError> {
        // The row is locked, so a second click (or a second window) finds it
        // held already and changes nothing.
        auto row = tx.query(
            "SELECT client_id, package_id FROM sessions WHERE id = $1 AND appt_status IN ('scheduled', 'confirmed') "
            "AND session_date <= $2 FOR UPDATE",
            {sessionId, today});
        if (!row) return std::unexpected(row.error());
        if (row->empty()) return {};
        held.clientId = row->at(0).text("client_id");
        std::optional<std::string> package = row->at(0).optText("package_id");
        if (!package) {
            auto packages = loadPackages(tx, held.clientId);
            if (!packages) return std::unexpected(packages.error());
            package = choosePackage(packages->packages, packages->used);
            held.drawn = package;
        }
        auto upd = logged ? tx.query("UPDATE sessions SET appt_status = NULL, package_id = $2, topic = $3, notes = $4, "
                                     "next_session_focus = $5, fee = $6, currency = $7 WHERE id = $1",
                                     {sessionId, package, logged->topic, logged->notes, logged->focus, logged->fee,
                                      logged->currency})
                          : tx.query("UPDATE sessions SET appt_status = NULL, package_id = $2 WHERE id = $1",
                                     {sessionId, package});
        if (!upd) return std::unexpected(upd.error());
        held.changed = true;
        return {};
    });
    if (!r) return std::unexpected(r.error());
    return held;
}

std::expected<bool, store::DbError> updateSession(store::Database& db, std::string_view sessionId,
                                                  const EditedSession& e) {
    std::optional<std::string> time;
    if (!e.time.empty()) time = e.time;
    auto r = db.query(
        "UPDATE sessions SET session_date = $2, session_time = $3, topic = $4, notes = $5, next_session_focus = $6, "
        "fee = $7, currency = $8 WHERE id = $1 AND appt_status IS NULL RETURNING id",
        {sessionId, e.date, time, e.topic, e.notes, e.focus, e.fee, e.currency});
    if (!r) return std::unexpected(r.error());
    return !r->empty();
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
