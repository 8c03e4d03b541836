// The client dialogs: the new/edit-client form with its birthplace search
// and tag field, "Review & Fix Birth Places", the relocation place picker
// and the partner picker.
#include "i18n/collation.hpp"
#include "i18n/number_format.hpp"
#include "ui/hx_vals.hpp"
#include "store/text_fold.hpp"
#include "ui/dialog.hpp"
#include "ui/icons.hpp"
#include "clients/client_icons.hpp"
#include "clients/client_list.hpp"
#include "clients/clients_feature.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <clocale>
#include <cstdio>

namespace sl::workspace {

using ui::flag;
using ui::Html;
using ui::Icon;

namespace {


std::string twoDecimals(double v) { return fmt::format("{:.2f}", v); }

// Digit grouping in the computer's own number format (not the interface
// language): ICU with the locale the environment names.
std::string grouped(std::int64_t n) { return i18n::formatInteger(n); }

void textField(Html& h, std::string_view id, std::string_view name, std::string_view type, std::string_view label,
               std::string_view value, std::string_view placeholder, bool required, bool wide = false) {
    h.open("div", {{"class", wide ? "form-field full" : "form-field"}});
    h.leaf("label", {{"for", id}, {"class", "field-label"}}, label);
    // A time recorded to the second ("14:30:45") keeps its seconds field
    // (step 1); otherwise the field stays hours and minutes, so typing
    // "0230P" still gives 02:30 PM.
    h.empty("input", {{"id", id}, {"name", name}, {"type", type}, {"class", "field"}, {"value", value},
                      {"step", "1", type == "time" && value.size() == 8},
                      {"placeholder", placeholder, !placeholder.empty()}, {"aria-required", "true", required},
                      {"autocomplete", "off"}});
    h.close("div");
}

void tagField(Html& h, const ClientFormState& f, std::string_view formName, const std::vector<std::string>& suggestions,
              const ui::Texts& t) {
    const std::string listId = fmt::format("tag-suggestions-{}", formName);
    h.open("div", {{"class", "form-field full"}});
    h.leaf("label", {{"for", fmt::format("tag-input-{}", formName)}, {"class", "field-label"}}, t.get("tagsLabel"));
    h.open("div", {{"class", "tag-field"}, {"data-tag-field", ""}});
    for (std::size_t i = 0; i < f.values.tags.size(); ++i) {
        const auto& tag = f.values.tags[i];
        h.open("span", {{"class", "tag-chip"}});
        h.text(tag);
        h.open("button", {{"type", "button"}, {"class", "chip-remove"}, {"aria-label", "Remove " + tag},
                          {"data-tag-remove", ""}, {"hx-post", "/act/client-form/tag-remove"},
                          {"hx-vals", ui::hxVals({{"index", std::to_string(i)}})}});
        ui::icon(h, Icon::Close);
        h.close("button");
        h.close("span");
    }
    h.empty("input", {{"id", fmt::format("tag-input-{}", formName)},
                      {"name", "tag-text"},
                      {"type", "text"},
                      {"class", "tag-input"},
                      {"value", f.tagText},
                      {"list", listId},
                      {"autocomplete", "off"},
                      {"data-tag-input", ""},
                      {"placeholder", t.get("tagsPlaceholder"), f.values.tags.empty()},
                      {"hx-post", "/act/client-form/tag-add"},
                      {"hx-trigger", "sl-tag-add, blur"},
                      {"hx-sync", "closest form:queue all"}});
    h.open("datalist", {{"id", listId}});
    for (const auto& s : remainingSuggestions(suggestions, f.values.tags)) h.empty("option", {{"value", s}});
    h.close("datalist");
    h.close("div");
    h.close("div");
}

}  // namespace

void renderPlaceField(Html& h, const PlaceSearch& f, const ui::Texts& t, std::string_view field,
                      std::string_view inputId, bool required) {
    const std::string indicator = fmt::format("place-searching-{}", field);
    h.open("div", {{"class", "place-field"}, {"data-place-field", field}});
    h.empty("input", {{"id", inputId},
                      {"name", "place"},
                      {"type", "text"},
                      {"class", "field"},
                      {"value", f.text},
                      {"placeholder", t.get("birthPlacePlaceholder")},
                      {"autocomplete", "off"},
                      {"aria-required", "true", required},
                      // A text field that opens a list of suggestions is a combobox;
                      // only that role may say whether its list is open.
                      {"role", "combobox"},
                      {"aria-autocomplete", "list"},
                      {"aria-expanded", f.listOpen ? "true" : "false"},
                      {"aria-controls", "place-results-" + std::string(field), f.listOpen},
                      {"hx-post", "/act/place/input"},
                      {"hx-trigger", "input changed delay:300ms, focus"},
                      {"hx-sync", "this:replace"},
                      {"hx-indicator", "#" + indicator},
                      {"hx-vals", ui::hxVals({{"field", field}})}});
    if (f.listOpen) {
        // A click outside the field closes the list and still reaches what
        // was clicked (web/app.js sends sl-dismiss).
        h.leaf("div", {{"class", "click-away"}, {"hx-post", "/act/place/close"}, {"hx-trigger", "sl-dismiss"},
                       {"hx-vals", ui::hxVals({{"field", field}})}},
               "");
        h.open("div", {{"class", "place-results"}, {"id", "place-results-" + std::string(field)}, {"role", "listbox"},
                       {"data-popup-panel", ""}});
        h.open("div", {{"class", "place-searching htmx-indicator"}, {"id", indicator}});
        h.leaf("span", {{"class", "spinner"}, {"aria-hidden", "true"}}, "");
        h.text(t.get("birthPlaceSearching"));
        h.close("div");
        if (f.results.empty()) h.leaf("p", {{"class", "place-none"}}, t.get("birthPlaceNoResults"));
        for (std::size_t i = 0; i < f.results.size(); ++i) {
            const auto& r = f.results[i];
            h.open("button", {{"type", "button"}, {"class", "place-result"}, {"role", "option"},
                              {"hx-post", "/act/place/pick"},
                              {"hx-vals", ui::hxVals({{"field", field}, {"index", std::to_string(i)}})}});
            h.leaf("span", {{"class", "place-flag"}, {"aria-hidden", "true"}}, store::flagEmoji(r.countryCode));
            h.open("span", {{"class", "place-text"}});
            h.leaf("span", {{"class", "place-label"}}, r.label());
            std::string sub = twoDecimals(r.latitude) + ", " + twoDecimals(r.longitude);
            if (!r.timezone.empty()) sub += " \u00B7 " + r.timezone;
            if (r.population) sub += " \u00B7 " + grouped(*r.population);
            h.leaf("span", {{"class", "place-sub"}}, sub);
            h.close("span");
            h.close("button");
        }
        h.close("div");
    } else {
        // Present while the list is closed too, so the first request shows progress.
        h.open("div", {{"class", "place-searching-inline htmx-indicator"}, {"id", indicator}, {"aria-hidden", "true"}});
        h.leaf("span", {{"class", "spinner"}}, "");
        h.close("div");
    }
    if (f.resolved) {
        std::string line = "\u2713 " + f.resolved->label + " \u00B7 " + twoDecimals(f.resolved->latitude) + ", " +
                           twoDecimals(f.resolved->longitude);
        if (!f.resolved->timezone.empty()) line += " \u00B7 " + f.resolved->timezone;
        h.leaf("p", {{"class", "place-resolved"}}, line);
    } else if (showPickHint(f)) {
        h.leaf("p", {{"class", "place-hint"}}, t.get("birthPlacePickHint"));
    }
    h.close("div");
}

// The save met a row changed (or deleted) by another program since the form
// opened: says so, and lists each field whose stored value now differs from
// the typed one, the two side by side.
static void renderEditConflict(Html& h, const ClientFormState& f, const ui::Texts& t) {
    if (!f.gone && !f.newer) return;
    auto box = h.scoped("div", {{"class", "form-conflict"}, {"role", "alert"}, {"id", "client-edit-conflict"}});
    if (f.gone) {
        h.leaf("p", {{"class", "form-conflict-title"}}, t.get("clientDeletedElsewhere"));
        return;
    }
    h.leaf("p", {{"class", "form-conflict-title"}}, t.get("clientChangedElsewhere"));
    h.leaf("p", {{"class", "form-conflict-hint"}}, t.get("changedElsewhereHint"));
    const store::ClientForm now = store::clientFormFrom(*f.newer);
    const store::ClientForm typed = formToSave(f);
    auto tags = [](const std::vector<std::string>& v) { return store::joinTags(v).value_or(""); };
    struct Line {
        std::string_view label;
        std::string stored, mine;
    };
    const Line lines[] = {
        {t.get("nameSurname"), now.name, typed.name},
        {t.get("birthDate"), now.birthDate, typed.birthDate},
        {t.get("birthTime"), now.birthTime, typed.birthTime},
        {t.get("birthPlace"), now.birthPlace, typed.birthPlace},
        {t.get("email"), now.email, typed.email},
        {t.get("phone"), now.phone, typed.phone},
        {t.get("referral"), now.referral, typed.referral},
        {t.get("tagsLabel"), tags(now.tags), tags(typed.tags)},
    };
    auto table = h.scoped("table", {{"class", "form-conflict-table"}});
    h.open("thead");
    h.open("tr");
    h.leaf("th", {{"scope", "col"}}, "");
    h.leaf("th", {{"scope", "col"}}, t.get("changedElsewhereSaved"));
    h.leaf("th", {{"scope", "col"}}, t.get("changedElsewhereYours"));
    h.close("tr");
    h.close("thead");
    h.open("tbody");
    for (const auto& l : lines) {
        if (l.stored == l.mine) continue;
        h.open("tr");
        h.leaf("th", {{"scope", "row"}}, l.label);
        h.leaf("td", {{"class", "conflict-stored"}}, l.stored);
        h.leaf("td", {{"class", "conflict-mine"}}, l.mine);
        h.close("tr");
    }
    h.close("tbody");
}

void renderClientFormDialog(Html& h, const WorkspaceState& s, const ui::Texts& t, bool editing) {
    const auto& dialogs = s.slice<ClientDialogs>();
    const ClientFormState& f = editing ? dialogs.edit : dialogs.create;
    const std::string dialogId = editing ? "client-edit" : "client-new";
    const std::string formName = editing ? "edit" : "create";
    ui::DialogModel m;
    m.id = dialogId;
    m.title = std::string(t.get(editing ? "editClientTitle" : "newAstroCard"));
    m.enlargeable = true;
    m.enlarged = s.enlargedDialogs.contains(dialogId);
    m.widthClass = "dialog-client";
    i18n::Collator collator(t.code());
    auto suggestions = tagSuggestions(clientDirectory(s),
                                      [&](std::string_view a, std::string_view b) { return collator(a, b); });
    ui::renderDialog(h, m, t, [&] {
        h.open("form", {{"class", "client-form"}, {"id", "client-form-" + formName},
                        {"hx-post", "/act/client-form/fields"}, {"hx-trigger", "change"},
                        {"hx-vals", ui::hxVals({{"form", formName}})}, {"hx-sync", "this:queue all"}});
        if (editing) renderEditConflict(h, f, t);
        h.open("div", {{"class", "form-grid"}});
        textField(h, "cf-name-" + formName, "name", "text", t.get("nameSurname"), f.values.name, t.get("phName"), true);
        textField(h, "cf-date-" + formName, "birth_date", "date", t.get("birthDate"), f.values.birthDate, "", true);
        textField(h, "cf-time-" + formName, "birth_time", "time", t.get("birthTime"), f.values.birthTime, "", true);
        h.open("div", {{"class", "form-field"}});
        h.leaf("label", {{"for", "cf-place-" + formName}, {"class", "field-label"}}, t.get("birthPlace"));
        renderPlaceField(h, f.place, t, formName, "cf-place-" + formName, true);
        h.close("div");
        textField(h, "cf-email-" + formName, "email", "email", t.get("email"), f.values.email, t.get("phEmail"), false);
        textField(h, "cf-phone-" + formName, "phone", "tel", t.get("phone"), f.values.phone, t.get("phPhone"), false);
        textField(h, "cf-referral-" + formName, "referral", "text", t.get("referral"), f.values.referral,
                  t.get("phReferral"), false, true);
        tagField(h, f, formName, suggestions, t);
        h.close("div");
        h.open("div", {{"class", "form-actions"}});
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-ghost"}, {"hx-post", "/act/client-form/cancel"}},
               t.get("cancel"));
        h.leaf("button", {{"type", "submit"}, {"class", "btn btn-primary"}, {"id", "client-save-" + formName},
                          {"hx-post", "/act/client-form/save"}, {"hx-disabled-elt", "this"}},
               t.get(editing ? "saveChanges" : "saveClient"));
        h.close("div");
        h.close("form");
    });
}

void renderPlaceReviewDialog(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<PlaceReviewState>();
    const auto& clients = clientDirectory(s);
    ui::DialogModel m;
    m.id = "place-review";
    m.title = std::string(t.get("backfillReviewTitle"));
    m.widthClass = "dialog-review";
    ui::renderDialog(h, m, t, [&] {
        h.leaf("p", {{"class", "dialog-sub"}}, t.get("backfillReviewSub"));
        h.open("div", {{"class", "review-columns"}});
        h.open("ul", {{"class", "review-list"}});
        if (clients.empty()) h.leaf("li", {{"class", "review-empty"}}, t.get("backfillSelectPrompt"));
        for (const auto& c : clients) {
            const std::string& id = c.id;
            const bool sel = st.review.clientId == id;
            h.open("li");
            h.open("button", {{"type", "button"}, {"class", sel ? "review-item is-selected" : "review-item"},
                              {"hx-post", "/act/review/select"}, {"hx-vals", ui::hxVals({{"id", id}})}});
            h.leaf("span", {{"class", "review-name"}}, c.name);
            h.leaf("span", {{"class", "review-place"}}, c.birthPlace);
            switch (store::reviewBadge(c, st.review.updated)) {
            case store::ReviewBadge::Updated:
                h.leaf("span", {{"class", "badge badge-updated"}}, "\u2713 " + std::string(t.get("backfillUpdatedBadge")));
                break;
            case store::ReviewBadge::CountryMismatch:
                h.leaf("span", {{"class", "badge badge-mismatch"}}, "\u26A0 " + std::string(t.get("backfillMismatchBadge")));
                break;
            case store::ReviewBadge::Resolved:
                h.leaf("span", {{"class", "badge badge-resolved"}}, t.get("backfillResolvedBadge"));
                break;
            case store::ReviewBadge::NoCoordinates:
                h.leaf("span", {{"class", "badge badge-nocoords"}}, "\u26A0 " + std::string(t.get("backfillNoCoords")));
                break;
            }
            h.close("button");
            h.close("li");
        }
        h.close("ul");
        h.open("div", {{"class", "review-detail"}});
        const store::Row* sel = st.review.clientId ? findClient(s, *st.review.clientId) : nullptr;
        if (!sel) {
            h.leaf("p", {{"class", "review-empty"}}, t.get("backfillSelectPrompt"));
        } else {
            h.open("div", {{"class", "review-head"}});
            h.leaf("strong", {{"class", "serif-heading"}}, sel->text("name"));
            h.leaf("button", {{"type", "button"}, {"class", "link-button"}, {"hx-post", "/act/review/open-card"}},
                   t.get("backfillOpenCard"));
            h.close("div");
            h.leaf("label", {{"for", "review-place"}, {"class", "field-label"}}, t.get("birthPlace"));
            renderPlaceField(h, st.field, t, "review", "review-place", true);
            h.leaf("button", {{"type", "button"}, {"class", "btn btn-primary"}, {"id", "review-save"},
                              {"hx-post", "/act/review/save"}, flag("disabled", !st.field.resolved),
                              {"hx-disabled-elt", "this"}},
                   t.get("backfillSaveRow"));
        }
        h.close("div");
        h.close("div");
    });
}

void renderRelocationDialog(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& menus = s.slice<CardMenus>();
    ui::DialogModel m;
    m.id = "relocation";
    m.title = std::string(t.get("relocationTitle"));
    m.widthClass = "dialog-relocation";
    ui::renderDialog(h, m, t, [&] {
        h.leaf("p", {{"class", "dialog-sub"}}, t.get("relocationHint"));
        renderPlaceField(h, menus.relocation, t, "relocation", "relocation-place", true);
        h.open("div", {{"class", "form-actions"}});
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-ghost"}, {"hx-post", "/act/shell/close-dialog"},
                          {"hx-vals", ui::hxVals({{"dialog", "relocation"}})}},
               t.get("cancel"));
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-primary"}, {"id", "relocation-draw"},
                          {"hx-post", "/act/card/relocation-draw"}, flag("disabled", !menus.relocation.resolved)},
               t.get("relocationDraw"));
        h.close("div");
    });
}

void renderPartnerDialog(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    const auto& menus = s.slice<CardMenus>();
    const Client* client = menus.partnerClient ? findClientRecord(s, *menus.partnerClient) : nullptr;
    ui::DialogModel m;
    m.id = "partner-picker";
    m.title = std::string(t.get("synastryPick")) + " \u00B7 " +
              std::string(t.get(menus.partnerMode == "composite" ? "compositeBtn" : "synastryBtn"));
    m.widthClass = "dialog-partner";
    ui::renderDialog(h, m, t, [&] {
        h.leaf("p", {{"class", "partner-line"}}, (client ? client->name : std::string()) + " \u2726 ?");
        std::vector<const Client*> others;
        for (const auto& c : clientDirectory(s))
            if (!client || c.id != client->id) others.push_back(&c);
        if (others.empty()) {
            h.leaf("p", {{"class", "partner-none"}}, t.get("synastryNeedTwo"));
            return;
        }
        h.open("ul", {{"class", "partner-list"}});
        for (const auto* c : others) {
            h.open("li");
            h.open("button", {{"type", "button"}, {"class", "partner-item"}, {"hx-post", "/act/card/partner"},
                              {"hx-vals", ui::hxVals({{"id", c->id}})}});
            h.leaf("span", {{"class", "partner-name"}}, c->name);
            h.leaf("span", {{"class", "partner-date"}}, shortDate(*c, t));
            h.close("button");
            h.close("li");
        }
        h.close("ul");
    });
}

}  // namespace sl::workspace
