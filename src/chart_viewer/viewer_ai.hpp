#pragma once
// The AI interpretations inside the chart viewer: the focused body or aspect,
// the whole chart, the profection year and each technique panel. Answers
// live in memory with the view they were asked for and vanish when the
// viewer shows another chart.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ai/assistant.hpp"
#include "ai/prompts.hpp"
#include "chart_viewer/viewer_model.hpp"
#include "workspace/shell.hpp"

namespace sl::workspace {

struct ViewerAiState {
    std::uint64_t serial = 0;  // the view the answers below belong to
    std::map<std::string, std::string, std::less<>> answers;  // slot key → answer
    std::string runningPanel;  // the panel request started last ("" = none)
};

// The slots a view offers, keyed "focus", "chart", "profection", or a panel
// key ("biwheel", "sect", "balance", "shape", "points", "declination", "zr",
// "fixedStars", "asteroids", "midpoints", "synastry", "dignities",
// "patterns", "aspectGrid"), with what each would send. A panel without
// data lines has no slot (and so no button).
struct InterpretPrompt {
    std::string label;  // the button's text
    ai::AiRequest request;
    ai::Feature feature = ai::Feature::Panel;
};
std::map<std::string, InterpretPrompt, std::less<>> interpretPrompts(const ChartViewerState& st, const ViewerModel& m,
                                                                     const engine::AspectSettings& aspects,
                                                                     const ui::Texts& t, bool leaveNamesOut = false);

// Fills m.interpret from the prompts on offer, the answers of this view and
// the requests in flight.
void addInterpretSlots(ViewerModel& m, const ChartViewerState& st, const ViewerAiState& ai,
                       const engine::AspectSettings& aspects, const ui::Texts& t);

// chart/interpret what=<slot key>
void registerViewerAi(Shell& shell);

}  // namespace sl::workspace
