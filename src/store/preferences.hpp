#pragma once
// The astrologer's settings: a small key-value store in <data>/preferences.json
// (text keys with the prefix "starledger-" to text values; some values are
// JSON text themselves), and the typed record the workspace keeps in memory.
//
// The file holds what was last *stored* per key, not the in-memory values: the
// house system and the orb map are stored at once on every change, the other
// panel fields only by Save, so an edit without Save is lost on restart while
// a house-system change is not. Hence writes name the entries they store.
//
// The generative-text key ("starledger-gemini-api-key") is never written to
// this file: it lives in the system keyring (store/keyring.hpp).
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sl::store {

namespace prefkey {
inline constexpr std::string_view lang = "starledger-lang";
inline constexpr std::string_view geminiApiKey = "starledger-gemini-api-key";  // keyring only
inline constexpr std::string_view geminiModel = "starledger-gemini-model";
inline constexpr std::string_view astrologerName = "starledger-astrologer-name";
inline constexpr std::string_view taxConfig = "starledger-tax-config";
inline constexpr std::string_view monthlyTarget = "starledger-monthly-target";
inline constexpr std::string_view houseSystem = "starledger-house-system";
// Where the birthplace search looks: "atlas" (on this computer) or "online".
inline constexpr std::string_view geocoder = "starledger-geocoder";
inline constexpr std::string_view aspectOrbs = "starledger-aspect-orbs";
inline constexpr std::string_view dismissedOps = "starledger-dismissed-ops";
// AI privacy: "true"/"false". Absent leave-names-out: on for a new
// installation, off where a key was saved before the setting existed.
inline constexpr std::string_view aiSendUnseen = "starledger-ai-send-unseen";
inline constexpr std::string_view aiLeaveNamesOut = "starledger-ai-leave-names-out";
// The folder scheduled backups go into; absent or empty = <data>/backups.
inline constexpr std::string_view backupFolder = "starledger-backup-folder";
// The tzdata release last seen and every client's birth instant under it.
inline constexpr std::string_view tzdataSeen = "starledger-tzdata-seen";
}  // namespace prefkey

// The thirteen interface languages, and the six house systems.
inline constexpr std::string_view kLanguageCodes[] = {"en", "tr", "de", "es", "fr", "pt", "ru",
                                                      "th", "zh", "hi", "ja", "it", "id"};
inline constexpr std::string_view kHouseSystems[] = {"placidus", "koch",  "regiomontanus",
                                                     "porphyry", "equal", "whole-sign"};
inline constexpr std::string_view kDefaultGeminiModel = "gemini-2.5-flash";

// Receipt tax settings as stored. `components` keeps the stored list as it is
// (label, rate, compound per entry); the receipt code reads each entry
// leniently (an unreadable rate counts as 0), so nothing is dropped here.
struct TaxConfig {
    bool enabled = false;
    std::string mode = "exclusive";  // "exclusive" or "inclusive"
    nlohmann::json components = nlohmann::json::array();
    std::string taxNumber;        // empty = absent
    std::string businessAddress;  // empty = absent
    bool operator==(const TaxConfig&) const = default;
};

// Monthly revenue target. `amount` is empty when none was stored (the field
// then shows nothing); a stored target always has one (0 for an empty field).
struct MonthlyTarget {
    std::optional<double> amount;
    std::string currency = "$";
    bool operator==(const MonthlyTarget&) const = default;
};

// One aspect's setting; an entry without an orb uses the aspect's default orb.
struct AspectOrb {
    std::optional<double> orb;  // degrees
    bool enabled = true;
    bool operator==(const AspectOrb&) const = default;
};
using AspectOrbs = std::map<std::string, AspectOrb>;  // by aspect key ("conjunction" …)

// Defaults: every aspect with its default orb, only the five major ones
// enabled (conjunction 8, sextile 5, square 6, trine 7, opposition 8;
// semisextile 2, semisquare 2, quintile 2, sesquiquadrate 2, quincunx 3).
AspectOrbs defaultAspectOrbs();

// Opportunity key → dismissal date "YYYY-MM-DD".
using DismissedOps = std::map<std::string, std::string>;

struct Preferences {
    std::string lang = "en";
    std::string geminiModel = std::string(kDefaultGeminiModel);
    std::string astrologerName;
    TaxConfig taxConfig;
    MonthlyTarget monthlyTarget;
    std::string houseSystem = "placidus";
    std::string geocoder = "atlas";  // "atlas" | "online"
    AspectOrbs aspectOrbs = defaultAspectOrbs();
    DismissedOps dismissedOps;
    bool aiSendUnseen = false;
    std::optional<bool> aiLeaveNamesOut;  // nullopt: never stored
    bool operator==(const Preferences&) const = default;
};

// Stored entries as read from the file: key → text value.
using PreferenceEntries = std::map<std::string, std::string, std::less<>>;

// Reads each entry on its own: an entry that does not parse or holds a value
// outside its allowed set is ignored and its default stays; the others are
// still read.
Preferences parsePreferences(const PreferenceEntries& entries);

// Encoders for the values that are stored as JSON text.
std::string encodeTaxConfig(const TaxConfig& tax);  // number and address trimmed, left out when empty
std::string encodeAspectOrbs(const AspectOrbs& orbs);
std::string encodeDismissedOps(const DismissedOps& ops);
// The Save button's target entry: the amount field read as a base-10 integer
// the way a form does (leading blanks skipped, digits up to the first other
// character: "12.5" → 12, "" or "abc" → 0).
std::string encodeMonthlyTarget(std::string_view amountField, std::string_view currency);
std::int64_t parseLeadingInteger(std::string_view text);

// Clamps an orb typed in the panel to [0, 15] degrees; unreadable → 0.
double clampOrb(std::string_view typed);

// The file <dataDir>/preferences.json. Read once at start; every write
// replaces the file atomically (temporary file in the same folder, fsync,
// rename, fsync of the folder), so a crash leaves either the old or the new
// file, never a torn one. Not thread-safe: its owner (the Workspace, under its
// lock) serialises the calls.
class PreferenceStore {
public:
    // Reads the file; a missing or unreadable file (also a folder in its
    // place, or not JSON) gives no entries (all defaults), the latter with a
    // log line "Preferences unreadable, using the defaults:".
    explicit PreferenceStore(std::filesystem::path dataDir);

    // A file that exists but cannot be read whole (cut short, a byte that is
    // not UTF-8, not JSON) is never overwritten: it is kept beside it as
    // preferences.json.bad-<YYYY-MM-DD>, every entry that can still be read
    // is read from it, and later writes store those plus what changes.
    struct Recovery {
        std::filesystem::path keptAs;  // the unreadable file, as it was
        std::size_t entriesRead = 0;
    };
    const std::optional<Recovery>& recovery() const { return m_recovery; }

    const PreferenceEntries& entries() const { return m_entries; }
    Preferences read() const { return parsePreferences(m_entries); }

    // Stores the given entries (others stay as stored) and rewrites the file.
    // On failure the in-memory entries still change (the setting holds for
    // this run) and the error says why the file could not be written.
    std::expected<void, std::string> write(
        const std::vector<std::pair<std::string_view, std::string>>& changes);

    // The immediate writes.
    std::expected<void, std::string> storeLang(std::string_view code);
    std::expected<void, std::string> storeHouseSystem(std::string_view system);
    std::expected<void, std::string> storeGeocoder(std::string_view geocoder);
    std::expected<void, std::string> storeAiPrivacy(bool sendUnseen, bool leaveNamesOut);
    std::expected<void, std::string> storeAspectOrbs(const AspectOrbs& orbs);
    std::expected<void, std::string> storeDismissedOps(const DismissedOps& ops);
    // The panel's Save: astrologer name (trimmed), house system, model
    // (trimmed), tax settings and monthly target, in one write. The service
    // key is stored in the keyring by the caller.
    std::expected<void, std::string> storeSaved(std::string_view astrologerName,
                                                std::string_view houseSystem,
                                                std::string_view geminiModel, const TaxConfig& tax,
                                                std::string_view targetAmountField,
                                                std::string_view targetCurrency);

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
    PreferenceEntries m_entries;
    std::optional<Recovery> m_recovery;
    bool m_readOnly = false;  // a damaged file that could not be copied aside
};

// The entries that can still be read from the text of a damaged preferences
// file: bytes that are not UTF-8 become U+FFFD, and the entries are read in
// order up to the first one that is cut off or malformed.
PreferenceEntries salvagePreferenceEntries(std::string_view content);

// Writes `content` to `path` atomically (see PreferenceStore), mode 0600.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& path,
                                                     std::string_view content);

}  // namespace sl::store
