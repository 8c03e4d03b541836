#include "outreach/natal.hpp"

#include "engine/houses.hpp"
#include "engine/time.hpp"
#include "timing/profection.hpp"

#include <cmath>
#include <fmt/format.h>

namespace sl::outreach {

std::optional<NatalBasis> natalBasis(const OutreachClient& client) {
    if (!client.hasCoordinates() || client.birthDate.empty()) return std::nullopt;
    if (!engine::parseCivilDate(client.birthDate)) return std::nullopt;
    const double birth = engine::localToUtc(client.birthDate, client.birthTime, client.timezone);
    if (!std::isfinite(birth)) return std::nullopt;
    try {
        const auto angles = engine::chartAngles(birth, *client.latitude, *client.longitude);
        return NatalBasis{birth, angles.ascendant};
    } catch (...) {
        return std::nullopt;
    }
}

ProfectionLine profectionFrom(const NatalBasis& natal, std::int64_t atMs) {
    const auto p = timing::computeProfection(natal.ascendant, natal.birthUtcMs, static_cast<double>(atMs));
    return {p.house, p.sign, std::string(p.timeLord)};
}

std::optional<NatalBasis> NatalCache::get(const OutreachClient& client) {
    const std::string key = fmt::format("{}|{}|{}|{}|{}", client.birthDate, client.birthTime, client.timezone,
                                        client.latitude.value_or(NAN), client.longitude.value_or(NAN));
    {
        std::lock_guard lock(m_mutex);
        auto it = m_byClient.find(client.id);
        if (it != m_byClient.end() && it->second.first == key) return it->second.second;
    }
    auto basis = natalBasis(client);
    std::lock_guard lock(m_mutex);
    m_byClient[client.id] = {key, basis};
    return basis;
}

std::optional<ProfectionLine> NatalCache::profectionAt(const OutreachClient& client, std::int64_t atMs) {
    auto basis = get(client);
    if (!basis) return std::nullopt;
    return profectionFrom(*basis, atMs);
}

}  // namespace sl::outreach
