#pragma once
// The client record the clients feature's views and rules read: built once
// from a database row by the reload (tags parsed once), instead of every view
// reading columns by name and parsing the tag text on every render.
//
//   for (const Client& c : clientDirectory(s)) … c.name … c.tags …
//   const Client* c = findClientRecord(s, id);
#include "store/value.hpp"
#include "workspace/state.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::workspace {

struct Client {
    std::string id;
    std::string name;
    // The stored birth date as a date (nullopt: none, or unreadable) and as
    // text: "YYYY-MM-DD", or what was stored when it is no readable date.
    std::string birthDateText;
    std::optional<store::CalendarDate> birthDate;
    std::string birthTime;  // as stored, "HH:MM:SS"
    std::string birthPlace;
    std::string email;
    std::string phone;
    std::string referralSource;
    std::string status;  // "active" | "passive"
    std::string country;
    std::string timezone;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::string tagText;            // as stored: "a, b"
    std::vector<std::string> tags;  // parsed: trimmed, no duplicates in any letter case

    bool passive() const { return status == "passive"; }
    bool active() const { return status == "active"; }
    bool hasCoordinates() const { return latitude.has_value() && longitude.has_value(); }
};

// The record of a `clients` row (a column that is missing or NULL reads as
// empty / nullopt).
Client clientFromRow(const store::Row& row);

// Every loaded client as records, in list order (name ascending): the records
// of WorkspaceData::clients, rebuilt by the reload, or here when the list was
// filled otherwise (tests).
const std::vector<Client>& clientDirectory(const WorkspaceState& s);
// The record of a loaded client, or nullptr.
const Client* findClientRecord(const WorkspaceState& s, std::string_view id);
// Rebuilds the records from WorkspaceData::clients (the clients feature's
// reload hook).
void rebuildClientDirectory(WorkspaceState& s);
// Changes whenever the records are built again: what is derived from every
// client may be kept until it changes.
std::uint64_t clientDirectoryVersion(const WorkspaceState& s);

}  // namespace sl::workspace
