#include "practice/coaching.hpp"

#include <limits>
#include <unordered_map>

namespace sl::practice {

std::vector<std::string> dormantClientNames(std::span<const ClientRecord> clients,
                                            std::span<const billing::Session> sessions, std::int64_t nowMs) {
    std::unordered_map<std::string_view, std::int64_t> latest;
    for (const auto& s : sessions) {
        auto [it, fresh] = latest.try_emplace(s.client_id, s.session_date.utcMillis());
        if (!fresh) it->second = std::max(it->second, s.session_date.utcMillis());
    }
    std::vector<std::string> names;
    for (const auto& c : clients) {
        if (names.size() == kCoachingDormantNames) break;
        if (c.status == "passive") continue;
        auto it = latest.find(c.id);
        if (it == latest.end()) continue;  // never seen: not dormant
        if (nowMs - it->second <= kDormancyMs) continue;
        names.push_back(c.name);
    }
    return names;
}

ai::CoachingInput coachingInput(const PracticeHealth& health, std::vector<std::string> dormantNames,
                                std::string_view numberLocale) {
    ai::CoachingInput in;
    in.currency = health.currency;
    in.target = moneyText("", health.target, numberLocale);
    in.monthRevenue = moneyText("", health.monthRevenue, numberLocale);
    in.remaining = moneyText("", health.remaining, numberLocale);
    in.average = moneyText("", health.avgSessionValue, numberLocale);
    in.sessionsToGoal = health.sessionsToGoal;
    in.dormantNames = std::move(dormantNames);
    if (health.dormantAtRisk != 0) in.revenueAtRisk = moneyText("", health.dormantAtRisk, numberLocale);
    return in;
}

}  // namespace sl::practice
