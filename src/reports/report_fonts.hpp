#pragma once
// The typefaces of the reports. Playfair Display and Inter are the
// interface's own fonts (npm @fontsource, converted from WOFF2 to TrueType at
// build time because Pango does not read WOFF2) and are built into the
// program; the symbol fonts (Noto Sans Symbols, DejaVu Sans) come from the
// system. A private fontconfig configuration holds the system fonts plus the
// built-in files, so the reports never depend on what else is installed and
// never change the fonts the desktop window sees.
#include <string>

typedef struct _FcConfig FcConfig;

namespace sl::reports {

// The configuration, created on first use: the built-in font files are
// written once into a private temporary folder (removed at exit) and added.
// Throws std::runtime_error when fontconfig cannot be set up.
FcConfig* reportFontConfig();

// Family names the built-in files provide.
inline constexpr const char* kBuiltInFamilies[] = {"Playfair Display", "Inter"};

}  // namespace sl::reports
