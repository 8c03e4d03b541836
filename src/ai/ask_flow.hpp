#pragma once
// What every AI button does once its inputs are gathered:
//
//   gather (under the lock) → [show the exact request: Send / Cancel]
//     → guard (one request per button) → ask (outside the lock)
//     → record what was sent → apply the answer (a new edit) or alert.
//
// A feature builds an AskJob while it holds the workspace lock and hands it
// to `submit` after releasing it. With the preview on (the default), the job
// waits in the preview window until the astrologer presses "Send"; nothing
// leaves the computer before that. The preview shows the system text and the
// message exactly as they go out.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/assistant.hpp"
#include "workspace/actions.hpp"
#include "workspace/shell.hpp"

namespace sl::ai {

struct AskJob {
    Feature feature = Feature::SessionAnalysis;
    AiConfig config;
    AiRequest request;
    // The button's in-flight key, and further keys held while it runs (the
    // session analyses also mark which of the three buttons runs).
    std::string flightKey;
    std::vector<std::string> extraFlightKeys;
    // Whom the data is about, for the record of what was sent ("" for the
    // practice as a whole).
    std::string clientId;
    // Runs just before the request goes out (clear a slot, draw the busy
    // button); may be empty.
    std::function<void(workspace::ActionContext&)> started;
    // Applies the answer (takes the lock itself).
    std::function<void(workspace::ActionContext&, const std::string& answer)> apply;
    // After a failure's alert (clear a running marker); may be empty.
    std::function<void(workspace::ActionContext&)> failed;
};

// Sends the job now, or opens the preview window when the astrologer wants
// to see what goes out first. Call outside the workspace lock.
void submit(workspace::ActionContext& cx, AskJob job);

// The job waiting in the preview window (at most one: a newer press replaces
// it). A slice of the workspace state.
struct AiPreviewState {
    std::optional<AskJob> pending;
    std::uint64_t serial = 0;
};

// A feature's name as the preview and the record show it ("Session
// summary" …), from the language tables.
std::string featureLabel(Feature f, const ui::Texts& t);
// The stored key of a feature in the record ("session-analysis" …).
std::string_view featureKey(Feature f);
std::optional<Feature> featureFromKey(std::string_view key);

// The privacy window's list of what each AI button sends, and whether names
// and the preview are on.
void renderWhatAiSends(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);

// The preview window, its routes ("ai/send", "ai/cancel") and the record of
// sent requests ("ai/log-open", "ai/log-clear").
void registerAi(workspace::Shell& shell);

}  // namespace sl::ai
