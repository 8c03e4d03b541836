#pragma once
// Client records: the tag text format, the country plausibility check, and
// the statements behind the new-client and edit-client forms, the coordinate
// fill-in before a chart, and the bulk "Resolve Client Locations" action.
//
// Birthplace coordinates come from the geocoding search (geocoding.hpp); a
// client without them is still a valid client, and its chart actions ask for
// them again through ensureCoordinates.
#include "store/database.hpp"
#include "clients/geocoding.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::store {

// ---- tags ---------------------------------------------------------------

// Splits on ",", trims, drops empty pieces and every piece whose lower-case
// form equals an earlier one (the first spelling wins); keeps the order.
std::vector<std::string> parseTags(std::string_view tagText);
// The tags joined by ", " after parsing them joined with "," (so a comma
// typed inside a tag splits it, and duplicates go); nullopt when none remain.
std::optional<std::string> joinTags(const std::vector<std::string>& tags);
// True when `tags` holds `tag` in any letter case.
bool hasTag(const std::vector<std::string>& tags, std::string_view tag);

// ---- country plausibility -------------------------------------------------

// True when the stored country does not appear in the birthplace text (nor
// one of its accepted spellings, e.g. "usa" for "united states"). False when
// there is no country or the birthplace has fewer than two non-empty
// comma-separated parts (a bare city cannot disagree with anything).
bool countryMismatch(std::string_view birthPlace, std::string_view country);
bool countryMismatch(const Row& client);

// Latitude and longitude both present.
bool hasCoordinates(const Row& client);

// ---- the client form ------------------------------------------------------

// The values of the new/edit-client form, as typed.
struct ClientForm {
    std::string name;
    std::string birthDate;  // "YYYY-MM-DD"
    std::string birthTime;  // "HH:MM"
    std::string birthPlace;
    std::string email;
    std::string phone;
    std::string referral;
    std::vector<std::string> tags;
    // The resolved place shown under the birthplace field: a pick from the
    // search, or (edit form) the stored coordinates it opened with.
    std::optional<ResolvedPlace> place;
    // True only when `place` came from a pick in the search during this
    // editing; a prefilled place is not a pick.
    bool placePicked = false;

    bool operator==(const ClientForm&) const = default;
};

// The edit form filled from a stored row: time cut to HH:MM, the stored
// coordinates as the resolved place (label = birthplace) when present.
ClientForm clientFormFrom(const Row& client);

enum class SaveProblem {
    MissingFields,  // alert "Please fill in all mandatory (*) fields."; nothing written
    Database,       // logged; the form stays open with its values
    Changed,        // the row changed since its version was read; nothing written
    Gone,           // the client was deleted meanwhile; nothing written
};

struct SaveFailure {
    SaveProblem problem;
    std::string message;  // the database's message for SaveProblem::Database
    std::optional<Row> newer = std::nullopt;  // SaveProblem::Changed: the row as it is now (with row_version)
};

// The client row as stored now, with its version (PostgreSQL's xmin, as
// text) in the extra column "row_version": what an edit form opens with.
// nullopt when the client does not exist; a failure is returned.
std::expected<std::optional<Row>, DbError> clientWithVersion(Database& db, std::string_view id);

// Name, birth date, birth time and birthplace all non-blank.
bool hasMandatoryFields(const ClientForm& form);

// Inserts a new (active) client. Coordinates: the picked place, else the
// silent lookup of the place text, else none. A database failure is logged
// as "Müşteri eklenirken hata oluştu:".
std::expected<void, SaveFailure> createClient(Database& db, const ClientForm& form,
                                                     const PlaceLookup& lookup = defaultPlaceLookup());

// Updates the client `stored` (the row the form was opened with).
// Coordinates, first rule that applies:
//   (a) a place picked during this edit → its values (empty country → NULL);
//   (b) the trimmed place text differs from the trimmed stored birthplace →
//       the lookup of the new text (all four NULL when nothing is found);
//   (c) otherwise the stored latitude, longitude, time zone and country.
// With `version` (the row_version the form opened with) the update happens
// only while the row still has it: another program's change in between is
// refused as SaveProblem::Changed (with the newer row), a delete as
// SaveProblem::Gone, and nothing is overwritten. An empty version writes
// unconditionally.
// Returns the row read back. A failure is logged as "Client update failed:".
std::expected<Row, SaveFailure> updateClient(Database& db, const Row& stored, const ClientForm& form,
                                             const PlaceLookup& lookup = defaultPlaceLookup(),
                                             const std::string& version = {});

// Writes resolved coordinates of one client (empty country → NULL).
std::expected<void, DbError> storeCoordinates(Database& db, std::string_view clientId, const ResolvedPlace& place);

// The row unchanged when it has coordinates; otherwise the lookup of its
// birthplace, stored (a failed write is logged as "Failed to persist
// geocode:" and the found place is still returned in the row), or the row
// unchanged when nothing is found.
Row ensureCoordinates(Database& db, Row client, const PlaceLookup& lookup = defaultPlaceLookup());

// Looks every client without coordinates up, one after another, and stores
// what is found. Returns how many were resolved; a database failure stops the
// run and is logged as "Geocode backfill failed:".
std::expected<int, DbError> resolveClientLocations(Database& db, const PlaceLookup& lookup = defaultPlaceLookup());

// "UPDATE clients SET status = $1 WHERE id = $2" with the other status.
std::string toggledStatus(std::string_view status);
std::expected<void, DbError> setClientStatus(Database& db, std::string_view clientId, std::string_view status);

// Deletes the client; its sessions, packages and alerts go with it through
// the cascading foreign keys.
std::expected<void, DbError> deleteClient(Database& db, std::string_view clientId);

}  // namespace sl::store
