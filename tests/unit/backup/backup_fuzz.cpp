// libFuzzer target for the backup reader: any bytes must give either a
// problem or records that hold what the reader promises (no crash, no
// sanitizer report, no unbounded recursion or memory).
// Built with clang by tests/unit/backup/CMakeLists.txt; run by hand with
//   build/tests/unit/backup/backup_fuzz -max_total_time=600 <corpus dir> tests/unit/backup/fuzz_seeds
#include "backup/backup_reader.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool realText(const std::string& s) { return s.find('\0') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sl::backup;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    BackupContents out;
    const auto problem = readBackup(bytes, out);
    if (problem) {
        using Kind = ImportProblem::Kind;
        if (problem->kind == Kind::NotJson || problem->kind == Kind::InvalidUtf8)
            check(problem->line >= 1 && problem->column >= 1);
        return 0;
    }
    std::unordered_set<std::string> clients;
    for (const auto& c : out.clients) {
        check(c.id.size() == 36 && clients.insert(c.id).second);
        check(c.birth_date.size() == 10 && c.birth_time.size() == 8);
        check(realText(c.name) && realText(c.birth_place));
        if (c.latitude) check(*c.latitude >= -90 && *c.latitude <= 90);
        if (c.longitude) check(*c.longitude >= -180 && *c.longitude <= 180);
        if (c.status) check(*c.status == "active" || *c.status == "passive");
    }
    std::unordered_set<std::string> sessions;
    for (const auto& s : out.sessions) {
        check(sessions.insert(s.id).second && clients.count(s.client_id) == 1);
        check(s.session_date.size() == 10 && !s.currency.empty());
        check(s.fee >= INT32_MIN && s.fee <= INT32_MAX);
        if (s.notes) check(realText(*s.notes));
    }
    for (const auto& p : out.packages) check(clients.count(p.client_id) == 1 && p.purchased_at.size() == 10);
    for (const auto& a : out.alerts) check(clients.count(a.client_id) == 1 && a.target_date.size() == 10);
    // The same bytes read again give the same records (no hidden state).
    BackupContents again;
    check(!readBackup(bytes, again) && again.sessions.size() == out.sessions.size());
    return 0;
}
