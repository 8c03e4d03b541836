#pragma once
// The astrologer's settings as the workspace holds them for the run: one
// current value per preference. Read once at start; written as each setting
// says (immediately, or by the panel's Save).
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sl::workspace {

struct TaxComponent {
    std::string label;
    double rate = 0;  // percent, 0..100
    bool compound = false;
};

struct TaxConfig {
    bool enabled = false;
    std::string mode = "exclusive";  // "exclusive" | "inclusive"
    std::vector<TaxComponent> components;
    std::string taxNumber;
    std::string businessAddress;
};

struct AspectOrb {
    double orb = 0;  // degrees
    bool enabled = true;
};

struct Settings {
    std::string lang = "en";
    std::string geminiApiKey;
    std::string geminiModel = "gemini-2.5-flash";
    std::string astrologerName;
    TaxConfig tax;
    std::string targetAmount;  // as the field shows it ("" = no target)
    std::string targetCurrency = "$";
    std::string houseSystem = "placidus";
    // The birthplace search: the atlas on this computer unless the
    // astrologer chooses the online geocoder.
    bool onlineGeocoder = false;
    std::map<std::string, AspectOrb> aspectOrbs;         // only stored/edited entries
    std::map<std::string, std::string> dismissedOps;     // opportunity key -> YYYY-MM-DD
    // AI privacy: show every request before it goes (unless sendUnseen), and
    // send first names only, no e-mail or phone (leaveNamesOut).
    bool aiSendUnseen = false;
    bool aiLeaveNamesOut = true;
};

// One row of the aspect table as the settings panel shows it, in table order.
struct AspectRow {
    std::string_view key;
    std::string_view labelKey;  // language-table key of the name
    double defaultOrb;
    bool major;
};
std::span<const AspectRow> aspectRows();

// The entry in force for an aspect: the stored one, else the default (a
// missing entry counts as enabled with the default orb).
AspectOrb aspectOrbFor(const Settings& s, std::string_view key);
std::map<std::string, AspectOrb> defaultAspectOrbs();

// An orb typed in the panel: clamped to [0, 15]; unreadable text gives 0.
double clampOrb(std::string_view typed);
// A tax rate typed in the panel: clamped to [0, 100]; unreadable text gives 0.
double clampRate(std::string_view typed);
// The monthly target amount as stored by Save: base-10 integer prefix of the
// field ("12.5" gives 12), 0 when empty or unreadable.
long long targetAmountForSave(std::string_view typed);

struct HouseSystemOption {
    std::string_view value;
    std::string_view labelKey;
};
std::span<const HouseSystemOption> houseSystemOptions();
bool isHouseSystem(std::string_view value);

struct ModelOption {
    std::string_view value;
    std::string_view label;
};
std::span<const ModelOption> geminiModelOptions();
bool isListedModel(std::string_view value);

}  // namespace sl::workspace
