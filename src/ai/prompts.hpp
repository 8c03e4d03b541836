#pragma once
// What each AI feature sends: the system instruction, the user message
// (labelled data lines, an empty line, the task) and the generation preset.
// Pure text building over typed inputs; the features gather the inputs from
// their own records. Dates are the stored calendar dates as "YYYY-MM-DD"
// unless a field says it is already written out.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/gemini.hpp"

namespace sl::ai {

// The language name the answer is asked in ("English" for an unknown code).
std::string_view responseLanguage(std::string_view code);

// The shared instruction every analytical request starts with.
extern const std::string_view kPreamble;

// "{transit_name} — {target_date}"
struct AlertLine {
    std::string transitName;
    std::string targetDate;  // YYYY-MM-DD
};

// ── Session analyses ─────────────────────────────────────────────────────
enum class AnalysisKind { Summary, Suggestions, Comments };
std::string_view analysisColumn(AnalysisKind k);  // "summary" | "suggestions" | "comments"

struct SessionAnalysisInput {
    std::string clientName;
    std::string birthDate, birthTime, birthPlace;
    std::string sessionDate;
    std::string topic;
    std::vector<AlertLine> alerts;         // the client's current alerts
    std::vector<std::string> priorTopics;  // other sessions' topics, newest first (all; cut here)
    std::string nextFocus;
    std::string notes;
};
AiRequest sessionAnalysisRequest(AnalysisKind kind, const SessionAnalysisInput& in, std::string_view lang);

// ── E-mail draft ─────────────────────────────────────────────────────────
struct EmailDraftInput {
    std::string clientName;
    std::string birthLine;  // already written: "15 June 1990 · 12:00 · London"
    std::optional<std::pair<std::string, std::string>> transit;  // name, date written out
    std::optional<std::string> profection;  // "House 5, Leo, Lord of the Year Sun"
    std::optional<std::pair<long long, long long>> package;  // total, remaining
    std::optional<std::string> appointment;  // date written out, ", time" included
    std::string offer;
    std::string astrologerName;  // "" → "the astrologer"
};
AiRequest emailDraftRequest(const EmailDraftInput& in, std::string_view lang);
// A "SUBJECT: …" first line replaces the subject; the rest (or the whole
// answer) replaces the body.
void applyDraftAnswer(std::string_view answer, std::string& subject, std::string& body);

// ── Pre-session brief ────────────────────────────────────────────────────
struct BriefInput {
    std::string clientName;
    std::string appointmentDate;  // weekday, day and month in the interface locale
    std::string appointmentTime;  // "" when none
    std::string plannedFocus;
    std::vector<std::string> recentTopics;  // newest first (cut to 8 here)
    std::string lastNotes;                  // cut to 1200 characters here
    std::vector<AlertLine> alerts;
    std::string profection;  // "Age …, house … in …, Lord of the Year …" or ""
};
AiRequest briefRequest(const BriefInput& in, std::string_view lang);

// ── Talking points ───────────────────────────────────────────────────────
struct TalkingPointsInput {
    std::string clientName;
    std::string title;
    std::string targetDate;  // "" for items without one (dormant, follow-up)
    std::string profection;  // "House 5 Leo, Lord of the Year Sun" or ""
    std::vector<std::string> recentTopics;
    std::string plannedFocus;
};
AiRequest talkingPointsRequest(const TalkingPointsInput& in, std::string_view lang);

// ── Journey narrative ────────────────────────────────────────────────────
struct JourneyEvent {
    std::string date, title, detail;
};
struct JourneyInput {
    std::string clientName;
    std::vector<JourneyEvent> past;    // oldest first
    std::vector<JourneyEvent> future;  // soonest first
};
AiRequest journeyRequest(const JourneyInput& in, std::string_view lang);

// ── Practice coaching ────────────────────────────────────────────────────
struct CoachingInput {
    std::string currency;  // symbol
    std::string target, monthRevenue, remaining, average;  // already formatted amounts
    long long sessionsToGoal = 0;
    std::vector<std::string> dormantNames;  // cut to 12 here
    std::string revenueAtRisk;              // "" or "0" → line left out
};
AiRequest coachingRequest(const CoachingInput& in, std::string_view lang);

// ── Next-focus suggestion ────────────────────────────────────────────────
struct NextFocusInput {
    std::string clientName;  // "" when no client is open
    std::string topic;
    std::vector<AlertLine> alerts;  // first 6 used
    std::string notes;
};
AiRequest nextFocusRequest(const NextFocusInput& in, std::string_view lang);
// One leading and one trailing quote (double or single) removed, trimmed.
std::string cleanSuggestion(std::string_view answer);

// ── Chart interpretations ────────────────────────────────────────────────
struct ChartContext {
    std::string clientName;
    std::string chartKind;
    std::string partnerName;  // the second person of a two-person chart, "" otherwise
};
struct PlacementInput {
    bool transiting = false;
    std::string name, sign;  // English sign name
    int degree = 0;          // whole degrees in sign
    bool retrograde = false;
    std::optional<int> house;
    std::string dignity;  // "" when none
    bool partner = false;  // a body of the second person's chart (outer ring of a comparison)
};
AiRequest placementRequest(const ChartContext& c, const PlacementInput& p, std::string_view lang);

struct AspectInput {
    bool aTransiting = false, bTransiting = false;
    std::string a, signA, b, signB;
    std::string aspectKey;  // "aspect" when none matches
    double orb = 0;
    bool aPartner = false, bPartner = false;  // bodies of the second person's chart
};
AiRequest aspectRequest(const ChartContext& c, const AspectInput& a, std::string_view lang);

struct SynthesisInput {
    std::string angles;                   // "Ascendant 12° Leo, Midheaven 3° Taurus" or ""
    std::vector<std::string> placements;  // "Sun in Gemini 24°, house 10, dignity: …"
    std::vector<std::string> aspects;     // sorted, first 14 used
    std::string sect, balance, shape, profection;
    std::string framing;  // "" or the framing paragraph
};
AiRequest synthesisRequest(const ChartContext& c, const SynthesisInput& s, std::string_view lang);

// Framing paragraphs of the whole-chart synthesis.
std::string framingComposite();
std::string framingRelocation();
std::string framingDraconic();
std::string framingHeliocentric();
std::string framingHarmonic(int n);
// English ordinal of a whole number: 1st, 2nd, 3rd, 4th, 11th, 12th, 13th, 21st, 112th …
std::string englishOrdinal(int n);

struct ProfectionInput {
    int age = 0, house = 1;
    std::string sign, lord;
    std::string lordSign;             // natal sign of the lord, "" when not a body of the chart
    std::optional<int> lordHouse;
};
AiRequest profectionRequest(const ChartContext& c, const ProfectionInput& p, std::string_view lang);

struct PanelInput {
    std::string key, title;
    std::vector<std::string> lines;
    std::string guidance;
};
AiRequest panelRequest(const ChartContext& c, const PanelInput& p, std::string_view lang);

}  // namespace sl::ai
