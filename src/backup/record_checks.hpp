#pragma once
// Checks of a backup's records for meaning, after the reader has checked
// their form (backup_reader.hpp): a value of the right type and shape that
// the program still cannot use is refused with the record and member named,
// before anything is restored. Each check looks at one record, so a reader
// that hands over records one at a time can run it as each arrives.
//
// Refused:
//   * a "version" other than "1.0" or "1.1" (a file without one is read as
//     the earliest version);
//   * a client's time zone the system's tzdata does not know (its charts
//     would silently be computed in UTC);
//   * a client's name of nothing but spaces;
//   * a session's fee or a package's price below zero.
#include "backup/backup_reader.hpp"

#include <functional>
#include <optional>
#include <string_view>

namespace sl::backup {

// True when the zone name is one the program can compute in.
using ZoneCheck = std::function<bool(std::string_view zone)>;
// The system's tzdata, the one the chart engine reads.
bool systemKnowsZone(std::string_view zone);

std::optional<ImportProblem> checkVersion(const std::optional<std::string>& version);
// `index`: the record's 1-based number in its list.
std::optional<ImportProblem> checkClient(const ClientRecord& c, std::size_t index, const ZoneCheck& knownZone);
std::optional<ImportProblem> checkSession(const SessionRecord& s, std::size_t index);
std::optional<ImportProblem> checkPackage(const PackageRecord& p, std::size_t index);

// Every check above over the whole contents, in file order; the first problem.
std::optional<ImportProblem> checkMeaning(const BackupContents& contents, const ZoneCheck& knownZone = systemKnowsZone);

}  // namespace sl::backup
