#include "clients/atlas_places.hpp"

#include "atlas/atlas.hpp"
#include "store/text_fold.hpp"

#include <atomic>
#include <thread>

namespace sl::store {
namespace {

PlaceResult resultOf(const atlas::Place& p, std::string_view language) {
    PlaceResult r;
    r.name = p.name;
    // "Zürich, Zürich, Switzerland" says the region twice.
    if (atlas::foldForSearch(p.region) != atlas::foldForSearch(p.name)) r.admin1 = p.region;
    r.countryCode = p.countryCode;
    r.country = atlas::countryName(p.countryCode, language.empty() ? "en" : language);
    r.latitude = p.latitude;
    r.longitude = p.longitude;
    r.timezone = p.zone;
    r.population = p.population;
    return r;
}

}  // namespace

std::vector<PlaceResult> atlasSearchPlaces(std::string_view text, std::string_view language, int count) {
    std::vector<PlaceResult> out;
    if (count <= 0) return out;
    for (const atlas::Place& p : atlas::Atlas::builtIn().search(trimView(text), static_cast<std::size_t>(count)))
        out.push_back(resultOf(p, language));
    return out;
}

std::optional<ResolvedPlace> atlasLookupPlace(std::string_view placeText) {
    // A place of exactly that name first ("Roma" is not Roman), else the
    // first that starts with it, as the search list would show it.
    auto hits = atlas::Atlas::builtIn().searchWholeName(trimView(placeText), 1);
    if (hits.empty()) hits = atlas::Atlas::builtIn().search(trimView(placeText), 1);
    if (hits.empty()) return std::nullopt;
    ResolvedPlace r = resultOf(hits.front(), "en").resolved();
    r.label.clear();
    return r;
}

void warmAtlas() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    std::thread([] { atlas::Atlas::warm(); }).detach();
}

}  // namespace sl::store
