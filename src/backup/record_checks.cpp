#include "backup/record_checks.hpp"

#include <date/tz.h>

#include <string>

namespace sl::backup {
namespace {

using Kind = ImportProblem::Kind;
using Reason = ImportProblem::Reason;

ImportProblem badValue(const char* list, std::size_t index, const std::string& id, const char* member,
                       std::string value, Reason reason) {
    ImportProblem p;
    p.kind = Kind::BadValue;
    p.list = list;
    p.index = index;
    p.id = id;
    p.member = member;
    if (value.size() > 60) value.resize(60);
    p.value = std::move(value);
    p.reason = reason;
    return p;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

}  // namespace

bool systemKnowsZone(std::string_view zone) {
    if (zone.empty()) return false;
    try {
        return date::locate_zone(std::string(zone)) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<ImportProblem> checkVersion(const std::optional<std::string>& version) {
    if (!version || *version == "1.0" || *version == "1.1") return std::nullopt;
    ImportProblem p;
    p.kind = Kind::UnknownVersion;
    p.member = "version";
    p.value = version->substr(0, 60);
    return p;
}

std::optional<ImportProblem> checkClient(const ClientRecord& c, std::size_t index, const ZoneCheck& knownZone) {
    if (blank(c.name)) return badValue("clients", index, c.id, "name", c.name, Reason::EmptyText);
    // No zone (or an empty one) means the place's zone is looked up again.
    if (c.timezone && !c.timezone->empty() && !(knownZone && knownZone(*c.timezone)))
        return badValue("clients", index, c.id, "timezone", *c.timezone, Reason::UnknownTimeZone);
    return std::nullopt;
}

std::optional<ImportProblem> checkSession(const SessionRecord& s, std::size_t index) {
    if (s.fee < 0) return badValue("sessions", index, s.id, "fee", std::to_string(s.fee), Reason::Negative);
    return std::nullopt;
}

std::optional<ImportProblem> checkPackage(const PackageRecord& p, std::size_t index) {
    if (p.price < 0) return badValue("packages", index, p.id, "price", std::to_string(p.price), Reason::Negative);
    return std::nullopt;
}

std::optional<ImportProblem> checkMeaning(const BackupContents& contents, const ZoneCheck& knownZone) {
    if (auto p = checkVersion(contents.version)) return p;
    for (std::size_t i = 0; i < contents.clients.size(); ++i)
        if (auto p = checkClient(contents.clients[i], i + 1, knownZone)) return p;
    for (std::size_t i = 0; i < contents.sessions.size(); ++i)
        if (auto p = checkSession(contents.sessions[i], i + 1)) return p;
    for (std::size_t i = 0; i < contents.packages.size(); ++i)
        if (auto p = checkPackage(contents.packages[i], i + 1)) return p;
    return std::nullopt;
}

}  // namespace sl::backup
