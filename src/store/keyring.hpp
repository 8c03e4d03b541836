#pragma once
// The generative-text service key in the system keyring (Secret Service via
// libsecret): per user, encrypted at rest by the keyring, never in a file or
// the log. Without a usable keyring the key is kept in memory for this run
// only, and ApiKeyStore says so, so the settings panel can tell the user.
//
// A locked keyring and a key that was never stored both look like "nothing
// found" to a plain lookup; the lookup here searches with the unlock flag
// (the keyring may ask the user for its password) and reports which case it
// is.
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sl::store {

enum class KeyringState {
    Ready,        // the keyring answered; the value is there or not stored
    Locked,       // an entry exists but the keyring stayed locked
    Unavailable,  // no secrets service reachable (no session bus, no keyring daemon)
};

struct KeyringLookup {
    KeyringState state = KeyringState::Unavailable;
    std::optional<std::string> secret;  // set only when Ready and stored
    std::string error;                  // why, when not Ready (never holds the secret)
};

// Low-level access to one entry, named by `name` (tests use their own names).
KeyringLookup keyringLoad(std::string_view name);
std::expected<void, std::string> keyringStore(std::string_view name, std::string_view secret);
// Removing an entry that does not exist is not an error.
std::expected<void, std::string> keyringClear(std::string_view name);

// Where the key lives now.
enum class KeyStorage {
    None,         // no key
    Keyring,      // stored in the keyring: survives restarts
    ThisRunOnly,  // the keyring is unusable: kept in memory until the program ends
};

// The service key as the rest of the program sees it. Thread-safe.
class ApiKeyStore {
public:
    explicit ApiKeyStore(std::string name = "starledger-gemini-api-key") : m_name(std::move(name)) {}

    // Reads the key from the keyring once, at start. Returns the keyring's
    // state (Locked/Unavailable mean: no key this run unless one is saved).
    KeyringState loadAtStart();

    // Saves the trimmed key (an empty key removes it). Falls back to memory
    // for this run when the keyring cannot take it; the result says where it
    // went. `error` receives the keyring's reason in that case.
    KeyStorage save(std::string_view key, std::string* error = nullptr);

    std::string key() const;
    KeyStorage storage() const;

private:
    std::string m_name;
    mutable std::mutex m_mutex;
    std::string m_key;
    KeyStorage m_storage = KeyStorage::None;
};

}  // namespace sl::store
