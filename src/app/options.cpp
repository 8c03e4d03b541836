#include "app/options.hpp"

#include "store/pg_cluster.hpp"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string_view>

namespace sl::app {

const char* const kUsage =
    "Usage: starledger [options]\n"
    "       starledger --database-url URL migrate\n"
    "                                  create or update the schema on a shared server\n"
    "                                  (as a role that may; the program itself then\n"
    "                                  needs only SELECT, INSERT, UPDATE and DELETE)\n"
    "       starledger chart ...       (chart tools, see `starledger chart --help`)\n"
    "       starledger transits ...    (transit hit-list of a span as JSON, see --help)\n"
    "       starledger atlas QUERY     (places of the offline atlas as JSON)\n"
    "       starledger import FILE     (clients from an AAF file; --dry-run shows them)\n"
    "       starledger export --aaf FILE  (every client as AAF)\n"
    "\n"
    "Starledger — privacy-first client journal for professional astrologers.\n"
    "\n"
    "Options:\n"
    "  --help               show this help and exit\n"
    "  --version            print the version and exit\n"
    "  --serve              serve the interface to a browser instead of opening a window\n"
    "                       (also the mode when no display is available)\n"
    "  --port N             listen on 127.0.0.1:N (default: a free port)\n"
    "  --data-dir DIR       keep the database, preferences and log in DIR\n"
    "                       (default: $XDG_DATA_HOME/com.starledger.desktop)\n"
    "  --database-url URL   use this PostgreSQL server instead of the built-in one\n"
    "                       (also: STARLEDGER_DATABASE_URL)\n"
    "\n"
    "Environment:\n"
    "  STARLEDGER_DATABASE_URL   PostgreSQL server to use (as --database-url)\n"
    "  PGPASSWORD, PGPASSFILE    its password (or ~/.pgpass); a password inside\n"
    "                            --database-url is visible to other programs\n"
    "  STARLEDGER_EPHE_PATH      folder of the Swiss Ephemeris data files\n"
    "                            (default: /usr/share/libswe/ephe)\n"
    "  STARLEDGER_GEOCODING_URL  base address of the birthplace search service\n"
    "                            (default: https://geocoding-api.open-meteo.com)\n"
    "  STARLEDGER_GEMINI_URL     base address of the generative-text service\n"
    "                            (default: https://generativelanguage.googleapis.com)\n"
    "  XDG_DATA_HOME             parent of the default data folder\n"
    "  LC_ALL, LC_NUMERIC, LANG  the locale used for grouping digits\n"
    "\n"
    "A second start with the same data folder brings the open window to the front.\n"
    "The manual: `man starledger` (installed with the package) or README.md.\n";

std::expected<Options, std::string> parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&](std::string_view name) -> std::expected<std::string, std::string> {
            auto eq = a.find('=');
            if (eq != std::string_view::npos) return std::string(a.substr(eq + 1));
            if (i + 1 >= argc) return std::unexpected(std::string(name) + " needs a value");
            return std::string(argv[++i]);
        };
        auto is = [&](std::string_view name) { return a == name || (a.starts_with(name) && a.size() > name.size() && a[name.size()] == '='); };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--serve") {
            o.serve = true;
        } else if (is("--port")) {
            auto v = value("--port");
            if (!v) return std::unexpected(v.error());
            int port = -1;
            auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
            if (ec != std::errc{} || p != v->data() + v->size() || port < 1 || port > 65535)
                return std::unexpected("--port needs a number from 1 to 65535");
            o.port = port;
        } else if (is("--data-dir")) {
            auto v = value("--data-dir");
            if (!v) return std::unexpected(v.error());
            if (v->empty()) return std::unexpected("--data-dir needs a folder");
            o.dataDir = std::filesystem::path(*v);
        } else if (is("--database-url")) {
            auto v = value("--database-url");
            if (!v) return std::unexpected(v.error());
            o.databaseUrl = *v;
            // Any local program can read our command line (ps,
            // /proc/<pid>/cmdline): a password in it is overwritten there at
            // once; the store warns about it and prefers libpq's own sources.
            char* raw = argv[i];  // the value, or "--database-url=<value>"
            if (std::string_view(raw).starts_with("--database-url=")) raw += 15;
            if (auto span = store::passwordSpan(raw)) std::memset(raw + span->first, '*', span->second);
        } else if (a == "migrate" && !o.migrate) {
            o.migrate = true;
        } else {
            return std::unexpected("unknown option " + std::string(a));
        }
    }
    return o;
}

std::string instanceId(const std::filesystem::path& dataDir) {
    std::error_code ec;
    auto canonical = [&](const std::filesystem::path& p) {
        auto c = std::filesystem::weakly_canonical(std::filesystem::absolute(p, ec), ec);
        if (ec) c = p.lexically_normal();
        // "folder/" is "folder".
        return c.has_filename() ? c : c.parent_path();
    };
    const std::string base = "com.starledger.desktop";
    const std::string dir = canonical(dataDir).string();
    if (dir == canonical(defaultDataDir()).string()) return base;
    // FNV-1a (64 bit): the same folder gives the same name in every run.
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : dir) h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return base + ".d" + hex;
}

std::filesystem::path defaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
    }
    return base / "com.starledger.desktop";
}

}  // namespace sl::app
