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

// The name under which the desktop window is the one instance of its data
// folder (a GApplication id, a valid D-Bus name): "com.starledger.desktop"
// for the default folder, that name plus ".d" and a hash of the folder for any
// other, so two data folders are two programs and one folder is one window.
std::string instanceId(const std::filesystem::path& dataDir);

}  // namespace sl::app
