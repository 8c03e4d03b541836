#pragma once
// The AI buttons of outreach: the composer's e-mail draft, the talking points
// of an opportunity row and the journey narrative. The input builders are
// pure (records in, prompt inputs out) so they can be checked on fixed
// records; the routes gather them under the workspace lock and ask outside it.
//
// Routes (POST /act/…):
//   outreach/ai-draft · outreach/talking-points key · journey/narrate
#include "ai/prompts.hpp"
#include "billing/records.hpp"
#include "outreach/journey.hpp"
#include "outreach/opportunities.hpp"
#include "outreach/templates.hpp"
#include "ui/texts.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace sl::outreach {

struct ComposerState;

inline constexpr std::string_view kTalkingPointsDialog = "talking-points";
// In-flight keys of the buttons.
inline constexpr std::string_view kDraftInFlight = "draft";
inline constexpr std::string_view kJourneyInFlight = "journey-narrative";
std::string talkingPointsInFlight(std::string_view opportunityKey);

// A stored calendar date with day, full month name and year in the
// interface language ("March 21, 1988").
std::string writtenDate(const store::CalendarDate& date, const ui::Texts& t);

// The first of the client's packages, in stored order, that still has
// sessions left: {total, remaining}, remaining = total minus the session rows
// drawn from it (never below 0).
std::optional<std::pair<long long, long long>> packageLeft(std::string_view clientId,
                                                           std::span<const billing::Session> sessions,
                                                           std::span<const billing::Package> packages);

// The client's first scheduled or confirmed appointment dated from today (the
// UTC date of `nowMs`) through 30 days later, written out, with ", {time}"
// when it has one; nullopt when there is none.
std::optional<std::string> upcomingAppointmentText(std::string_view clientId,
                                                   std::span<const billing::Session> sessions, std::int64_t nowMs,
                                                   const ui::Texts& t);

// What the composer's draft request is built from besides the composer.
struct DraftContext {
    std::string birthPlace;
    std::span<const billing::Session> sessions;
    std::span<const billing::Package> packages;
    std::int64_t nowMs = 0;
    std::string astrologerName;
};
ai::EmailDraftInput emailDraftInput(const ComposerState& c, const DraftContext& ctx, const ui::Texts& t);

// Talking points of one opportunity: the client's logged sessions (booked
// appointments carry no topic or focus yet), newest first.
ai::TalkingPointsInput talkingPointsInput(const Opportunity& o, std::string_view clientName,
                                          std::span<const billing::Session> sessions);

// The journey's events as the narrative sends them: past oldest first,
// upcoming soonest first.
ai::JourneyInput journeyNarrativeInput(const Journey& j, std::string_view clientName);

}  // namespace sl::outreach
