#pragma once
// Outreach on the screen: the dashboard panel "Upcoming Transits & Cycles"
// with its opportunity rows and alert buttons, desktop notifications of
// imminent alerts, the e-mail composer, the referrals window, the privacy
// window and its dashboard box, the TimeMap and the client journey.
//
// Routes (POST /act/…):
//   outreach/info · outreach/past client · outreach/more · outreach/poll v
//   outreach/contacted id · outreach/snooze id · outreach/dismiss id   (alert id)
//   outreach/dismiss-op key · outreach/whatsapp key                     (opportunity key)
//   outreach/compose client [key | template, transit-name, transit-date, profection]
//   outreach/composer template|offer|custom · outreach/composer-edit subject,body
//   outreach/send via=gmail|mailto, subject, body · outreach/discard
//   outreach/ai-draft · outreach/chart-pdf subject,body · outreach/talking-points key
//   journey/narrate
//   referrals/open · privacy/open
//   timemap/open client · timemap/range years · journey/open client
// Close and Enlarge/Shrink of the windows go through the shell's dialog
// actions with the dialog ids below.
#include "outreach/composer.hpp"
#include "outreach/journey.hpp"
#include "outreach/natal.hpp"
#include "outreach/opportunities.hpp"
#include "outreach/records.hpp"
#include "outreach/time_map.hpp"
#include "workspace/actions.hpp"
#include "workspace/shell.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sl::outreach {

inline constexpr std::string_view kComposerDialog = "outreach-composer";
inline constexpr std::string_view kReferralsDialog = "referrals";
inline constexpr std::string_view kPrivacyDialog = "privacy";
inline constexpr std::string_view kTimeMapDialog = "timemap";
inline constexpr std::string_view kJourneyDialog = "journey";

// Opportunity groups drawn at a time; the next ones load as the list scrolls.
inline constexpr std::size_t kPanelPage = 8;

struct OutreachWiring {
    // Stores the dismissed-opportunity map (preference "starledger-dismissed-ops");
    // a failing save is ignored. Empty: the map holds for this run only.
    std::function<void(const std::map<std::string, std::string>&)> saveDismissed;
    // The client with birthplace coordinates, looked up and stored when they
    // were missing (runs outside the workspace lock). nullopt: still none.
    // Empty: the loaded record is used as it is.
    std::function<std::optional<OutreachClient>(const std::string& clientId)> withCoordinates;
    // Saves the client's chart report as a PDF (asking where) and returns the
    // e-mail body with the attachment line added after a real save, the body
    // unchanged otherwise. Call outside the workspace lock. Empty: the
    // composer has no PDF button.
    using PrepareChartPdf = std::function<std::string(workspace::ActionContext& cx, const std::string& clientId,
                                                      const std::string& emailBody)>;
    PrepareChartPdf prepareChartPdf;
};

// A change to an alert made by this program whose refresh has not been
// published yet: the panel shows the row as the statement left it until a
// list published after the statement arrives.
struct PendingAlertChange {
    enum class Kind { Contacted, Hidden } kind;
    std::uint64_t versionAtChange = 0;
};

struct ComposerState {
    bool open = false;
    OutreachClient client;
    std::optional<TransitRef> transit;
    std::optional<ProfectionLine> profection;
    int templateIndex = 0;
    int offerIndex = 0;
    std::string customText;
    std::string subject, body;
    // What the draft was last built from; a change of any rebuilds it.
    std::string builtFrom;
};

struct TimeMapState {
    bool open = false;
    std::string clientId, clientName;
    std::optional<engine::Chart> natal;
    int range = 3;
    TimeMap map;
};

struct JourneyState {
    bool open = false;
    std::string clientId, clientName;
    std::string narrative;  // the AI narrative of this client's journey, "" when none
};

// The talking points of one opportunity, shown in their own window.
struct TalkingPointsView {
    std::string title, text;
};

// The feature's slice of WorkspaceState.
struct OutreachState {
    // The loaded lists as records (refilled by every reload) and the
    // published alert list last read from the store.
    std::vector<OutreachClient> clients;
    std::vector<OutreachSession> sessions;
    std::vector<OutreachPackage> packages;
    std::vector<OutreachAlert> alerts;
    std::uint64_t alertsVersion = 0;
    std::map<std::string, PendingAlertChange> pending;  // by alert id
    std::uint64_t generation = 0;  // bumped by every change of the inputs above
    // sessionFacts of `sessions` and `packages`, dropped whenever they are
    // read again (an alert change keeps them).
    std::shared_ptr<const SessionFacts> facts;

    // The groups as last built, and what they were built from.
    std::vector<OpportunityGroup> groups;
    std::string groupsKey;

    bool infoOpen = false;
    std::set<std::string> pastOpen;  // client ids
    // Tags (alert id + "-" + UTC date) of the desktop notifications the page
    // took during this run of the program: each is shown once per run, not
    // once per page load.
    std::set<std::string> notified;
    std::size_t groupsShown = kPanelPage;

    ComposerState composer;
    bool referralsOpen = false;
    bool privacyOpen = false;
    TimeMapState timeMap;
    JourneyState journey;
    TalkingPointsView talkingPoints;

    std::shared_ptr<NatalCache> natal = std::make_shared<NatalCache>();
};

void registerOutreach(workspace::Shell& shell, OutreachWiring wiring = {});

// ---- models and views (no SQL) --------------------------------------------

// The opportunity groups for the current state and day (built once per
// change of the inputs, the language or the UTC day).
const std::vector<OpportunityGroup>& opportunityGroups(const workspace::WorkspaceState& s);

void renderOutreachPanel(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderPrivacyBox(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderPrivacyBadge(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
// `chartPdf`: whether the "Prepare chart PDF" button is offered.
void renderComposer(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t, bool chartPdf = false);
void renderReferrals(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderPrivacy(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderTimeMap(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderJourney(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderTalkingPoints(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);

// The journey of the client the journey window shows, from the loaded lists.
Journey currentJourney(const workspace::WorkspaceState& s);

// The AI routes and the chart-PDF route (when `prepare` is set).
void registerOutreachAi(workspace::Shell& shell, OutreachWiring::PrepareChartPdf prepare);

// The composer's labels that exist only in English and Turkish.
enum class ComposerLabel {
    Template, Offer, WriteCustom, CustomLabel, CustomPlaceholder, Note, WindowTitle, To, Subject,
    SendGmail, SystemMail, DiscardQuestion, DiscardTitle, NotificationTitle
};
std::string_view composerLabel(const ui::Texts& t, ComposerLabel which);

// Rebuilds the composer's draft when what it is built from changed.
void refreshDraft(ComposerState& c, const workspace::WorkspaceState& s);

}  // namespace sl::outreach
