#pragma once
// What a wrong birth time would change: the chart is recomputed for every
// whole minute within ±window of the recorded instant and each difference in
// the things an astrologer reads first (Ascendant and Midheaven signs, the
// houses of the ten bodies, the Moon's sign, the aspects and patterns among
// the bodies, the profection Lord of the Year) is located to the minute.
//
// Pure: instants are UTC milliseconds, angles degrees (ecliptic of date).
#include <string>
#include <string_view>
#include <vector>

#include "engine/aspects.hpp"
#include "engine/instant.hpp"

namespace sl::timing {

// One change inside the window. It happens between minute offset
// `minutes` ∓ 1 (nearer the recorded time, where the chart still reads
// `from`) and `minutes` (the first whole minute that reads `to`).
struct SensitivityChange {
    // "ascendant-sign", "mc-sign", "house", "moon-sign", "aspect", "pattern",
    // "lord-of-year"
    std::string what;
    // What changes: "Ascendant", "Midheaven", a body ("Mars"), an aspect
    // ("Moon square Saturn"), a pattern ("t-square: Moon, Mars, Saturn"),
    // "Lord of the Year".
    std::string subject;
    // The state at the recorded time and beyond the change: sign names,
    // house numbers ("4"), body names; "present" / "absent" for an aspect or
    // pattern.
    std::string from, to;
    int minutes = 0;       // signed offset from the recorded time, whole minutes
    engine::UtcMs at = 0;  // the recorded instant + minutes
};

struct SensitivityInput {
    engine::UtcMs birth = 0;  // the charted birth instant
    double latitude = 0;      // degrees north
    double longitude = 0;     // degrees east
    std::string houseSystem;  // as computeChart takes it
    engine::AspectSettings aspects = engine::defaultAspectSettings();
    engine::UtcMs profectionAt = 0;  // the date whose Lord of the Year is compared
    int windowMinutes = 15;          // ±, 1 … 720
};

// Changes ordered by distance from the recorded time (earlier side first on
// a tie), then by kind in the order listed above. An empty list means the
// window changes none of these. Throws std::invalid_argument for a window
// outside 1 … 720 minutes or a non-finite instant.
std::vector<SensitivityChange> birthTimeSensitivity(const SensitivityInput& in);

// The window choices offered to the astrologer, minutes.
inline constexpr int kSensitivityWindows[] = {5, 15, 30, 60, 120};

}  // namespace sl::timing
