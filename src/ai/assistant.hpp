#pragma once
// What every AI button does around its request: check the key, ask, log and
// word a failure, and keep one request per button in flight.
//
// A feature gathers its inputs under the workspace lock, takes an AiConfig
// snapshot, releases the lock for the request (it may take many seconds),
// and applies the answer in a new edit. Logging names the feature's label
// and the failure text only: never a prompt, an answer or the key.
#include <expected>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ai/gemini.hpp"
#include "ai/prompts.hpp"
#include "store/value.hpp"
#include "ui/texts.hpp"
#include "workspace/state.hpp"

namespace sl::ai {

enum class Feature {
    SessionAnalysis,
    EmailDraft,
    Brief,
    TalkingPoints,
    Journey,
    Coaching,
    NextFocus,
    Interpretation,   // a focused placement or aspect
    Synthesis,        // the whole chart
    Profection,       // the profection year
    Panel,            // a technique panel
};

struct AiConfig {
    std::string apiKey;  // trimmed; empty = not configured
    std::string model;
    std::string lang;    // interface language code
    bool turkish = false;
    GeminiEndpoint endpoint;
    bool preview = true;         // show the request before it goes
    bool leaveNamesOut = false;  // first names only, no e-mail or phone
};

// The settings of the running interface (call under the workspace lock).
AiConfig configFrom(const workspace::WorkspaceState& s);

// A person's name as a request carries it: the whole name, or with names
// left out the first word of it ("the client" when there is none).
std::string promptName(const AiConfig& config, std::string_view fullName);
std::string firstNameOf(std::string_view fullName);

// The alert shown when no key is set ("Please enter your Google Gemini API
// key first under settings.").
std::string missingKeyAlert(const ui::Texts& t);

// Sends the request; on failure logs "<feature label> <failure>" and returns
// the alert text the feature shows.
std::expected<std::string, std::string> ask(const AiConfig& config, Feature feature, const AiRequest& request);

// The alert for a failure text ("" → the feature's fallback), and the log
// label of each feature.
std::string failureAlert(Feature feature, std::string_view failure, bool turkish);
std::string_view logLabel(Feature feature);

// Requests in flight, by a key naming the button ("session:<id>",
// "draft", "brief:<client>:<instant>", "panel" …). A second press while one
// runs sends nothing. Process-wide, thread-safe.
class InFlight {
public:
    // True when the key was free and is now taken.
    bool start(const std::string& key);
    void finish(const std::string& key);
    bool running(std::string_view key) const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string, std::less<>> m_keys;
};
InFlight& inFlight();

// A stored value as prompt text: DATE columns as YYYY-MM-DD, text as it is,
// NULL or anything else as "".
std::string promptText(const store::Row& row, std::string_view column);

// The client's current alerts from the published list, in its order.
std::vector<AlertLine> clientAlerts(const store::Rows& published, std::string_view clientId);

// Takes a key for the scope of one request; `taken()` false means another
// request with this key is running and nothing should be sent.
class InFlightGuard {
public:
    explicit InFlightGuard(std::string key) : m_key(std::move(key)), m_taken(inFlight().start(m_key)) {}
    ~InFlightGuard() {
        if (m_taken) inFlight().finish(m_key);
    }
    InFlightGuard(const InFlightGuard&) = delete;
    InFlightGuard& operator=(const InFlightGuard&) = delete;
    bool taken() const { return m_taken; }

private:
    std::string m_key;
    bool m_taken;
};

}  // namespace sl::ai
