#pragma once
// Where the settings go when they are stored. main() wires this to the
// preferences file and the system keyring; tests wire it to memory.
#include "workspace/settings.hpp"

#include <expected>
#include <functional>
#include <string>

namespace sl::workspace {

enum class SettingKey { Lang, GeminiApiKey, GeminiModel, AstrologerName, TaxConfig, MonthlyTarget, HouseSystem, AspectOrbs, DismissedOps, AiPrivacy, Geocoder };

struct SettingsStore {
    // Writes one preference entry from the current values (an atomic replace
    // of the preferences file). The API key never goes through this.
    std::function<void(const Settings&, SettingKey)> write;
    // The panel's Save: astrologer name, house system, model, tax settings and
    // monthly target, in one write (values already trimmed). The error says
    // why the file could not be written; Save then reports a failure.
    std::function<std::expected<void, std::string>(const Settings&)> saveAll;
    // Stores the API key in the system keyring (empty = remove it). False when
    // no usable keyring exists: the key then lives for this run only.
    std::function<bool(const std::string& key)> saveApiKey;
};

}  // namespace sl::workspace
