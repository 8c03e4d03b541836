#pragma once
// The clients feature: the client list, the dashboard, the client card, the
// new/edit-client dialog with its birthplace search and tag field, the
// birthplace review and the bulk location fill-in.
//
// Routes (POST /act/…):
//   client/open id · client/status id · client/delete id · client/back
//   client-form/new · client-form/edit id · client-form/fields · client-form/save
//   client-form/tag-add · client-form/tag-remove index
//   place/input field,place · place/pick field,index · place/close field
//        (field: "create" | "edit" | "review" | "relocation")
//   list/tag tag · card/charts · card/chart run · card/partner id
//   card/relocation-draw · birthplaces/resolve-all · birthplaces/review
//   review/select id · review/save · review/open-card
// Entries that belong to other features are handed to their routes when
// those are registered (chart/open, timemap/open, journey/open,
// outreach/compose, backup/demo); until then they do nothing.
#include "ui/links.hpp"
#include "clients/geocoding.hpp"
#include "clients/atlas_places.hpp"
#include "clients/birthdays.hpp"
#include "clients/client.hpp"
#include "clients/client_card.hpp"
#include "clients/client_form.hpp"
#include "workspace/shell.hpp"
#include "workspace/workspace_data.hpp"

#include "clients/place_review.hpp"

#include <functional>
#include <string>
#include <vector>

namespace sl::workspace {

struct ClientsWiring {
    // The silent one-result lookup and the interactive search through the
    // online geocoder, used when the settings choose it (default: the
    // geocoding service, 8 results).
    store::PlaceLookup lookup = store::defaultPlaceLookup();
    std::function<std::vector<store::PlaceResult>(const std::string& text, const std::string& language)> search;
    // The same over the offline atlas, the default choice (tests may pass
    // their own).
    store::PlaceLookup atlasLookup = [](std::string_view text) { return store::atlasLookupPlace(text); };
    std::function<std::vector<store::PlaceResult>(const std::string& text, const std::string& language)> atlasSearch;
    ProfectionAt profection;
};

void registerClients(Shell& shell, ClientsWiring wiring);

// ---- the feature's interface state (slices of WorkspaceState) -------------

struct ClientDialogs {
    ClientFormState create;  // kept between openings until a save succeeds
    ClientFormState edit;    // refilled from the row by every Edit
};

struct PlaceReviewState {
    bool open = false;
    store::PlaceReview review;
    PlaceSearch field;
};

struct ResolveState {
    bool running = false;
};

// "Upcoming Birthdays" draws its first entries with the page (what fits
// beside the other panels; a practice of 2,000 clients has ~150 birthdays in
// the window, ~1 kB each) and the rest when "Show {n} more" is pressed; the
// count beside the title is always the whole list.
inline constexpr std::size_t kBirthdayPage = 10;
struct BirthdayPanelState {
    bool all = false;
};

// The field behind a field name, or nullptr for an unknown name.
PlaceSearch* placeFieldNamed(WorkspaceState& s, std::string_view field);

// ---- views (no SQL; state in, markup out) ---------------------------------

void renderClientListSlot(ui::Html& h, const WorkspaceState& s, const ui::Texts& t);
void renderTagFilter(ui::Html& h, const WorkspaceState& s, const ui::Texts& t);
void renderClientActions(ui::Html& h, const WorkspaceState& s, const ui::Texts& t);
void renderClientAssets(ui::Html& h, const WorkspaceState& s, const ui::Texts& t);
void renderDashboardFigures(ui::Html& h, const WorkspaceState& s, const ui::Texts& t);
void renderBirthdayPanel(ui::Html& h, const WorkspaceState& s, const ui::Texts& t,
                         const std::vector<UpcomingBirthday>& birthdays);
// The card of the selected client (false when none): draws the screen's card
// slots (Slot::CardPackages, CardSessions, CardSessionForm) in its columns.
bool renderClientCard(ui::Html& h, const WorkspaceState& s, const ui::Texts& t, const Screen& screen);
void renderClientFormDialog(ui::Html& h, const WorkspaceState& s, const ui::Texts& t, bool editing);
void renderPlaceReviewDialog(ui::Html& h, const WorkspaceState& s, const ui::Texts& t);
void renderRelocationDialog(ui::Html& h, const WorkspaceState& s, const ui::Texts& t);
void renderPartnerDialog(ui::Html& h, const WorkspaceState& s, const ui::Texts& t);
// The birthplace search field (input, result list, resolved line or hint).
void renderPlaceField(ui::Html& h, const PlaceSearch& f, const ui::Texts& t, std::string_view field,
                      std::string_view inputId, bool required);

// The digits of a phone number for WhatsApp's click-to-chat path ("" when
// there are none), and the link for a message.
std::string whatsAppDigits(std::string_view phone);
using ui::whatsappLink;  // the shared click-to-chat link
// "Hi {name}, an important cycle is approaching in your chart: {title}. …"
// in English, or its Turkish form for the Turkish interface.
std::string whatsAppMessage(std::string_view name, std::string_view title, std::string_view astrologerName,
                            bool turkish);

// Icons repeated on every row of a long list (client rows, birthday entries)
// are drawn once per page as symbols and referenced by each row: a few dozen
// bytes a row instead of the whole shape. The symbols come with the client
// assets at the end of the sidebar, which every page carries.
enum class RowIcon { Calendar, MapPin, Mail, Message };
void rowIcon(ui::Html& h, RowIcon which);
void renderRowIconSymbols(ui::Html& h);

// Short and long birth dates of a client in the interface language.
std::string shortDate(const Client& client, const ui::Texts& t);
std::string longDate(const Client& client, const ui::Texts& t);
// Short and long dates of a stored calendar date in the interface language.
std::string shortDate(const store::Row& row, const char* column, const ui::Texts& t);
std::string longDate(const store::Row& row, const char* column, const ui::Texts& t);

}  // namespace sl::workspace
