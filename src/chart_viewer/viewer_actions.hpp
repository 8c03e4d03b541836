#pragma once
// Routes of the chart viewer and the monthly sign forecast, and the entry
// other features use to open a chart.
//
//   POST /act/chart/open      kind=natal|transit|solar-return|lunar-return|
//                             progressed|solar-arc|synastry|composite|draconic|
//                             heliocentric|harmonic|relocation, client=<id>
//                             [partner=<id>] (synastry, composite)
//                             [date=YYYY-MM-DD] (transit at 12:00 UTC of that day)
//                             [label, latitude, longitude] (relocation: the picked place)
//   POST /act/chart/focus     body=<id> | a=<id>&b=<id> | pattern=<JSON list> | nothing (clear)
//   POST /act/chart/extra     key=<extra point key>      toggles it on the wheel
//   POST /act/chart/harmonic  n=<number>                 clamped to 1..32
//   POST /act/forecast/open | fields | create | focus
// Close and Enlarge/Shrink go through the shell's dialog actions with the
// dialog ids "chart-viewer" and "sign-forecast".
#include <functional>
#include <optional>
#include <string>

#include "clients/geocoding.hpp"
#include "store/value.hpp"
#include "chart_viewer/viewer_model.hpp"
#include "workspace/shell.hpp"

namespace sl::store {
class Database;
}

namespace sl::workspace {

// Where the viewer reads client rows. Both calls run outside the workspace
// lock (ensureCoordinates may ask the geocoding service).
struct ChartClientSource {
    // The client row by id, fresh from the database; nullopt when it is gone
    // or the database is not ready.
    std::function<std::optional<store::Row>(const std::string& id)> find;
    // The row with coordinates filled in (and stored) when they were missing.
    std::function<store::Row(store::Row)> ensureCoordinates;
};

// The source over the program's database (nullptr while it is not open).
ChartClientSource databaseClientSource(std::function<store::Database*()> database,
                                       store::PlaceLookup lookup = store::defaultPlaceLookup());

void registerChartViewer(Shell& shell, ChartClientSource clients);

// Opens a chart from another feature's action (the relocation picker, an
// outreach opportunity): resolves coordinates as the kind requires, shows
// the "Resolve Client Locations" alert and opens nothing when they are still
// missing, else replaces the viewer's chart. Returns true when it opened.
bool openChart(ActionContext& cx, const ChartClientSource& clients, engine::ChartKind kind,
               const std::string& clientId, const std::string& partnerId = {},
               std::optional<ChartPlace> place = std::nullopt, std::optional<engine::UtcMs> transitAt = std::nullopt);

// The source registerChartViewer was given (for openChart callers).
const ChartClientSource& chartClientSource();

}  // namespace sl::workspace
