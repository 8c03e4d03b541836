#include "clients/place_review.hpp"

#include "clients/client_records.hpp"
#include "store/diag_log.hpp"

namespace sl::store {

namespace {

// A stored country (NULL reads as empty) the birthplace text does not name.
bool countryMismatch(const workspace::Client& c) { return store::countryMismatch(c.birthPlace, c.country); }

}  // namespace

ReviewBadge reviewBadge(const workspace::Client& client, const std::set<std::string>& updated) {
    if (updated.contains(client.id)) return ReviewBadge::Updated;
    if (client.hasCoordinates()) return countryMismatch(client) ? ReviewBadge::CountryMismatch : ReviewBadge::Resolved;
    return ReviewBadge::NoCoordinates;
}

std::optional<std::string> firstReviewClient(const std::vector<workspace::Client>& clients) {
    for (const auto& c : clients)
        if (!c.hasCoordinates() || countryMismatch(c)) return c.id;
    if (!clients.empty()) return clients.front().id;
    return std::nullopt;
}

std::optional<std::string> nextReviewClient(const std::vector<workspace::Client>& clients, std::string_view currentId,
                                            const std::set<std::string>& updated) {
    for (const auto& c : clients)
        if (c.id != currentId && !c.hasCoordinates() && !updated.contains(c.id)) return c.id;
    return std::nullopt;
}

void selectReviewClient(PlaceReview& review, const workspace::Client& client) {
    review.clientId = client.id;
    review.placeText = client.birthPlace;
    review.place.reset();
    if (client.hasCoordinates())
        review.place = ResolvedPlace{review.placeText, *client.latitude, *client.longitude, client.timezone,
                                     client.country};
}

std::expected<Row, DbError> saveReviewedPlace(Database& db, const Row& client, const ResolvedPlace& place) {
    const std::string id = client.text("id");
    auto fail = [](const DbError& e) {
        logError("Birth-place review save failed:", e.message);
        return std::unexpected(e);
    };
    if (auto r = storeCoordinates(db, id, place); !r) return fail(r.error());
    Row updated = client;
    updated.set("latitude", place.latitude);
    updated.set("longitude", place.longitude);
    updated.set("timezone", place.timezone);
    updated.set("country", place.country.empty() ? Value(nullptr) : Value(place.country));
    if (!place.label.empty() && place.label != client.text("birth_place")) {
        auto r = db.query("UPDATE clients SET birth_place = $1 WHERE id = $2", {place.label, id});
        if (!r) return fail(r.error());
        updated.set("birth_place", place.label);
    }
    // The row as stored: the server stamps who changed it and when.
    if (auto back = db.query("SELECT * FROM clients WHERE id = $1", {id}); back && !back->empty())
        return std::move(back->front());
    return updated;
}

}  // namespace sl::store
