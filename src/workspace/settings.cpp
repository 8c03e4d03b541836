#include "workspace/settings.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string>

namespace sl::workspace {

namespace {

// Default orbs (degrees) and which aspects are in use out of the box: the
// classical five majors on, the minors off.
constexpr std::array<AspectRow, 10> kAspects{{
    {"conjunction", "aspConjunction", 8, true},
    {"sextile", "aspSextile", 5, true},
    {"square", "aspSquare", 6, true},
    {"trine", "aspTrine", 7, true},
    {"opposition", "aspOpposition", 8, true},
    {"semisextile", "aspSemisextile", 2, false},
    {"semisquare", "aspSemisquare", 2, false},
    {"quintile", "aspQuintile", 2, false},
    {"sesquiquadrate", "aspSesquiquadrate", 2, false},
    {"quincunx", "aspQuincunx", 3, false},
}};

constexpr std::array<HouseSystemOption, 6> kHouseSystems{{
    {"placidus", "houseSystemPlacidus"},
    {"koch", "houseSystemKoch"},
    {"regiomontanus", "houseSystemRegiomontanus"},
    {"porphyry", "houseSystemPorphyry"},
    {"equal", "houseSystemEqual"},
    {"whole-sign", "houseSystemWholeSign"},
}};

constexpr std::array<ModelOption, 4> kModels{{
    {"gemini-2.5-flash", "Gemini 2.5 Flash (Stable Default)"},
    {"gemini-2.5-pro", "Gemini 2.5 Pro (High Reasoning)"},
    {"gemini-3.5-flash", "Gemini 3.5 Flash (Next-Gen)"},
    {"gemini-3.5-pro", "Gemini 3.5 Pro (Next-Gen Pro)"},
}};

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Reads a decimal number the way a number field hands it over; nullopt-like
// NaN when it is not one.
double readNumber(std::string_view typed) {
    auto t = trim(typed);
    double v = NAN;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || p != t.data() + t.size() || !std::isfinite(v)) return NAN;
    return v;
}

}  // namespace

std::span<const AspectRow> aspectRows() { return kAspects; }

std::map<std::string, AspectOrb> defaultAspectOrbs() {
    std::map<std::string, AspectOrb> m;
    for (const auto& a : kAspects) m[std::string(a.key)] = {a.defaultOrb, a.major};
    return m;
}

AspectOrb aspectOrbFor(const Settings& s, std::string_view key) {
    auto it = s.aspectOrbs.find(std::string(key));
    if (it != s.aspectOrbs.end()) return it->second;
    for (const auto& a : kAspects)
        if (a.key == key) return {a.defaultOrb, true};
    return {0, false};
}

double clampOrb(std::string_view typed) {
    double v = readNumber(typed);
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 15.0);
}

double clampRate(std::string_view typed) {
    double v = readNumber(typed);
    if (std::isnan(v)) return 0;
    return std::clamp(v, 0.0, 100.0);
}

long long targetAmountForSave(std::string_view typed) {
    auto t = trim(typed);
    long long v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    (void)p;
    if (ec != std::errc{}) return 0;
    return v;
}

std::span<const HouseSystemOption> houseSystemOptions() { return kHouseSystems; }

bool isHouseSystem(std::string_view value) {
    return std::any_of(kHouseSystems.begin(), kHouseSystems.end(), [&](auto& o) { return o.value == value; });
}

std::span<const ModelOption> geminiModelOptions() { return kModels; }

bool isListedModel(std::string_view value) {
    return std::any_of(kModels.begin(), kModels.end(), [&](auto& o) { return o.value == value; });
}

}  // namespace sl::workspace
