#include "workspace/shell_actions.hpp"

#include "workspace/field_checks.hpp"

#include "money/tax.hpp"
#include "store/diag_log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>

namespace sl::workspace {

// about_view.cpp
void renderAbout(ui::Html& h, const WorkspaceState& s, const ui::Texts& t);

namespace {

std::string trimmed(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n\f\v");
    // Without this return a text of blanks alone would reach substr with npos and throw.
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n\f\v");
    // Both positions are inclusive: for "  ab " b is 2 and e is 3, so the length is 3 - 2 + 1 = 2.
    return std::string(s.substr(b, e - b + 1));
}

bool knownLanguage(const WorkspaceState& s, const std::string& code) {
    return std::any_of(s.languages.begin(), s.languages.end(), [&](auto& l) { return l.code == code; });
}

}  // namespace

// A missing field means "not drawn", not "emptied", so its setting stays. Checkboxes are the
// exception: they need a companion field that proves their part of the panel was submitted.
void applySettingsForm(Settings& s, const Form& form) {
    if (form.has("astrologer-name")) s.astrologerName = form.get("astrologer-name");
    if (form.has("target-amount")) s.targetAmount = form.get("target-amount");
    if (form.has("target-currency") && !form.get("target-currency").empty())
        s.targetCurrency = form.get("target-currency");
    // The page never receives the stored key: an empty field keeps it, a
    // typed one replaces it, the remove box clears it.
    if (form.has("api-key") && !form.get("api-key").empty()) s.geminiApiKey = form.get("api-key");
    // Comes after the typed key on purpose of order: with both a new key and the box in one
    // submission, the removal wins.
    if (form.has("api-key-remove")) s.geminiApiKey.clear();
    if (form.has("house-system") && isHouseSystem(form.get("house-system"))) s.houseSystem = form.get("house-system");

    if (form.has("model-choice")) {
        auto choice = form.get("model-choice");
        // s.geminiModel still holds the previous model here, which tells the custom cases apart.
        // If it was already custom, the text field was on the page and its content is taken; if it
        // was a listed one, the marker has just been chosen and the model is cleared.
        if (isListedModel(choice)) {
            s.geminiModel = choice;
        } else if (!isListedModel(s.geminiModel) && form.has("model-custom")) {
            s.geminiModel = form.get("model-custom");
        } else {
            // "Custom Model..." chosen just now: the model starts empty.
            s.geminiModel.clear();
        }
    }

    // The tax group: the checkbox is present in every submission of the form;
    // the rest only while the group is open.
    if (form.has("settings-form")) s.tax.enabled = form.has("tax-enabled");
    if (form.has("tax-mode")) s.tax.mode = form.get("tax-mode") == "inclusive" ? "inclusive" : "exclusive";
    // Runs over the components in memory, so fields with an index beyond the list are ignored and
    // a submission cannot add rows.
    for (std::size_t i = 0; i < s.tax.components.size(); ++i) {
        auto idx = std::to_string(i);
        auto& c = s.tax.components[i];
        if (form.has("tax-label-" + idx)) c.label = form.get("tax-label-" + idx);
        if (form.has("tax-rate-" + idx)) {
            c.rate = clampRate(form.get("tax-rate-" + idx));
            c.compound = form.has("tax-compound-" + idx);
        }
    }
    if (form.has("tax-number")) s.tax.taxNumber = form.get("tax-number");
    if (form.has("tax-address")) s.tax.businessAddress = form.get("tax-address");
}

std::optional<std::string> refusedTaxRate(const Settings& s, const Form& form, const ui::Texts& texts) {
    const bool enabled = form.has("settings-form") ? form.has("tax-enabled") : s.tax.enabled;
    if (!enabled) return std::nullopt;
    for (std::size_t i = 0; i < s.tax.components.size(); ++i) {
        const auto idx = std::to_string(i);
        const auto& c = s.tax.components[i];
        const std::string typed =
            form.has("tax-rate-" + idx) ? form.get("tax-rate-" + idx) : fmt::format("{}", c.rate);
        double rate = 0;
        if (money::readTaxRate(typed, rate)) continue;
        std::string label = trimmed(form.has("tax-label-" + idx) ? form.get("tax-label-" + idx) : c.label);
        if (label.empty()) label = "#" + std::to_string(i + 1);
        return texts.fill("taxRateInvalid", {{"label", label}});
    }
    return std::nullopt;
}

void registerShell(Shell& shell, LanguageSupport languages, SettingsStore store) {
    auto& ws = shell.workspace;
    auto& screen = shell.screen;
    auto& actions = shell.actions;
    auto langs = std::make_shared<LanguageSupport>(std::move(languages));
    auto persist = std::make_shared<SettingsStore>(std::move(store));

    ws.edit([&](WorkspaceState& s) {
        s.languages = langs->languages;
        auto code = s.settings.lang;
        if (!knownLanguage(s, code)) code = "en";
        if (langs->load) s.texts = langs->load(code);
    });

    auto write = [persist](const Settings& s, SettingKey k) {
        if (persist->write) persist->write(s, k);
    };

    // ---- language menu ---------------------------------------------------
    actions.add("shell", "language", [langs, write](ActionContext& cx) {
        auto code = cx.form.get("lang");
        cx.edit([&](WorkspaceState& s) {
            if (!knownLanguage(s, code)) throw BadRequest("unknown language");
            s.texts = langs->load(code);
            s.settings.lang = code;
            write(s.settings, SettingKey::Lang);
        });
    });

    // "Try again" on the banner of a lost or unopened database.
    actions.add("shell", "db-retry", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { cx.workspace().retryDatabase(s); });
    });

    actions.add("shell", "notice-close", [](ActionContext& cx) {
        cx.edit([](WorkspaceState& s) { s.preferencesKeptAs.clear(); });
    });

    // ---- dialogs ---------------------------------------------------------
    // ---- About -------------------------------------------------------------
    screen.addDialog({"about", [](const WorkspaceState& s) { return s.aboutOpen; }, renderAbout,
                      [](WorkspaceState& s) { s.aboutOpen = false; }});
    actions.add("about", "open", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { s.aboutOpen = true; });
        cx.rerender(Region::Dialogs);
    });

    actions.add("shell", "close-dialog", [&screen](ActionContext& cx) {
        auto id = cx.form.get("dialog");
        const DialogSpec* d = screen.dialog(id);
        if (!d) throw BadRequest("unknown dialog");
        cx.edit([&](WorkspaceState& s) {
            if (d->close) d->close(s);
            s.enlargedDialogs.erase(id);
        });
    });
    actions.add("shell", "toggle-enlarge", [&screen](ActionContext& cx) {
        auto id = cx.form.get("dialog");
        if (!screen.dialog(id)) throw BadRequest("unknown dialog");
        cx.edit([&](WorkspaceState& s) {
            if (!s.enlargedDialogs.erase(id)) s.enlargedDialogs.insert(id);
        });
        cx.rerender(Region::Dialogs);
    });

    // ---- sidebar filters -------------------------------------------------
    actions.add("list", "search", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            s.search = cx.form.get("search");
            s.listRequested = 0;
        });
        cx.rerender(Region::ClientList);
    });
    actions.add("list", "status", [](ActionContext& cx) {
        auto v = cx.form.get("status");
        if (v != "all" && v != "active" && v != "passive") throw BadRequest("unknown status filter");
        cx.edit([&](WorkspaceState& s) {
            s.statusFilter = v;
            s.listRequested = 0;
        });
        cx.rerender(Region::ListControls);
        cx.rerender(Region::ClientList);
    });

    // ---- settings panel --------------------------------------------------
    actions.add("settings", "toggle", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { s.settingsOpen = !s.settingsOpen; });
        cx.rerender(Region::Settings);
    });
    actions.add("settings", "edit", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { applySettingsForm(s.settings, cx.form); });
        cx.rerender(Region::Settings);
    });
    // The two AI privacy boxes are stored the moment they change, like the
    // house system: what goes out must never depend on a Save forgotten.
    actions.add("settings", "ai-privacy", [write](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            s.settings.aiSendUnseen = cx.form.has("ai-send-unseen");
            s.settings.aiLeaveNamesOut = cx.form.has("ai-leave-names-out");
            write(s.settings, SettingKey::AiPrivacy);
        });
        cx.rerender(Region::Settings);
    });
    actions.add("settings", "house-system", [write](ActionContext& cx) {
        auto v = cx.form.get("house-system");
        if (!isHouseSystem(v)) throw BadRequest("unknown house system");
        cx.edit([&](WorkspaceState& s) {
            s.settings.houseSystem = v;
            write(s.settings, SettingKey::HouseSystem);
        });
        // Charts drawn from now on use it; open views redraw.
    });
    actions.add("settings", "geocoder", [write](ActionContext& cx) {
        const auto v = cx.form.get("geocoder");
        if (v != "atlas" && v != "online") throw BadRequest("unknown geocoder");
        cx.edit([&](WorkspaceState& s) {
            s.settings.onlineGeocoder = v == "online";
            write(s.settings, SettingKey::Geocoder);
        });
        // The panel's note and the privacy texts say which is in use.
        cx.rerender(Region::Settings);
        cx.rerender(Region::Main);
    });
    actions.add("settings", "orb", [write](ActionContext& cx) {
        auto key = cx.form.get("aspect");
        auto rows = aspectRows();
        if (std::none_of(rows.begin(), rows.end(), [&](auto& r) { return r.key == key; }))
            throw BadRequest("unknown aspect");
        cx.edit([&](WorkspaceState& s) {
            auto entry = aspectOrbFor(s.settings, key);
            entry.enabled = cx.form.has("orb-on-" + key);
            // A disabled row's field is not submitted: the stored orb stays.
            if (cx.form.has("orb-" + key)) entry.orb = clampOrb(cx.form.get("orb-" + key));
            s.settings.aspectOrbs[key] = entry;
            write(s.settings, SettingKey::AspectOrbs);
        });
    });
    actions.add("settings", "orb-reset", [write](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            s.settings.aspectOrbs = defaultAspectOrbs();
            write(s.settings, SettingKey::AspectOrbs);
        });
    });
    actions.add("settings", "tax-add", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            applySettingsForm(s.settings, cx.form);
            s.settings.tax.components.push_back({});
        });
        cx.rerender(Region::Settings);
    });
    actions.add("settings", "tax-remove", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            applySettingsForm(s.settings, cx.form);
            auto& list = s.settings.tax.components;
            const std::size_t i = cx.form.index("index", list.size());
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        });
        cx.rerender(Region::Settings);
    });
    actions.add("settings", "save", [persist](ActionContext& cx) {
        // Nothing is stored, and the panel stays as typed, while a tax rate
        // is unusable.
        auto refusal = cx.edit([&](WorkspaceState& s) { return refusedTaxRate(s.settings, cx.form, s.texts); });
        if (refusal) {
            cx.alert(*refusal);
            cx.noRerender();
            return;
        }
        // A key with a line break inside would be sent as a broken (or a
        // second) request header: refused, with nothing stored. Line breaks
        // around it, as a paste brings them, are trimmed below.
        if (const std::string key = trimmed(cx.form.get("api-key")); key.find_first_of("\r\n") != std::string::npos) {
            const ui::Texts t = cx.edit([](WorkspaceState& s) { return s.texts; });
            throw FieldRefused("api-key", std::string(t.get("apiKeyLineBreak")));
        }
        bool keyStored = true;
        cx.edit([&](WorkspaceState& s) {
            auto& st = s.settings;
            applySettingsForm(st, cx.form);
            st.astrologerName = trimmed(st.astrologerName);
            st.geminiApiKey = trimmed(st.geminiApiKey);
            st.geminiModel = trimmed(st.geminiModel);
            st.tax.taxNumber = trimmed(st.tax.taxNumber);
            st.tax.businessAddress = trimmed(st.tax.businessAddress);
            std::expected<void, std::string> saved;
            if (persist->saveAll) saved = persist->saveAll(st);
            if (persist->saveApiKey) keyStored = persist->saveApiKey(st.geminiApiKey);
            // Stored with the key, so that the choice in force when the key
            // was first saved holds after a restart.
            if (persist->write) persist->write(st, SettingKey::AiPrivacy);
            s.keyringAvailable = keyStored;
            if (!saved) {
                // A failed write is said as such; the panel stays open with
                // what was typed (the values hold for this run).
                cx.alert(s.texts.fill("settingsSaveFailed", {{"error", saved.error()}}));
                return;
            }
            s.settingsOpen = false;
            // Without a keyring the key lives only until the program closes,
            // and the message says so instead of "saved".
            const bool keyKeptThisRunOnly = !keyStored && !st.geminiApiKey.empty();
            cx.alert(std::string(s.texts.get(keyKeptThisRunOnly ? "apiKeySavedThisRunOnly" : "apiKeySaved")));
        });
        cx.rerender(Region::Sidebar);
    });
}

}  // namespace sl::workspace
