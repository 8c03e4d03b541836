#include "clients/place_review.hpp"

#include "clients/client_records.hpp"
#include "store/diag_log.hpp"

namespace sl::store {

ReviewBadge reviewBadge(const Row& client, const std::set<std::string>& updated) {
    if (updated.contains(client.text("id"))) return ReviewBadge::Updated;
    if (hasCoordinates(client)) return countryMismatch(client) ? ReviewBadge::CountryMismatch : ReviewBadge::Resolved;
    return ReviewBadge::NoCoordinates;
}

std::optional<std::string> firstReviewClient(const Rows& clients) {
    for (const Row& c : clients)
        if (!hasCoordinates(c) || countryMismatch(c)) return c.text("id");
    if (!clients.empty()) return clients.front().text("id");
    return std::nullopt;
}

std::optional<std::string> nextReviewClient(const Rows& clients, std::string_view currentId,
                                            const std::set<std::string>& updated) {
    for (const Row& c : clients) {
        std::string id = c.text("id");
        if (id != currentId && !hasCoordinates(c) && !updated.contains(id)) return id;
    }
    return std::nullopt;
}

void selectReviewClient(PlaceReview& review, const Row& client) {
    review.clientId = client.text("id");
    review.placeText = client.text("birth_place");
    review.place.reset();
    if (hasCoordinates(client))
        review.place = ResolvedPlace{review.placeText, client.number("latitude"), client.number("longitude"),
                                     client.text("timezone"), client.text("country")};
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
