#pragma once
// Between the settings the workspace edits and the stored preferences
// (preferences.json) plus the keyring.
#include "store/keyring.hpp"
#include "store/preferences.hpp"
#include "workspace/settings.hpp"
#include "workspace/settings_store.hpp"

namespace sl::workspace {

// The in-memory values at start: the stored preferences and the key found in
// the keyring.
Settings settingsFromPreferences(const store::Preferences& prefs, std::string apiKey);

// Writes through to the preference file and the keyring. Both objects must
// outlive the returned store. Write failures are logged ("Failed to save
// preferences:"); the values still hold for this run.
SettingsStore preferenceBackedStore(store::PreferenceStore& prefs, store::ApiKeyStore& keys);

}  // namespace sl::workspace
