#pragma once
// The outreach pipeline's opportunities: transit alerts, clients who have gone
// quiet ("dormant") and planned follow-ups that never happened, scored,
// tiered, grouped per client and ordered for the dashboard panel. Rebuilt
// from the loaded lists on every render; nothing here is stored except the
// dismissed-opportunity map (preference "starledger-dismissed-ops").
//
// Days are whole UTC days of 86,400,000 ms; stored calendar dates count from
// 00:00 UTC of their day, so the computer's time zone never shifts them.
#include "outreach/records.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sl::outreach {

inline constexpr std::int64_t kDayMs = 86'400'000;

enum class OpportunityKind { Transit, Dormant, Followup };
enum class Tier { High, Med, Low };

std::string_view tierName(Tier t);    // "high" | "med" | "low"
std::string_view tierColour(Tier t);  // "#C0573E" | "#C99A75" | "#8FA398"
inline constexpr std::string_view kNoTierColour = "#8FA398";

// The profection year at a date: house 1..12, sign 0 = Aries … 11, and the
// sign's traditional ruler ("Lord of the Year", English planet name).
struct ProfectionLine {
    int house = 1;
    int sign = 0;
    std::string lord;
    bool operator==(const ProfectionLine&) const = default;
};

// The profection of a client at an instant (UTC ms), or nullopt when it
// cannot be computed (no coordinates, unreadable birth data).
using ProfectionAt = std::function<std::optional<ProfectionLine>(const OutreachClient&, std::int64_t atMs)>;

struct Opportunity {
    std::string key;  // "transit-<alert id>" | "dormant-<client id>" | "followup-<session id>"
    OpportunityKind kind = OpportunityKind::Transit;
    std::string clientId;
    const OutreachClient* client = nullptr;  // null: the client is not loaded
    std::string title;
    std::optional<store::CalendarDate> targetDate;  // transit only
    int daysRef = 0;  // transit: days until the target (negative when past); else days since the session
    std::string alertId, status;  // transit only
    bool contactedAtSet = false;  // transit only
    int templateIndex = 9;
    double ltv = 0;
    double score = 0;
    Tier tier = Tier::Low;
    std::optional<ProfectionLine> profection;  // "Solar Return" transits of clients with coordinates
    // "Solar Return" transits: the client's birthday (the calendar day of the
    // birth date) nearest the exact return, which in UTC can fall a day
    // before or after it.
    std::optional<store::CalendarDate> birthday;

    bool isSolarReturn() const { return kind == OpportunityKind::Transit && title == "Solar Return"; }
    bool contacted() const { return kind == OpportunityKind::Transit && status == "contacted"; }
};

struct OpportunityGroup {
    std::string clientId;
    const OutreachClient* client = nullptr;
    std::vector<Opportunity> ups;    // upcoming transits, all dormant and follow-up items
    std::vector<Opportunity> pasts;  // transits with negative daysRef
    double score = 0;
    double ltv = 0;
    std::string currency = "$";  // the client's display currency
};

// The opportunity with `key` among the groups' upcoming and past items; null
// when none has it.
const Opportunity* findOpportunity(const std::vector<OpportunityGroup>& groups, std::string_view key);

// Lifetime value: every session's fee (0 when drawn from a package or
// missing) plus every package's price, added as plain numbers across
// currencies. Display currency: the symbol met most often among the client's
// sessions (in list order) and then its packages; on a tie the one counted
// first; a missing currency counts as "$".
struct ClientValue {
    double ltv = 0;
    std::string currency = "$";
};
std::map<std::string, ClientValue, std::less<>> lifetimeValues(const std::vector<OutreachSession>& sessions,
                                                               const std::vector<OutreachPackage>& packages);

// The composer template preselected for an alert name, by the aspect it
// names: the Saturn (0), Jupiter (1), Solar (3), Mars (5) and nodal (6)
// returns — "<Body> Return" or the body conjunct its own natal place — get
// their return letter, Uranus opposite natal Uranus the Uranus letter (2),
// and every other transit ("Transit Saturn □ Natal Sun") the check-in (9).
// Template indexes are the same in every language's set.
inline constexpr int kCheckInTemplate = 9;
int templateIndexFor(std::string_view transitName);

// The birthday of `birthDate` ("YYYY-MM-DD") nearest `near`: its month and
// day in the year before, of or after `near`; 29 February is kept on 28
// February in a common year. nullopt for an unreadable birth date.
std::optional<store::CalendarDate> birthdayNear(std::string_view birthDate, const store::CalendarDate& near);

// Whether a transit alert of this client is offered for outreach (Reach Out,
// WhatsApp, a desktop notification): not for a passive client, whom the
// astrologer has stopped seeing; the alert stays listed for the record.
inline bool offeredForOutreach(const OutreachClient* c) { return c && c->status != "passive"; }

// ceil((00:00 UTC of the date − now) / one day).
int daysUntil(const store::CalendarDate& date, std::int64_t nowMs);
// floor((now − 00:00 UTC of the date) / one day).
int daysSince(const store::CalendarDate& date, std::int64_t nowMs);

Tier transitTier(int daysRef);  // high ≤ 7 (past included), med ≤ 30, else low
double transitScore(int daysRef, double ltv);
double dormantScore(int daysSince, double ltv);
double followupScore(int daysSince, double ltv);

inline constexpr int kDormantDays = 120;
inline constexpr int kDormantHighDays = 240;
inline constexpr int kFollowupDays = 60;
inline constexpr int kDismissDays = 90;

// Opportunity key → UTC date of dismissal ("YYYY-MM-DD").
using DismissedOps = std::map<std::string, std::string>;

// True when the key was dismissed less than 90 whole days before now; an
// entry whose date cannot be read hides nothing.
bool dismissedRecently(const DismissedOps& map, std::string_view key, std::int64_t nowMs);
// Records a dismissal of the key today (UTC date of now).
void recordDismissal(DismissedOps& map, const std::string& key, std::int64_t nowMs);

// What the session and package lists say per client: the lifetime value with
// the display currency, and the latest session (the first of the client's
// rows in the list). Keys and pointers refer into the lists, which must
// outlive it. Computed once per reload of the lists; the alert list changes
// far more often.
struct SessionFacts {
    std::unordered_map<std::string_view, ClientValue> values;
    std::unordered_map<std::string_view, const OutreachSession*> latest;
};
SessionFacts sessionFacts(const std::vector<OutreachSession>& sessions, const std::vector<OutreachPackage>& packages);

struct OpportunityInput {
    const std::vector<OutreachClient>* clients = nullptr;
    const std::vector<OutreachSession>* sessions = nullptr;  // session_date descending (the loaded list)
    const std::vector<OutreachPackage>* packages = nullptr;
    const std::vector<OutreachAlert>* alerts = nullptr;      // the published list, in its order
    const DismissedOps* dismissed = nullptr;
    std::int64_t nowMs = 0;
    ProfectionAt profection;  // may be empty: no profection lines
    // sessionFacts of the same sessions and packages, when already computed.
    const SessionFacts* facts = nullptr;
    std::string followupPrefix = "Planned follow-up: ";
    std::string dormantTitle = "Dormant client (no recent session)";
};

// Every opportunity, grouped per client and ordered for the panel.
std::vector<OpportunityGroup> buildOpportunities(const OpportunityInput& in);

// The first `maxChars` characters (code points) of UTF-8 text.
std::string firstCharacters(std::string_view text, std::size_t maxChars);

}  // namespace sl::outreach
