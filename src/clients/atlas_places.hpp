#pragma once
// The birthplace search and the silent lookup over the offline atlas (the
// default; the online geocoder is a setting). Same records as the online
// service gives, so the field, the review and the imports treat both alike.
#include "clients/geocoding.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace sl::store {

// At most `count` atlas places for the typed text; country names in the
// interface language.
std::vector<PlaceResult> atlasSearchPlaces(std::string_view text, std::string_view language, int count = 8);

// The first atlas place for a stored place text ("Springfield, Illinois,
// United States" narrows by the parts after the first comma). The label is
// left empty, as the online lookup leaves it.
std::optional<ResolvedPlace> atlasLookupPlace(std::string_view placeText);

// Starts reading the built-in atlas on a worker, so the first keystroke does
// not wait for it; does nothing once it is read.
void warmAtlas();

}  // namespace sl::store
