#pragma once
// The TrueType files built into the program (generated at build time).
#include <cstdint>
#include <span>
#include <string_view>

namespace sl::reports {

struct BuiltInFont {
    std::string_view name;  // file name, e.g. "playfair-display-latin-700-normal.ttf"
    std::span<const std::uint8_t> bytes;
};

std::span<const BuiltInFont> builtInFonts();

}  // namespace sl::reports
