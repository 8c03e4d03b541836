#pragma once
// The chart report of the viewer ("Export PDF") and of the outreach composer
// ("Prepare chart PDF"): the report's input from what the viewer shows, and
// the two actions that build it outside the workspace lock and save it
// through the native save (a download in browser mode).
//
//   POST /act/chart/export-pdf   the shown chart as a report
#include <optional>
#include <string>
#include <string_view>

#include "chart_viewer/viewer_actions.hpp"
#include "chart_viewer/viewer_model.hpp"
#include "reports/chart_report.hpp"
#include "ui/texts.hpp"
#include "workspace/actions.hpp"

namespace sl::workspace {

// The display name of a house-system key ("placidus" -> "Placidus (default)"
// in the interface language); an unknown key is shown as it is.
std::string houseSystemDisplayName(std::string_view key, const ui::Texts& texts);

reports::ChartReportLabels chartReportLabels(const ui::Texts& texts);

// The report of a shown chart: its wheel and outer ring, the synastry
// aspects, title and subtitle, the display name of the house system the chart
// really has (a whole-sign fallback included), the two names of a two-person
// chart, the signature name (trimmed; none when empty).
reports::ChartReportInput chartReportInput(const ChartView& view, std::string_view astrologerName,
                                           const ui::Texts& texts);

// The e-mail body with two line feeds and `line` appended, unless it already
// contains `line`.
std::string withAttachLine(std::string body, std::string_view line);

// "Export PDF": builds the shown chart's report and saves it. Failures are
// logged ("PDF export failed:") and alerted with their text; a cancelled save
// says nothing. The answer re-draws nothing.
void exportChartPdf(ActionContext& cx);

// "Prepare chart PDF" of the outreach composer, for the composer's client:
// coordinates resolved first (the "Resolve Client Locations" alert and
// nothing else when they stay missing), the natal chart in the current house
// system, its report saved as above. Returns the e-mail body with the
// postscript `emailAttachLine` appended once the report was saved; the body
// unchanged when the save was cancelled (nothing was attached) or failed
// (logged as "Prepare email PDF failed:" and alerted). Call outside
// cx.edit: it takes the lock only to read the settings.
std::string prepareOutreachPdf(ActionContext& cx, const ChartClientSource& clients, const std::string& clientId,
                               const std::string& emailBody);

// The route above.
void registerChartExport(ActionRegistry& actions);

}  // namespace sl::workspace
