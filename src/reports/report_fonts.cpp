#include "reports/report_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <stdexcept>

#include "reports/report_fonts_blob.hpp"

namespace sl::reports {
namespace {

std::filesystem::path g_fontDir;

void removeFontDir() {
    std::error_code ec;
    if (!g_fontDir.empty()) std::filesystem::remove_all(g_fontDir, ec);
}

FcConfig* createConfig() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) throw std::runtime_error("fontconfig could not be initialised");

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/starledger-fonts-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no folder for the report fonts");
    g_fontDir = pattern;
    std::atexit(removeFontDir);

    for (const auto& font : builtInFonts()) {
        const auto path = g_fontDir / font.name;
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(font.bytes.data()), static_cast<std::streamsize>(font.bytes.size()));
            if (!out) throw std::runtime_error("report font could not be written");
        }
        if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
            throw std::runtime_error("report font not accepted by fontconfig: " + std::string(font.name));
    }
    return config;
}

}  // namespace

FcConfig* reportFontConfig() {
    static std::once_flag once;
    static FcConfig* config = nullptr;
    std::call_once(once, [] { config = createConfig(); });
    return config;
}

}  // namespace sl::reports
