// The settings panel under the sidebar's Settings button, and the language
// menu of the sidebar header.
#include "ui/currency.hpp"
#include "ui/hx_vals.hpp"
#include "ui/icons.hpp"
#include "workspace/screen.hpp"
#include "workspace/settings.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <tuple>

namespace sl::workspace {

using ui::Attrs;
using ui::flag;
using ui::Html;
using ui::Icon;

namespace {


// Shortest text of a number as a number field shows it (8, 7.5, 9.975).
std::string numberText(double v) {
    if (!std::isfinite(v)) return "0";
    std::string s = fmt::format("{}", v);
    return s;
}

constexpr std::string_view kEdit = "/act/settings/edit";
constexpr std::string_view kCustomModel = "__custom__";

void renderTaxGroup(Html& h, const Settings& st, const ui::Texts& t) {
    const auto& tax = st.tax;
    h.open("fieldset", {{"class", "settings-group tax-group"}});
    h.open("label", {{"class", "check-row tax-toggle"}});
    h.empty("input", {{"type", "checkbox"}, {"name", "tax-enabled"}, {"value", "1"}, flag("checked", tax.enabled),
                      {"hx-post", kEdit}});
    ui::icon(h, Icon::Receipt);
    h.leaf("span", {}, t.get("invoicesTaxTitle"));
    h.close("label");
    if (tax.enabled) {
        h.open("div", {{"class", "tax-body"}});
        h.open("select", {{"name", "tax-mode"}, {"class", "field"}, {"hx-post", kEdit},
                          {"aria-label", t.get("invoicesTaxTitle")}});
        h.leaf("option", {{"value", "exclusive"}, flag("selected", tax.mode != "inclusive")}, t.get("taxModeExclusive"));
        h.leaf("option", {{"value", "inclusive"}, flag("selected", tax.mode == "inclusive")}, t.get("taxModeInclusive"));
        h.close("select");
        for (std::size_t i = 0; i < tax.components.size(); ++i) {
            const auto& c = tax.components[i];
            auto idx = std::to_string(i);
            h.open("div", {{"class", "tax-row"}});
            h.empty("input", {{"type", "text"}, {"class", "field tax-label"}, {"name", "tax-label-" + idx},
                              {"value", c.label}, {"placeholder", t.get("taxNamePlaceholder")}, {"hx-post", kEdit}});
            h.open("span", {{"class", "unit-field"}});
            h.empty("input", {{"type", "number"}, {"class", "field tax-rate"}, {"name", "tax-rate-" + idx},
                              {"min", "0"}, {"max", "100"}, {"step", "any"}, {"value", numberText(c.rate)},
                              {"hx-post", kEdit}});
            h.leaf("span", {{"class", "unit"}}, "%");
            h.close("span");
            h.open("label", {{"class", "check-row small"}, {"title", t.get("taxCompoundTitle")}});
            h.empty("input", {{"type", "checkbox"}, {"name", "tax-compound-" + idx}, {"value", "1"},
                              flag("checked", c.compound), {"hx-post", kEdit}});
            h.leaf("span", {}, t.get("taxCompoundShort"));
            h.close("label");
            h.open("button", {{"type", "button"}, {"class", "btn btn-icon"}, {"hx-post", "/act/settings/tax-remove"},
                              {"hx-vals", ui::hxVals("index", idx)}, {"aria-label", t.get("taxNamePlaceholder")}});
            ui::icon(h, Icon::Trash);
            h.close("button");
            h.close("div");
        }
        h.open("button", {{"type", "button"}, {"class", "btn btn-link"}, {"hx-post", "/act/settings/tax-add"}});
        ui::icon(h, Icon::Plus);
        h.text(t.get("addTaxRate"));
        h.close("button");
        h.empty("input", {{"type", "text"}, {"class", "field"}, {"name", "tax-number"}, {"value", tax.taxNumber},
                          {"placeholder", t.get("taxNumberLabel")}, {"aria-label", t.get("taxNumberLabel")},
                          {"hx-post", kEdit}});
        h.leaf("textarea", {{"class", "field"}, {"name", "tax-address"}, {"rows", "2"},
                            {"placeholder", t.get("businessAddressLabel")},
                            {"aria-label", t.get("businessAddressLabel")}, {"hx-post", kEdit}},
               tax.businessAddress);
        h.close("div");
    }
    h.close("fieldset");
}

void renderOrbRows(Html& h, const Settings& st, const ui::Texts& t) {
    h.open("fieldset", {{"class", "settings-group orb-group"}});
    h.open("div", {{"class", "group-head"}});
    h.leaf("span", {{"class", "field-label"}}, t.get("orbSettingsTitle"));
    h.leaf("button", {{"type", "button"}, {"class", "btn btn-link"}, {"hx-post", "/act/settings/orb-reset"}},
           t.get("orbReset"));
    h.close("div");
    for (const auto& row : aspectRows()) {
        auto entry = aspectOrbFor(st, row.key);
        std::string key(row.key);
        std::string v = ui::hxVals("aspect", key);
        h.open("div", {{"class", entry.enabled ? "orb-row" : "orb-row is-off"}});
        h.open("label", {{"class", "orb-name"}});
        h.empty("input", {{"type", "checkbox"}, {"name", "orb-on-" + key}, {"value", "1"},
                          flag("checked", entry.enabled), {"hx-post", "/act/settings/orb"}, {"hx-vals", v}});
        h.leaf("span", {{"class", "swatch swatch-" + key}, {"aria-hidden", "true"}}, "");
        h.leaf("span", {{"class", "orb-label"}}, t.get(row.labelKey));
        h.close("label");
        h.open("span", {{"class", "unit-field"}});
        h.empty("input", {{"type", "number"}, {"class", "field orb-input"}, {"name", "orb-" + key},
                          {"min", "0"}, {"max", "15"}, {"step", "0.5"}, {"value", numberText(entry.orb)},
                          flag("disabled", !entry.enabled), {"aria-label", t.get(row.labelKey)},
                          {"hx-post", "/act/settings/orb"}, {"hx-vals", v},
                          // The stored value may differ from the typed one
                          // (clamped to 0..15): the answer replaces it even
                          // while the field has the focus (web/app.js).
                          {"data-server-value", ""}});
        h.leaf("span", {{"class", "unit"}}, "°");
        h.close("span");
        h.close("div");
    }
    h.close("fieldset");
}

// Where the birthplace search looks, stored at once; the note says what
// leaves the computer with the choice in force, and the atlas's sources are
// credited beside it.
void renderGeocoderGroup(Html& h, const Settings& st, const ui::Texts& t) {
    auto group = h.scoped("fieldset", {{"class", "settings-group geocoder-group"}});
    h.leaf("legend", {{"class", "field-label"}}, t.get("geocoderLabel"));
    for (const auto& [value, key, on] : {std::tuple{"atlas", "geocoderAtlas", !st.onlineGeocoder},
                                         std::tuple{"online", "geocoderOnline", st.onlineGeocoder}}) {
        auto row = h.scoped("label", {{"class", "check-row"}});
        h.empty("input", {{"type", "radio"}, {"name", "geocoder"}, {"value", value}, flag("checked", on),
                          {"hx-post", "/act/settings/geocoder"}});
        h.leaf("span", {}, t.get(key));
    }
    h.leaf("p", {{"class", "field-note"}, {"id", "geocoder-note"}},
           t.get(st.onlineGeocoder ? "geocoderOnlineNote" : "geocoderAtlasNote"));
    h.leaf("p", {{"class", "field-note atlas-credits"}}, t.get("atlasCredits"));
}

void renderPanel(Html& h, const WorkspaceState& s, const ui::Texts& t, const std::function<void()>& extra) {
    const auto& st = s.settings;
    h.open("form", {{"id", "settings-form"}, {"class", "settings-panel notebook-card"}, {"autocomplete", "off"},
                    {"hx-post", "/act/settings/save"}, {"hx-trigger", "submit"}});
    // Tells the actions that the whole panel was submitted (an unticked box
    // sends nothing, so its absence alone would be ambiguous).
    h.empty("input", {{"type", "hidden"}, {"name", "settings-form"}, {"value", "1"}});

    h.open("label", {{"class", "settings-field"}});
    h.leaf("span", {{"class", "field-label"}}, t.get("astrologerNameLabel"));
    h.empty("input", {{"type", "text"}, {"class", "field"}, {"name", "astrologer-name"}, {"value", st.astrologerName},
                      {"placeholder", t.get("astrologerNamePlaceholder")}, {"hx-post", kEdit}});
    h.close("label");

    renderTaxGroup(h, st, t);

    h.open("div", {{"class", "settings-field"}});
    h.open("span", {{"class", "field-label"}});
    ui::icon(h, Icon::Target);
    h.text(t.get("phTargetLabel"));
    h.close("span");
    h.open("div", {{"class", "field-row"}});
    h.empty("input", {{"type", "number"}, {"class", "field"}, {"name", "target-amount"}, {"min", "0"},
                      {"placeholder", "0"}, {"value", st.targetAmount}, {"aria-label", t.get("phTargetLabel")},
                      {"hx-post", kEdit}});
    ui::renderCurrencySelect(h, "target-currency", st.targetCurrency,
                             {{"class", "field currency"}, {"hx-post", kEdit}, {"aria-label", t.get("currencyUnit")}});
    h.close("div");
    h.close("div");

    h.open("label", {{"class", "settings-field"}});
    h.leaf("span", {{"class", "field-label"}}, t.get("houseSystemLabel"));
    h.open("select", {{"class", "field"}, {"name", "house-system"}, {"hx-post", "/act/settings/house-system"}});
    for (const auto& o : houseSystemOptions())
        h.leaf("option", {{"value", o.value}, flag("selected", st.houseSystem == o.value)}, t.get(o.labelKey));
    h.close("select");
    h.close("label");

    renderOrbRows(h, st, t);

    h.open("label", {{"class", "settings-field"}});
    h.open("span", {{"class", "field-label"}});
    ui::icon(h, Icon::Key);
    h.text(t.get("geminiApiKeyLabel"));
    h.close("span");
    // The stored key never goes back to the page: the field starts empty and
    // a note says that one is saved.
    h.empty("input", {{"type", "password"}, {"class", "field"}, {"name", "api-key"}, {"value", ""},
                      {"placeholder", "AIzaSy..."}, {"autocomplete", "off"}, {"spellcheck", "false"},
                      {"hx-post", kEdit}});
    if (!s.keyringAvailable) h.leaf("span", {{"class", "field-note warn"}}, t.get("apiKeySessionOnly"));
    h.close("label");
    if (!st.geminiApiKey.empty()) {
        h.open("div", {{"class", "settings-field api-key-saved"}});
        h.leaf("span", {{"class", "field-note"}}, t.get("apiKeyStoredNote"));
        h.open("label", {{"class", "field-check"}});
        h.empty("input", {{"type", "checkbox"}, {"name", "api-key-remove"}, {"value", "1"}});
        h.text(t.get("apiKeyRemove"));
        h.close("label");
        h.close("div");
    }

    bool listed = isListedModel(st.geminiModel);
    h.open("label", {{"class", "settings-field"}});
    h.leaf("span", {{"class", "field-label"}}, t.get("geminiModelLabel"));
    h.open("select", {{"class", "field"}, {"name", "model-choice"}, {"hx-post", kEdit}});
    for (const auto& m : geminiModelOptions())
        h.leaf("option", {{"value", m.value}, flag("selected", st.geminiModel == m.value)}, m.label);
    h.leaf("option", {{"value", kCustomModel}, flag("selected", !listed)}, "Custom Model...");
    h.close("select");
    if (!listed)
        h.empty("input", {{"type", "text"}, {"class", "field"}, {"name", "model-custom"}, {"value", st.geminiModel},
                          {"placeholder", "Enter custom model (e.g. gemini-3.5-flash)"},
                          {"aria-label", t.get("geminiModelLabel")}, {"hx-post", kEdit}});
    h.close("label");

    {
        auto group = h.scoped("fieldset", {{"class", "settings-field ai-privacy"}});
        h.leaf("legend", {{"class", "field-label"}}, t.get("aiPrivacyLegend"));
        const std::string vals = ui::hxVals("ai-privacy", "1");
        {
            auto label = h.scoped("label", {{"class", "field-check"}});
            h.empty("input", {{"type", "checkbox"}, {"name", "ai-leave-names-out"}, {"value", "1"},
                              flag("checked", st.aiLeaveNamesOut), {"hx-post", "/act/settings/ai-privacy"},
                              {"hx-vals", vals}});
            h.text(t.get("aiLeaveNamesOut"));
        }
        {
            auto label = h.scoped("label", {{"class", "field-check"}});
            h.empty("input", {{"type", "checkbox"}, {"name", "ai-send-unseen"}, {"value", "1"},
                              flag("checked", st.aiSendUnseen), {"hx-post", "/act/settings/ai-privacy"},
                              {"hx-vals", vals}});
            h.text(t.get("aiAlwaysSend"));
        }
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-ghost btn-small ai-log-open"},
                          {"hx-post", "/act/ai/log-open"}},
               t.get("aiLogBtn"));
    }
    if (extra) extra();

    h.open("button", {{"type", "submit"}, {"class", "btn btn-primary btn-block"}});
    ui::icon(h, Icon::Check);
    h.text(t.get("saveBtn"));
    h.close("button");

    renderGeocoderGroup(h, st, t);

    h.open("div", {{"class", "settings-extra"}});
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline btn-block"}, {"id", "about-open"},
                      {"hx-post", "/act/about/open"}});
    ui::icon(h, Icon::Info);
    h.text(t.get("aboutTitle"));
    h.close("button");
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline btn-block"}, {"id", "geocode-backfill"},
                      {"hx-post", "/act/birthplaces/resolve-all"}, {"hx-disabled-elt", "this"}});
    ui::icon(h, Icon::MapPin);
    // While the request runs (htmx marks the button) the second text shows.
    h.leaf("span", {{"class", "when-idle"}}, t.get("geocodeBackfillBtn"));
    h.leaf("span", {{"class", "when-busy"}}, t.get("geocodeBackfillRunning"));
    h.close("button");
    h.open("button", {{"type", "button"}, {"class", "btn btn-outline btn-block"},
                      {"hx-post", "/act/birthplaces/review"}});
    ui::icon(h, Icon::Search);
    h.text(t.get("backfillReviewBtn"));
    h.close("button");
    h.close("div");

    h.close("form");
}

}  // namespace

void renderSettingsRegion(Html& h, const WorkspaceState& s, const ui::Texts& t, const std::function<void()>& extra) {
    h.open("div", {{"id", "settings"}, {"class", s.settingsOpen ? "settings is-open" : "settings"}});
    h.open("button", {{"type", "button"}, {"class", "btn btn-settings"}, {"hx-post", "/act/settings/toggle"},
                      {"aria-expanded", s.settingsOpen ? "true" : "false"}});
    ui::icon(h, Icon::Settings, "gear");
    h.text(t.get("aiSettingsBtn"));
    ui::icon(h, Icon::ChevronDown, "chevron");
    h.close("button");
    if (s.settingsOpen) renderPanel(h, s, t, extra);
    h.close("div");
}

void renderLanguageMenu(Html& h, const WorkspaceState& s, const ui::Texts& t) {
    std::string code = t.code();
    for (auto& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    h.open("details", {{"class", "lang-menu"}, {"id", "lang-menu"}});
    // Named by its visible code (EN), described by the title: a label that
    // left out the visible text would not match what voice control hears.
    h.open("summary", {{"class", "lang-button"}, {"title", t.get("selectLanguage")}});
    ui::icon(h, Icon::Globe);
    h.leaf("span", {}, code);
    h.close("summary");
    h.open("div", {{"class", "lang-list"}, {"role", "menu"}});
    for (const auto& lang : s.languages) {
        bool current = lang.code == t.code();
        h.leaf("button", {{"type", "button"}, {"role", "menuitem"},
                          {"class", current ? "lang-item is-current" : "lang-item"},
                          {"hx-post", "/act/shell/language"}, {"hx-vals", ui::hxVals("lang", lang.code)}},
               lang.label);
    }
    h.close("div");
    h.close("details");
}

}  // namespace sl::workspace
