// Which client the birthplace review shows first and next, and its badges.
#include "clients/place_review.hpp"
#include "clients/client.hpp"
#include "unit/clients/client_rows.hpp"

#include <gtest/gtest.h>

using namespace sl::store;
using sl::testing::clientRow;

namespace {

using sl::workspace::Client;
using Clients = std::vector<Client>;

// Clients as the reload builds them from their rows.
Client resolved(const char* id, const char* place, const char* country) {
    return sl::workspace::clientFromRow(clientRow({{"id", id}, {"name", id}, {"birth_place", place}, {"latitude", 1.0}, {"longitude", 2.0},
                      {"timezone", "UTC"}, {"country", country}}));
}
Client unresolved(const char* id, const char* place) {
    return sl::workspace::clientFromRow(clientRow({{"id", id}, {"name", id}, {"birth_place", place}}));
}

}  // namespace

TEST(PlaceReview, BadgeByTheFirstRuleThatApplies) {
    std::set<std::string> updated{"u"};
    EXPECT_EQ(reviewBadge(resolved("u", "Paris, France", "United States"), updated), ReviewBadge::Updated);
    EXPECT_EQ(reviewBadge(unresolved("u", "Paris"), updated), ReviewBadge::Updated);
    EXPECT_EQ(reviewBadge(resolved("m", "Paris, France", "United States"), updated), ReviewBadge::CountryMismatch);
    EXPECT_EQ(reviewBadge(resolved("r", "Austin, Texas, USA", "United States"), updated), ReviewBadge::Resolved);
    EXPECT_EQ(reviewBadge(unresolved("n", "Paris, France"), updated), ReviewBadge::NoCoordinates);
    // Only latitude is not enough.
    auto half = sl::workspace::clientFromRow(clientRow({{"id", "h"}, {"birth_place", "X"}, {"latitude", 1.0}}));
    EXPECT_EQ(reviewBadge(half, updated), ReviewBadge::NoCoordinates);
}

TEST(PlaceReview, OpensOnTheFirstClientThatNeedsAttention) {
    Clients ok{resolved("a", "Austin, Texas, USA", "United States"), resolved("b", "Lyon", "France")};
    EXPECT_EQ(firstReviewClient(ok), "a");  // nothing to fix: the first client
    Clients mixed{resolved("a", "Austin, USA", "United States"), resolved("b", "Paris, France", "Germany"),
               unresolved("c", "Oslo")};
    EXPECT_EQ(firstReviewClient(mixed), "b");  // a mismatch counts as well
    EXPECT_EQ(firstReviewClient({}), std::nullopt);
}

TEST(PlaceReview, NextSkipsTheCurrentTheResolvedAndTheUpdated) {
    Clients list{unresolved("a", "A"), resolved("b", "B", ""), unresolved("c", "C"), unresolved("d", "D")};
    EXPECT_EQ(nextReviewClient(list, "a", {"a"}), "c");
    EXPECT_EQ(nextReviewClient(list, "c", {"a", "c"}), "d");
    EXPECT_EQ(nextReviewClient(list, "d", {"a", "c", "d"}), std::nullopt);
    // Mismatches are not revisited automatically, only missing coordinates.
    Clients mism{unresolved("a", "A"), resolved("b", "Paris, France", "Spain")};
    EXPECT_EQ(nextReviewClient(mism, "a", {"a"}), std::nullopt);
}

TEST(PlaceReview, SelectingShowsTheStoredPlaceAsResolvedWhenItHasCoordinates) {
    PlaceReview review;
    review.updated = {"x"};
    selectReviewClient(review, resolved("a", "Lyon, France", "France"));
    EXPECT_EQ(review.clientId, "a");
    EXPECT_EQ(review.placeText, "Lyon, France");
    ASSERT_TRUE(review.place);
    EXPECT_EQ(*review.place, (ResolvedPlace{"Lyon, France", 1.0, 2.0, "UTC", "France"}));
    selectReviewClient(review, unresolved("b", "Oslo"));
    EXPECT_EQ(review.placeText, "Oslo");
    EXPECT_FALSE(review.place);
    EXPECT_EQ(review.updated, (std::set<std::string>{"x"}));
}
