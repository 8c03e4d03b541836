#pragma once
// The client journey: sessions, transit alerts and yearly solar returns on
// one timeline around today. Instants are UTC milliseconds; every event sits
// at 00:00 UTC of its calendar date and is shown as that date.
#include "outreach/natal.hpp"
#include "outreach/records.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace sl::outreach {

enum class JourneyKind { Session = 0, Transit = 1, Return = 2 };

std::string_view journeyColour(JourneyKind k);  // "#1D2320" | "#4A5C50" | "#C99A75"

struct JourneyEvent {
    double ms = 0;
    std::string dateStr;  // YYYY-MM-DD
    JourneyKind kind = JourneyKind::Session;
    std::string title;
    std::string detail;  // "" when none
    bool future = false;
};

struct Journey {
    std::vector<JourneyEvent> events;  // by ms; equal instants: sessions, transits, returns
    double startMs = 0, endMs = 0, nowMs = 0;
    std::array<int, 3> counts{};  // per kind
};

struct JourneyInput {
    std::vector<OutreachSession> sessions;  // the client's sessions
    std::vector<OutreachAlert> alerts;      // the client's current alerts
    std::optional<NatalBasis> natal;        // with coordinates: solar returns
    double nowMs = 0;
    std::string noTopic = "No Topic Specified";
};

// Solar returns run from the earlier of this year and the year of the oldest
// session (two years back without sessions) through next year, each on the
// birth month and day (UTC; 29 February falls on 1 March in other years),
// with the profection at 12:00 UTC of that day as detail. The range spans
// all events and now ± 30 days.
Journey buildJourney(const JourneyInput& in);

struct JourneySvgTexts {
    std::string title;
    std::string description;
    std::string now = "Now";
    std::array<std::string, 3> kindLabels{"Sessions", "Transits", "Solar returns"};
    std::string lang = "en";
};
// The drawing (860 × 150) as an SVG document with a title and description.
std::string renderJourneySvg(const Journey& j, const JourneySvgTexts& texts);

double journeyX(const Journey& j, double t);

}  // namespace sl::outreach
