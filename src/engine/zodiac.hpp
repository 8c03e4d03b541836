#pragma once
// Zodiac signs: index 0 = Aries ... 11 = Pisces; element = index mod 4
// (Fire, Earth, Air, Water), modality = index mod 3 (Cardinal, Fixed,
// Mutable), polarity = index mod 2 (Positive, Negative).
#include <array>
#include <string_view>

namespace sl::engine {

struct SignDef {
    std::string_view name;
    std::string_view glyph;  // one character, UTF-8, without U+FE0E
};

inline constexpr std::array<SignDef, 12> kSigns{{
    {"Aries", "\u2648"},  {"Taurus", "\u2649"},      {"Gemini", "\u264A"},
    {"Cancer", "\u264B"}, {"Leo", "\u264C"},         {"Virgo", "\u264D"},
    {"Libra", "\u264E"},  {"Scorpio", "\u264F"},     {"Sagittarius", "\u2650"},
    {"Capricorn", "\u2651"}, {"Aquarius", "\u2652"}, {"Pisces", "\u2653"},
}};

inline constexpr std::array<std::string_view, 4> kElements{"Fire", "Earth", "Air", "Water"};
inline constexpr std::array<std::string_view, 3> kModalities{"Cardinal", "Fixed", "Mutable"};
inline constexpr std::array<std::string_view, 2> kPolarities{"Positive", "Negative"};

inline constexpr int elementOf(int sign) { return sign % 4; }
inline constexpr int modalityOf(int sign) { return sign % 3; }
inline constexpr int polarityOf(int sign) { return sign % 2; }

}  // namespace sl::engine
