#include "workspace/settings_bridge.hpp"

#include "store/diag_log.hpp"

#include <fmt/format.h>

namespace sl::workspace {

namespace {

store::AspectOrbs toStore(const std::map<std::string, AspectOrb>& orbs) {
    store::AspectOrbs out;
    for (const auto& [k, v] : orbs) out[k] = store::AspectOrb{v.orb, v.enabled};
    return out;
}

store::TaxConfig toStore(const TaxConfig& t) {
    store::TaxConfig out;
    out.enabled = t.enabled;
    out.mode = t.mode == "inclusive" ? "inclusive" : "exclusive";
    out.components = nlohmann::json::array();
    for (const auto& c : t.components)
        out.components.push_back({{"label", c.label}, {"rate", c.rate}, {"compound", c.compound}});
    out.taxNumber = t.taxNumber;
    out.businessAddress = t.businessAddress;
    return out;
}

void logFailure(const std::expected<void, std::string>& r) {
    if (!r) store::logError("Failed to save preferences:", r.error());
}

}  // namespace

Settings settingsFromPreferences(const store::Preferences& p, std::string apiKey) {
    Settings s;
    s.lang = p.lang;
    s.geminiApiKey = std::move(apiKey);
    s.geminiModel = p.geminiModel;
    s.astrologerName = p.astrologerName;
    s.tax.enabled = p.taxConfig.enabled;
    s.tax.mode = p.taxConfig.mode;
    s.tax.taxNumber = p.taxConfig.taxNumber;
    s.tax.businessAddress = p.taxConfig.businessAddress;
    if (p.taxConfig.components.is_array()) {
        for (const auto& c : p.taxConfig.components) {
            TaxComponent tc;
            if (c.is_object()) {
                if (c.contains("label") && c["label"].is_string()) tc.label = c["label"].get<std::string>();
                if (c.contains("rate")) {
                    const auto& r = c["rate"];
                    tc.rate = r.is_number() ? clampRate(fmt::format("{}", r.get<double>()))
                              : r.is_string() ? clampRate(r.get<std::string>())
                                              : 0;
                }
                if (c.contains("compound")) tc.compound = c["compound"].is_boolean() && c["compound"].get<bool>();
            }
            s.tax.components.push_back(std::move(tc));
        }
    }
    if (p.monthlyTarget.amount) s.targetAmount = fmt::format("{}", *p.monthlyTarget.amount);
    s.targetCurrency = p.monthlyTarget.currency.empty() ? "$" : p.monthlyTarget.currency;
    s.houseSystem = p.houseSystem;
    s.onlineGeocoder = p.geocoder == "online";
    for (const auto& [k, v] : p.aspectOrbs) {
        AspectOrb o{aspectOrbFor(Settings{}, k).orb, v.enabled};
        if (v.orb) o.orb = *v.orb;
        s.aspectOrbs[k] = o;
    }
    s.dismissedOps = p.dismissedOps;
    s.aiSendUnseen = p.aiSendUnseen;
    // Never chosen: a new installation leaves names out; one that already
    // had a key saved keeps sending what it sent before until the astrologer
    // changes it.
    s.aiLeaveNamesOut = p.aiLeaveNamesOut.value_or(s.geminiApiKey.empty());
    return s;
}

SettingsStore preferenceBackedStore(store::PreferenceStore& prefs, store::ApiKeyStore& keys) {
    SettingsStore st;
    st.write = [&prefs](const Settings& s, SettingKey k) {
        switch (k) {
        case SettingKey::Lang: logFailure(prefs.storeLang(s.lang)); break;
        case SettingKey::HouseSystem: logFailure(prefs.storeHouseSystem(s.houseSystem)); break;
        case SettingKey::Geocoder: logFailure(prefs.storeGeocoder(s.onlineGeocoder ? "online" : "atlas")); break;
        case SettingKey::AspectOrbs: logFailure(prefs.storeAspectOrbs(toStore(s.aspectOrbs))); break;
        // A failed write of the dismissed map is ignored: the dismissal holds for this run.
        case SettingKey::DismissedOps: (void)prefs.storeDismissedOps(s.dismissedOps); break;
        case SettingKey::AiPrivacy: logFailure(prefs.storeAiPrivacy(s.aiSendUnseen, s.aiLeaveNamesOut)); break;
        default:
            // The other entries are stored only by Save (saveAll).
            break;
        }
    };
    st.saveAll = [&prefs](const Settings& s) {
        auto r = prefs.storeSaved(s.astrologerName, s.houseSystem, s.geminiModel, toStore(s.tax), s.targetAmount,
                                  s.targetCurrency);
        logFailure(r);
        return r;
    };
    st.saveApiKey = [&keys](const std::string& key) {
        std::string why;
        auto where = keys.save(key, &why);
        if (where == store::KeyStorage::ThisRunOnly) {
            store::logError("Keyring unavailable, API key kept for this run only:", why);
            return false;
        }
        return true;
    };
    return st;
}

}  // namespace sl::workspace
