/*
 * Loads, stores and removes one named secret through libsecret's blocking calls, and keeps the
 * program's working copy in memory. ApiKeyStore finishes each keyring call before it takes its
 * mutex, so key() and storage() do not wait behind an unlock prompt. Loading fills the copy only
 * when a value was found, while saving replaces it whatever the keyring answers.
 */
#include "store/keyring.hpp"

#include <libsecret/secret.h>

#include <cstring>

namespace sl::store {
namespace {

// One schema for the program's secrets; entries are told apart by "name".
const SecretSchema* schema() {
    // The entry with a null name ends the attribute list.
    static const SecretSchema s = {
        "com.starledger.desktop.Secret",
        SECRET_SCHEMA_NONE,
        {
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Frees the GError and, through the reference, nulls the caller's pointer so it cannot be freed
// twice; without a message the fallback is returned.
std::string takeError(GError*& error, const char* fallback) {
    std::string text = error && error->message ? error->message : fallback;
    if (error) g_error_free(error);
    error = nullptr;
    return text;
}

// For " ab\n", b is 1 and e is 2, so two characters are kept; input of blanks alone gives an empty
// string, which save() takes as a removal.
std::string trim(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return std::string(s.substr(b, e - b + 1));
}

}  // namespace

KeyringLookup keyringLoad(std::string_view name) {
    KeyringLookup out;
    GError* error = nullptr;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        out.error = takeError(error, "no secrets service");
        return out;
    }
    // The table is created without free functions and only borrows its pointers, so this
    // null-terminated copy must outlive it.
    const std::string nameText(name);
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("name"), const_cast<char*>(nameText.c_str()));
    // ALL: locked items too, so a locked keyring is not mistaken for "not
    // stored"; UNLOCK: ask to unlock them; LOAD_SECRETS: fetch the values.
    GList* items = secret_service_search_sync(
        service, schema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        out.error = takeError(error, "keyring search failed");
        g_object_unref(service);
        return out;
    }
    // A search without an error counts as Ready even when it matched nothing; secret then stays
    // unset, which means not stored.
    out.state = KeyringState::Ready;
    // An entry that matched but whose value could not be loaded is behind a
    // lock: the item's own "locked" flag is not reliable for that (gnome-keyring
    // reports the item unlocked while its collection is locked).
    bool lockedSeen = false;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        lockedSeen = true;
        // The first item with a loaded value wins. The call hands over a reference, released below
        // once the bytes are copied.
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* data = secret_value_get(value, &length);
            out.secret = std::string(data, length);
            secret_value_unref(value);
            break;
        }
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    // Reached with a match only if none of the matching items gave a value.
    if (!out.secret && lockedSeen) {
        out.state = KeyringState::Locked;
        out.error = "the keyring is locked";
    }
    return out;
}

std::expected<void, std::string> keyringStore(std::string_view name, std::string_view secret) {
    const std::string nameText(name);
    const std::string value(secret);
    GError* error = nullptr;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                             "Starledger: Google Gemini API key", value.c_str(),
                                             nullptr, &error, "name", nameText.c_str(), nullptr);
    if (!ok || error) return std::unexpected(takeError(error, "the keyring refused the key"));
    return {};
}

std::expected<void, std::string> keyringClear(std::string_view name) {
    const std::string nameText(name);
    GError* error = nullptr;
    // The return value is false both for a missing entry and for a failure, so only error tells
    // them apart.
    secret_password_clear_sync(schema(), nullptr, &error, "name", nameText.c_str(), nullptr);
    if (error) return std::unexpected(takeError(error, "the keyring could not remove the key"));
    return {};
}

KeyringState ApiKeyStore::loadAtStart() {
    KeyringLookup found = keyringLoad(m_name);
    std::lock_guard lock(m_mutex);
    // Otherwise the copy in memory and its storage state stay as they were.
    if (found.state == KeyringState::Ready && found.secret && !found.secret->empty()) {
        m_key = *found.secret;
        m_storage = KeyStorage::Keyring;
    }
    return found.state;
}

KeyStorage ApiKeyStore::save(std::string_view key, std::string* error) {
    const std::string trimmed = trim(key);
    auto result = trimmed.empty() ? keyringClear(m_name) : keyringStore(m_name, trimmed);
    std::lock_guard lock(m_mutex);
    // Set even after a refusal, so the key is usable for this run.
    m_key = trimmed;
    if (trimmed.empty()) m_storage = KeyStorage::None;
    else m_storage = result ? KeyStorage::Keyring : KeyStorage::ThisRunOnly;
    // On success the caller's string is left untouched.
    if (!result && error) *error = result.error();
    return m_storage;
}

// Returns a copy made under the lock, so a later save() cannot change it under the caller.
std::string ApiKeyStore::key() const {
    std::lock_guard lock(m_mutex);
    return m_key;
}

KeyStorage ApiKeyStore::storage() const {
    std::lock_guard lock(m_mutex);
    return m_storage;
}

}  // namespace sl::store
