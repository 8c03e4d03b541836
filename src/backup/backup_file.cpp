#include "backup/backup_file.hpp"

#include "backup/json_text.hpp"

#include <fmt/format.h>

#include <type_traits>
#include <variant>

namespace sl::backup {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

void appendValue(std::string& out, const store::Value& v, const LocalToUtc& toUtc) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) out += "null";
            else if constexpr (std::is_same_v<T, bool>) out += x ? "true" : "false";
            else if constexpr (std::is_same_v<T, std::int64_t>) appendJsonInteger(out, x);
            else if constexpr (std::is_same_v<T, double>) appendJsonNumber(out, x);
            else if constexpr (std::is_same_v<T, std::string>) appendJsonString(out, x);
            else if constexpr (std::is_same_v<T, store::CalendarDate>) {
                out += '"';
                out += isoUtcMillis(x.utcMillis());
                out += '"';
            } else {
                out += '"';
                out += isoUtcMillis(toUtc(x));
                out += '"';
            }
        },
        v.storage());
}

void appendRows(std::string& out, const char* key, const store::Rows& rows, const LocalToUtc& toUtc) {
    out += ",\n  \"";
    out += key;
    out += "\": [";
    if (rows.empty()) {
        out += ']';
        return;
    }
    bool firstRow = true;
    for (const auto& row : rows) {
        out += firstRow ? "\n    {" : ",\n    {";
        firstRow = false;
        const auto& columns = row.columns();
        const auto& values = row.values();
        for (std::size_t i = 0; i < values.size(); ++i) {
            out += i == 0 ? "\n      " : ",\n      ";
            appendJsonString(out, columns[i]);
            out += ": ";
            appendValue(out, values[i], toUtc);
        }
        out += values.empty() ? "}" : "\n    }";
    }
    out += "\n  ]";
}

}  // namespace

std::string isoUtcMillis(std::int64_t utcMs) {
    const std::int64_t days = floorDiv(utcMs, 86'400'000);
    const std::int64_t ms = utcMs - days * 86'400'000;
    const auto d = store::CalendarDate::fromDaysSinceEpoch(days);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", d.year, d.month, d.day, ms / 3'600'000,
                       ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
}

std::string backupFileName(std::int64_t exportedAtUtcMs) {
    return "starledger-backup-" + isoUtcMillis(exportedAtUtcMs).substr(0, 10) + ".json";
}

std::string backupJson(const BackupTables& tables, std::int64_t exportedAtUtcMs, const LocalToUtc& toUtc) {
    std::string out;
    // About 40 bytes of layout and key per value on top of the values.
    std::size_t values = 0;
    for (const auto* rows : {&tables.clients, &tables.sessions, &tables.alerts, &tables.packages})
        for (const auto& r : *rows) values += r.size();
    out.reserve(values * 48 + 256);
    out += "{\n  \"exportedAt\": \"";
    out += isoUtcMillis(exportedAtUtcMs);
    out += "\",\n  \"version\": \"1.1\"";
    appendRows(out, "clients", tables.clients, toUtc);
    appendRows(out, "sessions", tables.sessions, toUtc);
    appendRows(out, "alerts", tables.alerts, toUtc);
    appendRows(out, "packages", tables.packages, toUtc);
    if (!tables.aiRequests.empty()) appendRows(out, "aiRequests", tables.aiRequests, toUtc);
    if (!tables.preferences.empty()) {
        // A list of {key, value}: the settings as the preferences file holds
        // them, restored only when the person asks for it.
        out += ",\n  \"preferences\": [";
        bool first = true;
        for (const auto& [key, value] : tables.preferences) {
            out += first ? "\n    {\n      \"key\": " : ",\n    {\n      \"key\": ";
            first = false;
            appendJsonString(out, key);
            out += ",\n      \"value\": ";
            appendJsonString(out, value);
            out += "\n    }";
        }
        out += "\n  ]";
    }
    out += "\n}";
    return out;
}

}  // namespace sl::backup
