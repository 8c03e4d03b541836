#pragma once
// What the practice coaching request is built from: the practice-health
// figures and the names of the dormant clients. Pure: records in, the
// request's input out.
#include "ai/prompts.hpp"
#include "billing/records.hpp"
#include "practice/explorer.hpp"
#include "practice/revenue.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sl::practice {

inline constexpr std::size_t kCoachingDormantNames = 12;
inline constexpr std::string_view kCoachingInFlight = "coaching";

// The active clients (every status but "passive") whose latest session is
// more than 120 days before `nowMs` (clients without sessions are left
// out), in client order, at most kCoachingDormantNames.
std::vector<std::string> dormantClientNames(std::span<const ClientRecord> clients,
                                            std::span<const billing::Session> sessions, std::int64_t nowMs);

// The amounts written as the revenue window shows them, without the symbol
// (the prompt puts the currency before each). The amount at risk is left
// out when it is 0.
ai::CoachingInput coachingInput(const PracticeHealth& health, std::vector<std::string> dormantNames,
                                std::string_view numberLocale = {});

}  // namespace sl::practice
