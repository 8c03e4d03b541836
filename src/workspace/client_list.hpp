#pragma once
// The sidebar's client list: which clients the search, status switch and tag
// filter let through, the status counts, and the tag suggestions.
#include "store/value.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::workspace {

struct ClientFilter {
    std::string search;          // matched in lower case, not trimmed
    std::string status = "all";  // "all" | "active" | "passive"
    std::string tag;             // "" (or blank) lets every client through
};

// The search text (lower case) occurs in the name, birthplace, e-mail or tag
// text (lower case); the status matches; the parsed tags hold the trimmed tag
// filter in any letter case.
bool clientMatches(const store::Row& client, const ClientFilter& filter);
// The clients that match, in list order.
store::Rows filterClients(const store::Rows& clients, const ClientFilter& filter);

struct StatusCounts {
    int all = 0, active = 0, passive = 0;
};
// Over all clients, whatever the search and tag filter.
StatusCounts statusCounts(const store::Rows& clients);

// Every distinct tag of all clients (distinct in lower case; the first
// spelling met in list order wins), sorted with `less` (the interface
// language's collation).
std::vector<std::string> tagSuggestions(const store::Rows& clients,
                                        const std::function<bool(std::string_view, std::string_view)>& less);

// The suggestions the tag field offers: those not already present (in any
// letter case).
std::vector<std::string> remainingSuggestions(const std::vector<std::string>& suggestions,
                                              const std::vector<std::string>& present);

}  // namespace sl::workspace
