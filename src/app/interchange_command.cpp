#include "app/interchange_command.hpp"

#include "app/options.hpp"
#include "interchange/aaf.hpp"
#include "interchange/client_export.hpp"
#include "interchange/client_import.hpp"
#include "interchange/csv_import.hpp"
#include "interchange/interchange_store.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "store/pg_cluster.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace sl::app {
namespace {

namespace fs = std::filesystem;
namespace ic = sl::interchange;

constexpr const char* kImportUsage =
    "usage: starledger import FILE [--dry-run] [--skip-duplicates | --keep-duplicates] [--skip-bad-rows]\n"
    "                         [--date-order dmy|mdy|ymd] [--data-dir DIR] [--database-url URL]\n"
    "  FILE               an AAF file (#A93 records) or a CSV file with a header line\n"
    "  --date-order ORDER dmy, mdy or ymd for the CSV birth dates (default: read from the values)\n"
    "  --dry-run          print what would be stored; store nothing\n"
    "  --skip-duplicates  leave out clients already stored (same name and birth date)\n"
    "  --keep-duplicates  store them as well\n"
    "  --skip-bad-rows    store the readable rows when some cannot be read\n";
constexpr const char* kExportUsage =
    "usage: starledger export --aaf FILE [--data-dir DIR] [--database-url URL]\n";

struct Common {
    std::optional<fs::path> dataDir;
    std::optional<std::string> databaseUrl;
};

// Reads --data-dir / --database-url at argv[i]; true when it was one.
bool commonOption(int argc, char** argv, int& i, Common& c, bool& bad) {
    const std::string_view a = argv[i];
    if (a != "--data-dir" && a != "--database-url") return false;
    if (i + 1 >= argc) {
        bad = true;
        return true;
    }
    if (a == "--data-dir") c.dataDir = fs::path(argv[++i]);
    else c.databaseUrl = argv[++i];
    return true;
}

struct OpenDatabase {
    std::optional<store::DatabaseServer> server;
    std::unique_ptr<store::Database> db;
};

std::optional<OpenDatabase> openDatabase(const Common& c) {
    const fs::path dir = c.dataDir ? fs::absolute(*c.dataDir) : defaultDataDir();
    std::error_code ec;
    const bool existed = fs::exists(dir, ec);
    fs::create_directories(dir, ec);
    if (!existed) fs::permissions(dir, fs::perms::owner_all, ec);
    auto started = store::startDatabaseServer(dir, store::externalDatabaseUrl(c.databaseUrl));
    if (!started) {
        std::fprintf(stderr, "starledger: the database did not start: %s\n", started.error().c_str());
        return std::nullopt;
    }
    OpenDatabase o;
    o.server = std::move(*started);
    o.db = std::make_unique<store::Database>(o.server->connectionString);
    if (auto r = o.db->open(); !r) {
        std::fprintf(stderr, "starledger: the database did not open: %s\n", r.error().c_str());
        return std::nullopt;
    }
    return o;
}

std::optional<std::string> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

nlohmann::json clientJson(const ic::ImportClient& c) {
    nlohmann::json j = {{"line", c.line},         {"name", c.name},         {"birthDate", c.birthDate},
                        {"birthTime", c.birthTime}, {"timezone", c.timezone}, {"birthPlace", c.birthPlace},
                        {"country", c.country},   {"notes", c.notes}};
    j["latitude"] = c.latitude ? nlohmann::json(*c.latitude) : nlohmann::json();
    j["longitude"] = c.longitude ? nlohmann::json(*c.longitude) : nlohmann::json();
    return j;
}

}  // namespace

int runImportCommand(int argc, char** argv) {
    Common common;
    std::optional<fs::path> file;
    bool dryRun = false, skipBad = false;
    ic::DateOrder dateOrder = ic::DateOrder::Auto;
    std::optional<bool> skipDuplicates;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        bool bad = false;
        if (commonOption(argc, argv, i, common, bad)) {
            if (bad) {
                std::fprintf(stderr, "starledger import: %s needs a value\n%s", argv[i], kImportUsage);
                return 2;
            }
        } else if (a == "--help" || a == "-h") {
            std::fputs(kImportUsage, stdout);
            return 0;
        } else if (a == "--dry-run") {
            dryRun = true;
        } else if (a == "--skip-duplicates") {
            skipDuplicates = true;
        } else if (a == "--keep-duplicates") {
            skipDuplicates = false;
        } else if (a == "--skip-bad-rows") {
            skipBad = true;
        } else if (a == "--date-order" && i + 1 < argc) {
            const std::string_view o = argv[++i];
            if (o == "dmy") dateOrder = ic::DateOrder::DayMonthYear;
            else if (o == "mdy") dateOrder = ic::DateOrder::MonthDayYear;
            else if (o == "ymd") dateOrder = ic::DateOrder::YearMonthDay;
            else {
                std::fprintf(stderr, "starledger import: --date-order is dmy, mdy or ymd\n%s", kImportUsage);
                return 2;
            }
        } else if (a.starts_with("--") || file) {
            std::fprintf(stderr, "starledger import: unexpected argument %s\n%s", argv[i], kImportUsage);
            return 2;
        } else {
            file = fs::path(a);
        }
    }
    if (!file) {
        std::fputs(kImportUsage, stderr);
        return 2;
    }
    const auto text = readFile(*file);
    if (!text) {
        std::fprintf(stderr, "starledger import: cannot read %s\n", file->c_str());
        return 1;
    }
    ic::ImportPlan plan;
    nlohmann::json mappingJson;
    if (ic::looksLikeAaf(*text)) {
        plan = ic::planAafImport(ic::parseAaf(*text));
    } else {
        const ic::CsvTable table = ic::parseCsv(*text);
        if (table.header.size() < 2) {
            std::fprintf(stderr, "starledger import: %s is neither AAF (#A93: records) nor CSV with a header line\n",
                         file->c_str());
            return 1;
        }
        ic::CsvMapping mapping = ic::guessMapping(table.header);
        mapping.dateOrder = dateOrder;
        for (std::size_t c = 0; c < table.header.size(); ++c)
            mappingJson[table.header[c]] = std::string(ic::csvFieldKey(mapping.columns[c]));
        plan = ic::planCsvImport(table, mapping);
    }

    auto db = openDatabase(common);
    if (!db) return 1;
    auto dups = ic::findDuplicates(*db->db, plan.clients);
    if (!dups) {
        std::fprintf(stderr, "starledger import: %s\n", dups.error().message.c_str());
        return 1;
    }
    nlohmann::json out = {{"format", plan.format}};
    if (!mappingJson.is_null()) out["columns"] = mappingJson;
    out["clients"] = nlohmann::json::array();
    for (const auto& c : plan.clients) out["clients"].push_back(clientJson(c));
    out["problems"] = nlohmann::json::array();
    for (const auto& p : plan.problems) out["problems"].push_back({{"line", p.line}, {"reason", p.reason}});
    out["duplicates"] = nlohmann::json::array();
    for (const auto* d : *dups) out["duplicates"].push_back({{"line", d->line}, {"name", d->name}, {"birthDate", d->birthDate}});

    std::string refusal;
    if (!plan.problems.empty() && !skipBad)
        refusal = "some rows cannot be read: nothing stored (mend them, or pass --skip-bad-rows)";
    else if (!dups->empty() && !skipDuplicates)
        refusal = "some clients are stored already: nothing stored (pass --skip-duplicates or --keep-duplicates)";
    if (dryRun || !refusal.empty() || plan.clients.empty()) {
        out["stored"] = 0;
        std::cout << out.dump(2) << '\n';
        if (!dryRun && !refusal.empty()) {
            std::fprintf(stderr, "starledger import: %s\n", refusal.c_str());
            return 1;
        }
        return 0;
    }
    auto stored = ic::storeImport(*db->db, plan.clients, skipDuplicates.value_or(true));
    if (!stored) {
        std::fprintf(stderr, "starledger import: nothing stored: %s\n", stored.error().message.c_str());
        return 1;
    }
    out["stored"] = stored->stored;
    std::cout << out.dump(2) << '\n';
    return 0;
}

int runExportCommand(int argc, char** argv) {
    Common common;
    std::optional<fs::path> file;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        bool bad = false;
        if (commonOption(argc, argv, i, common, bad)) {
            if (bad) {
                std::fprintf(stderr, "starledger export: %s needs a value\n%s", argv[i], kExportUsage);
                return 2;
            }
        } else if (a == "--help" || a == "-h") {
            std::fputs(kExportUsage, stdout);
            return 0;
        } else if (a == "--aaf" && i + 1 < argc) {
            file = fs::path(argv[++i]);
        } else {
            std::fprintf(stderr, "starledger export: unexpected argument %s\n%s", argv[i], kExportUsage);
            return 2;
        }
    }
    if (!file) {
        std::fputs(kExportUsage, stderr);
        return 2;
    }
    auto db = openDatabase(common);
    if (!db) return 1;
    auto clients = ic::readClientsForExport(*db->db);
    if (!clients) {
        std::fprintf(stderr, "starledger export: %s\n", clients.error().message.c_str());
        return 1;
    }
    std::string text = "#: Starledger client export (AAF)\n";
    for (const auto& c : *clients) text += "\n" + ic::writeAafRecord(ic::aafFromClient(c));
    // Written beside the target and renamed over it: a failed write leaves
    // the old file whole.
    const fs::path tmp = file->string() + ".part";
    {
        std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
        o << text;
        if (!o.flush()) {
            std::fprintf(stderr, "starledger export: cannot write %s\n", file->c_str());
            return 1;
        }
    }
    std::error_code ec;
    fs::rename(tmp, *file, ec);
    if (ec) {
        std::fprintf(stderr, "starledger export: cannot write %s: %s\n", file->c_str(), ec.message().c_str());
        return 1;
    }
    std::fprintf(stdout, "%zu clients written to %s\n", clients->size(), file->c_str());
    return 0;
}

}  // namespace sl::app
