#pragma once
// State and rules of the client dialogs' fields: the birthplace search (used
// by the new/edit form, the birthplace review and the relocation picker) and
// the tag field. Pure: the actions run the network requests and statements.
#include "clients/client_records.hpp"
#include "clients/geocoding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sl::workspace {

// One birthplace search field.
struct PlaceSearch {
    std::string text;
    std::vector<store::PlaceResult> results;
    bool listOpen = false;
    bool answered = false;  // an answer arrived for the current text
    // Increases with every request; an answer carrying an older number is
    // ignored (its text was replaced while it was under way).
    std::uint64_t sequence = 0;
    std::optional<store::ResolvedPlace> resolved;
    bool picked = false;  // `resolved` came from a pick in this field
    // The text the last search was started for (or that a pick or a stored
    // place set). Other requests of the form also carry the field's text
    // into `text` without searching; the field's own report then still
    // searches for it.
    std::string searched;

    // Shown as resolved only while the text is still the one it resolved.
    bool isResolved() const { return resolved.has_value(); }
};

// A new text typed into the field. Typing after a pick drops the resolved
// place. Returns the request number to search with, or nullopt when the
// trimmed text is shorter than 2 characters (results cleared, list closed)
// or did not change.
std::optional<std::uint64_t> placeTextChanged(PlaceSearch& field, std::string text);
// The answer of request `sequence`: kept and the list opened, unless a newer
// request was made meanwhile.
bool placeAnswered(PlaceSearch& field, std::uint64_t sequence, std::vector<store::PlaceResult> results);
// Picks result `index`: the text becomes its label, the place is resolved,
// the results are cleared and the list closes. False for a stale index.
bool pickPlace(PlaceSearch& field, std::size_t index);
// The field reports its text (typing, or focus): a search for it starts
// unless one already ran for exactly this text, whatever carried the text in
// before (a form request sent as the field was left, a focus after a quick
// Tab). Returns the request number to search with; nullopt when no search
// is needed (the held list reopens) or the text is too short.
std::optional<std::uint64_t> placeSearchFor(PlaceSearch& field, std::string text);
// Focus reopens the list when results are held.
void reopenPlaceList(PlaceSearch& field);
void closePlaceList(PlaceSearch& field);
// A field set to a stored place (edit form, review): resolved, not picked.
PlaceSearch placeFieldFor(std::string text, std::optional<store::ResolvedPlace> resolved);
// Whether the hint "Pick your exact city …" shows under the field.
bool showPickHint(const PlaceSearch& field);

enum class TagAddResult { Added, Duplicate, Empty };
// Adds the typed text as a tag: trimmed; nothing when empty; refused when the
// same tag exists in any letter case.
TagAddResult addTag(std::vector<std::string>& tags, std::string_view typed);
// Removes the tag at `index` (out of range: nothing).
void removeTag(std::vector<std::string>& tags, std::size_t index);

// The new/edit-client dialog.
struct ClientFormState {
    bool open = false;
    // The row being edited; none for a new client.
    std::optional<store::Row> editing;
    store::ClientForm values;  // name … tags; place comes from `place`
    std::string tagText;       // typed but not yet added
    PlaceSearch place;
    // The row's version (xmin) when the form opened or last met a newer
    // row: a save is refused when the row has moved on since.
    std::string version;
    // A save found the row changed elsewhere: the row as it is now, shown
    // beside the typed values (a second save keeps the typed ones).
    std::optional<store::Row> newer;
    // A save found the client deleted elsewhere; the typed values stay.
    bool gone = false;
};

// The edit form filled from a row: the stored place shown as resolved when
// it has coordinates (which is not a pick).
ClientFormState editFormFor(const store::Row& client);
// The form values to save: the fields, the pending tag text added as a tag,
// and the resolved place (with whether it was picked).
store::ClientForm formToSave(const ClientFormState& form);

}  // namespace sl::workspace
