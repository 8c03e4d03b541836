/*
 * Decides which clients the list shows, how many rows of them are drawn, and which tags are
 * offered. Filtering runs over parsed clients or stored rows; rows are parsed first, so both forms
 * follow the same matching rule. The matching count then goes through listWindow, and
 * nextListRequest works out the larger request that follows when the end of the drawn rows is
 * reached. Nothing is kept between calls.
 */
#include "clients/client_list.hpp"

#include "clients/client_records.hpp"
#include "store/text_fold.hpp"

#include <algorithm>
#include <set>

namespace sl::workspace {

namespace {

// The rule with the search text already in lower case ("" = no search).
bool matchesLowered(const Client& c, std::string_view needle, const ClientFilter& filter) {
    if (!needle.empty()) {
        bool found = false;
        // Each field is searched on its own, so a search text cannot match across the end of one
        // field and the start of the next.
        for (const std::string* field : {&c.name, &c.birthPlace, &c.email, &c.tagText}) {
            if (store::lowerCase(*field).find(needle) != std::string::npos) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    if (filter.status != "all" && c.status != filter.status) return false;
    std::string_view tag = store::trimView(filter.tag);
    if (!tag.empty() && !store::hasTag(c.tags, tag)) return false;
    return true;
}

// Parses all rows up front, so the row overload of tagSuggestions can share the code for clients.
std::vector<Client> records(const store::Rows& rows) {
    std::vector<Client> out;
    out.reserve(rows.size());
    for (const auto& r : rows) out.push_back(clientFromRow(r));
    return out;
}

}  // namespace

bool clientMatches(const Client& client, const ClientFilter& filter) {
    const std::string needle = filter.search.empty() ? std::string() : store::lowerCase(filter.search);
    return matchesLowered(client, needle, filter);
}

bool clientMatches(const store::Row& client, const ClientFilter& filter) {
    return clientMatches(clientFromRow(client), filter);
}

// Lowers the search text once for the whole list instead of once per client. The pointers lead
// into the caller's vector and are valid only while it lives and is not resized.
std::vector<const Client*> matchingClients(const std::vector<Client>& clients, const ClientFilter& filter) {
    const std::string needle = filter.search.empty() ? std::string() : store::lowerCase(filter.search);
    std::vector<const Client*> out;
    for (const auto& c : clients)
        if (matchesLowered(c, needle, filter)) out.push_back(&c);
    return out;
}

store::Rows filterClients(const store::Rows& clients, const ClientFilter& filter) {
    store::Rows out;
    for (const auto& c : clients)
        if (clientMatches(c, filter)) out.push_back(c);
    return out;
}

// Each row is parsed into a temporary client for the test only; the pointer kept is to the row
// itself.
std::vector<const store::Row*> matchingClients(const store::Rows& clients, const ClientFilter& filter) {
    std::vector<const store::Row*> out;
    for (const auto& c : clients)
        if (clientMatches(c, filter)) out.push_back(&c);
    return out;
}

ListWindow listWindow(std::size_t matching, std::size_t requested) {
    const std::size_t want = std::max(requested, kClientListPage);
    // With 95 matches, a request for 0 shows 40 and one for 80 shows 80, both with more to come; a
    // request for 120 shows 95 and ends the list.
    return {std::min(matching, want), matching > want};
}

std::size_t nextListRequest(std::size_t shown, std::size_t requestedBefore) {
    // With 40 shown and 0 requested before, this gives 80; the same marker reported again gives
    // max(80, 80), still 80.
    return std::max(requestedBefore, std::max(shown, kClientListPage) + kClientListPage);
}

// A status other than the two named ones counts in the total only, so active and passive need not
// add up to it.
StatusCounts statusCounts(const std::vector<Client>& clients) {
    StatusCounts n;
    for (const auto& c : clients) {
        ++n.all;
        if (c.status == "active") ++n.active;
        else if (c.status == "passive") ++n.passive;
    }
    return n;
}

StatusCounts statusCounts(const store::Rows& clients) {
    StatusCounts n;
    for (const auto& c : clients) {
        ++n.all;
        const std::string status = c.text("status");
        if (status == "active") ++n.active;
        else if (status == "passive") ++n.passive;
    }
    return n;
}

std::vector<std::string> tagSuggestions(const std::vector<Client>& clients,
                                        const std::function<bool(std::string_view, std::string_view)>& less) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& c : clients)
        for (const auto& tag : c.tags)
            if (seen.insert(store::lowerCase(tag)).second) out.push_back(tag);
    // The sort is stable, so tags that compare as equal keep the order they were first met in.
    // Without a comparison function the whole result stays in that order.
    if (less) std::stable_sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) { return less(a, b); });
    return out;
}

std::vector<std::string> tagSuggestions(const store::Rows& clients,
                                        const std::function<bool(std::string_view, std::string_view)>& less) {
    return tagSuggestions(records(clients), less);
}

std::vector<std::string> remainingSuggestions(const std::vector<std::string>& suggestions,
                                              const std::vector<std::string>& present) {
    std::vector<std::string> out;
    for (const auto& s : suggestions)
        if (!store::hasTag(present, s)) out.push_back(s);
    return out;
}

}  // namespace sl::workspace
