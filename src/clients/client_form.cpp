#include "clients/client_form.hpp"

#include "store/text_fold.hpp"

namespace sl::workspace {

std::optional<std::uint64_t> placeTextChanged(PlaceSearch& field, std::string text) {
    if (text == field.text) return std::nullopt;
    field.text = std::move(text);
    if (field.resolved) {
        field.resolved.reset();
        field.picked = false;
    }
    if (store::codePointCount(store::trimView(field.text)) < 2) {
        field.results.clear();
        field.listOpen = false;
        field.answered = false;
        ++field.sequence;  // an answer still under way is now stale
        return std::nullopt;
    }
    return ++field.sequence;
}

bool placeAnswered(PlaceSearch& field, std::uint64_t sequence, std::vector<store::PlaceResult> results) {
    if (sequence != field.sequence) return false;
    field.results = std::move(results);
    field.answered = true;
    field.listOpen = true;
    return true;
}

std::optional<std::uint64_t> placeSearchFor(PlaceSearch& field, std::string text) {
    if (text != field.text) {
        auto sequence = placeTextChanged(field, std::move(text));
        if (sequence) field.searched = field.text;
        return sequence;
    }
    if (text == field.searched || store::codePointCount(store::trimView(field.text)) < 2) {
        reopenPlaceList(field);
        return std::nullopt;
    }
    field.searched = field.text;
    return ++field.sequence;
}

bool pickPlace(PlaceSearch& field, std::size_t index) {
    if (index >= field.results.size()) return false;
    store::ResolvedPlace p = field.results[index].resolved();
    field.text = p.label;
    field.searched = p.label;
    field.resolved = std::move(p);
    field.picked = true;
    field.results.clear();
    field.answered = false;
    field.listOpen = false;
    ++field.sequence;
    return true;
}

void reopenPlaceList(PlaceSearch& field) {
    if (!field.results.empty()) field.listOpen = true;
}

void closePlaceList(PlaceSearch& field) { field.listOpen = false; }

PlaceSearch placeFieldFor(std::string text, std::optional<store::ResolvedPlace> resolved) {
    PlaceSearch f;
    f.text = std::move(text);
    f.searched = f.text;
    f.resolved = std::move(resolved);
    return f;
}

bool showPickHint(const PlaceSearch& field) {
    return !field.resolved && store::codePointCount(field.text) >= 2;
}

TagAddResult addTag(std::vector<std::string>& tags, std::string_view typed) {
    std::string_view tag = store::trimView(typed);
    if (tag.empty()) return TagAddResult::Empty;
    if (store::hasTag(tags, tag)) return TagAddResult::Duplicate;
    tags.emplace_back(tag);
    return TagAddResult::Added;
}

void removeTag(std::vector<std::string>& tags, std::size_t index) {
    if (index < tags.size()) tags.erase(tags.begin() + static_cast<std::ptrdiff_t>(index));
}

ClientFormState editFormFor(const store::Row& client) {
    ClientFormState f;
    f.open = true;
    f.editing = client;
    if (client.has("row_version")) f.version = client.text("row_version");
    f.values = store::clientFormFrom(client);
    f.place = placeFieldFor(f.values.birthPlace, f.values.place);
    return f;
}

store::ClientForm formToSave(const ClientFormState& form) {
    store::ClientForm v = form.values;
    v.birthPlace = form.place.text;
    addTag(v.tags, form.tagText);
    v.place = form.place.resolved;
    v.placePicked = form.place.resolved && form.place.picked;
    return v;
}

}  // namespace sl::workspace
