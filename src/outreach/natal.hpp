#pragma once
// A client's natal instant and Ascendant, computed once per birth data and
// kept: the panel asks for the profection of every "Solar Return" alert on
// each render, and the Ascendant only changes when the birth data or the
// birthplace does.
#include "outreach/opportunities.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace sl::outreach {

struct NatalBasis {
    double birthUtcMs = 0;  // birth date and time as wall-clock time in the client's zone (UTC without one)
    double ascendant = 0;   // degrees, ecliptic of date, at the birthplace
};

// nullopt without coordinates or with an unreadable birth date.
std::optional<NatalBasis> natalBasis(const OutreachClient& client);

// The profection at an instant (UTC ms) from the natal Ascendant.
ProfectionLine profectionFrom(const NatalBasis& natal, std::int64_t atMs);

// natalBasis with a memory keyed by the client's id and birth data. Safe to
// share between threads.
class NatalCache {
public:
    std::optional<NatalBasis> get(const OutreachClient& client);
    std::optional<ProfectionLine> profectionAt(const OutreachClient& client, std::int64_t atMs);

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::pair<std::string, std::optional<NatalBasis>>> m_byClient;
};

}  // namespace sl::outreach
