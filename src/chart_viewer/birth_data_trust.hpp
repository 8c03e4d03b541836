#pragma once
// Can the astrologer rely on a birth chart? Two answers from the engine:
// where the birth instant comes from (zone, offset, summer time, a skipped or
// repeated wall time) under the birth data on the card and in the natal
// chart's header, and what a birth time off by a few minutes would change
// (a panel of the natal chart).
#include "chart_viewer/viewer_model.hpp"
#include "timing/birth_time_sensitivity.hpp"
#include "workspace/shell.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sl::workspace {

// The ± minutes the sensitivity panel looks at; lives for the run.
struct SensitivityState {
    int window = 15;
    // The last scan, kept for redraws of the same view (focus taps, panels):
    // the view serial, window and house system it was made for.
    std::uint64_t cachedSerial = 0;
    int cachedWindow = 0;
    std::string cachedSystem;
    std::vector<timing::SensitivityChange> cached;
};

// "Europe/London · UTC+01:00 · BST (summer time) · tzdata 2025b", followed by
// the warning of a skipped or repeated wall time when there is one.
std::string birthZoneNote(const ChartPerson& p, const ui::Texts& t);

// Fills m.zoneNote and m.sensitivity for a natal chart with a place.
void addBirthDataTrust(ViewerModel& m, const ChartViewerState& st, const WorkspaceState& s, const ui::Texts& t);

// ---- a changed time-zone database ------------------------------------------
// The program remembers the tzdata release it last saw and every client's
// birth instant under it (one preferences entry). When the system's release
// differs at the next start, the clients whose instant moved are listed on
// the dashboard: their charts changed without anyone editing them.
struct BirthInstant {
    std::string id, name;
    double instant = 0;  // UTC ms; NaN when it cannot be computed
};
struct TzdataChange {
    std::string from, to;  // releases
    std::vector<std::pair<std::string, std::string>> clients;  // id, name
};
struct TzdataCheck {
    std::optional<TzdataChange> change;  // only when the release changed and instants moved
    std::string remember;                // the entry to store now
};
// stored: the entry as stored ("" on a first run); now: the current release
// and instants. Unknown or unreadable stored text counts as a first run.
TzdataCheck checkTzdata(std::string_view stored, std::string_view now, const std::vector<BirthInstant>& instants);

// Where the entry lives (the preferences file; main wires it).
struct TzdataMemory {
    std::function<std::string()> load;
    std::function<void(const std::string&)> store;
};

// The card's note (Slot::CardBirthNote), chart/time-window minutes, and the
// check at the first reload with its dashboard panel (chart/tzdata-dismiss).
void registerBirthDataTrust(Shell& shell, TzdataMemory memory = {});

}  // namespace sl::workspace
