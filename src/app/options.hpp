#pragma once
// The command line of the starledger executable.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace sl::app {

struct Options {
    bool help = false;
    bool version = false;
    bool serve = false;
    bool migrate = false;  // `migrate`: create or update the schema, then exit  // browser mode even when a display is present
    int port = 0;        // 0: any free loopback port
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::string> databaseUrl;
};

// A password inside --database-url is overwritten with '*' in argv itself
// (the returned options keep it), so `ps` stops showing it.
std::expected<Options, std::string> parseOptions(int argc, char** argv);

extern const char* const kUsage;

// $XDG_DATA_HOME/com.starledger.desktop, else ~/.local/share/com.starledger.desktop.
std::filesystem::path defaultDataDir();

}  // namespace sl::app
