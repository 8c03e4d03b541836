#pragma once
// "Review & Fix Birth Places": which client to look at first and next, the
// badge each client carries in the review list, and saving a re-picked city.
// Clients are taken in list order (the workspace's name-ascending list).
#include "clients/client.hpp"
#include "clients/geocoding.hpp"
#include "store/database.hpp"

#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sl::store {

enum class ReviewBadge {
    Updated,          // saved in this dialog: "✓ Updated" (green)
    CountryMismatch,  // coordinates, but the country is not in the text: "⚠ Country mismatch" (red)
    Resolved,         // coordinates: "Resolved"
    NoCoordinates,    // "⚠ No coordinates" (gold)
};

// The review state of the dialog (lives only while it is open).
struct PlaceReview {
    std::optional<std::string> clientId;  // the client under review
    std::string placeText;
    std::optional<ResolvedPlace> place;
    std::set<std::string> updated;  // ids saved since the dialog opened
};

ReviewBadge reviewBadge(const workspace::Client& client, const std::set<std::string>& updated);

// On opening: the first client without coordinates or with a country
// mismatch; else the first client; none when the list is empty.
std::optional<std::string> firstReviewClient(const std::vector<workspace::Client>& clients);

// After a save: the first client in list order, other than `currentId`, that
// has no coordinates and is not in `updated`.
std::optional<std::string> nextReviewClient(const std::vector<workspace::Client>& clients, std::string_view currentId,
                                            const std::set<std::string>& updated);

// The review selected on `client`: place text = its birthplace, resolved
// place = {birthplace, stored coordinates} when it has them. Keeps `updated`.
void selectReviewClient(PlaceReview& review, const workspace::Client& client);

// Stores the re-picked place's coordinates (empty country → NULL) and, when
// the place's label is not empty and differs from the stored birthplace, the
// label as the new birthplace. Returns the row with those changes applied. A
// failure is logged as "Birth-place review save failed:".
std::expected<Row, DbError> saveReviewedPlace(Database& db, const Row& client, const ResolvedPlace& place);

}  // namespace sl::store
