#include "ai/request_log.hpp"

namespace sl::ai {

std::expected<void, std::string> recordSent(store::Database& db, std::string_view feature, std::string_view clientId,
                                            std::size_t bytesSent, std::string_view status) {
    // A failure text is short (status wording and the service's message);
    // it is cut anyway so a hostile answer cannot grow the record.
    const std::string statusText(status.substr(0, 500));
    store::Params params{std::string(feature), clientId.empty() ? store::Value{} : store::Value{std::string(clientId)},
                         static_cast<std::int64_t>(bytesSent), statusText};
    auto r = db.query("INSERT INTO ai_requests (feature, client_id, bytes_sent, status) VALUES ($1, $2::uuid, $3, $4)",
                      params);
    if (!r) return std::unexpected(r.error().message);
    return {};
}

std::expected<std::vector<SentRequest>, std::string> listSent(store::Database& db, int limit) {
    auto r = db.query(
        "SELECT (EXTRACT(EPOCH FROM sent_at) * 1000)::bigint AS ms, feature, client_id::text AS client_id, bytes_sent, "
        "status FROM ai_requests ORDER BY sent_at DESC, id LIMIT $1",
        {static_cast<std::int64_t>(limit)});
    if (!r) return std::unexpected(r.error().message);
    std::vector<SentRequest> out;
    out.reserve(r->size());
    for (const auto& row : *r)
        out.push_back({row.integer("ms"), row.text("feature"), row.text("client_id"), row.integer("bytes_sent"),
                       row.text("status")});
    return out;
}

std::expected<void, std::string> clearSent(store::Database& db) {
    auto r = db.query("DELETE FROM ai_requests");
    if (!r) return std::unexpected(r.error().message);
    return {};
}

}  // namespace sl::ai
