#pragma once
// The record of what went to the AI service: one row per request made (when,
// which feature, about which client, how many bytes, how it was answered).
// Never the key, the prompt or the answer. The astrologer reads and clears it
// in the settings; backups carry it.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "store/database.hpp"

namespace sl::ai {

struct SentRequest {
    std::int64_t sentAtUtcMs = 0;
    std::string feature;   // featureKey()
    std::string clientId;  // "" for the practice as a whole
    std::int64_t bytesSent = 0;
    std::string status;    // "answered" or the failure as its alert words it
};

std::expected<void, std::string> recordSent(store::Database& db, std::string_view feature, std::string_view clientId,
                                            std::size_t bytesSent, std::string_view status);
// Newest first, at most `limit` rows.
std::expected<std::vector<SentRequest>, std::string> listSent(store::Database& db, int limit = 500);
std::expected<void, std::string> clearSent(store::Database& db);

}  // namespace sl::ai
