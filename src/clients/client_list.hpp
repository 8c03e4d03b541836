#pragma once
// The sidebar's client list: which clients the search, status switch and tag
// filter let through, the status counts, and the tag suggestions.
#include "clients/client.hpp"
#include "store/value.hpp"

#include <cstddef>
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
bool clientMatches(const Client& client, const ClientFilter& filter);
bool clientMatches(const store::Row& client, const ClientFilter& filter);
// The matching records, in list order (no record is copied): what the list
// draws from on every render.
std::vector<const Client*> matchingClients(const std::vector<Client>& clients, const ClientFilter& filter);
// The clients that match, in list order.
store::Rows filterClients(const store::Rows& clients, const ClientFilter& filter);
// The same, as pointers into `clients` (no row is copied): what the list draws
// from on every render.
std::vector<const store::Row*> matchingClients(const store::Rows& clients, const ClientFilter& filter);

// The list draws a page of rows at a time: a practice of thousands of clients
// would otherwise send every row with every answer that shows the list. A
// marker after the last drawn row asks for the next page when it scrolls into
// view; a new search text, status or tag starts again at the first page.
inline constexpr std::size_t kClientListPage = 40;

struct ListWindow {
    std::size_t shown = 0;  // rows drawn, from the top of the filtered list
    bool more = false;      // rows remain below: draw the marker
};
// The rows drawn for `matching` clients when `requested` rows were asked for
// (fewer than a page, 0 included, counts as one page).
ListWindow listWindow(std::size_t matching, std::size_t requested);
// What to ask for after the marker of a list showing `shown` rows came into
// view, given what was asked before: never less than before, so a second
// request for the same marker adds nothing.
std::size_t nextListRequest(std::size_t shown, std::size_t requestedBefore);

struct StatusCounts {
    int all = 0, active = 0, passive = 0;
};
// Over all clients, whatever the search and tag filter.
StatusCounts statusCounts(const std::vector<Client>& clients);
StatusCounts statusCounts(const store::Rows& clients);

// Every distinct tag of all clients (distinct in lower case; the first
// spelling met in list order wins), sorted with `less` (the interface
// language's collation).
std::vector<std::string> tagSuggestions(const std::vector<Client>& clients,
                                        const std::function<bool(std::string_view, std::string_view)>& less);
std::vector<std::string> tagSuggestions(const store::Rows& clients,
                                        const std::function<bool(std::string_view, std::string_view)>& less);

// The suggestions the tag field offers: those not already present (in any
// letter case).
std::vector<std::string> remainingSuggestions(const std::vector<std::string>& suggestions,
                                              const std::vector<std::string>& present);

}  // namespace sl::workspace
