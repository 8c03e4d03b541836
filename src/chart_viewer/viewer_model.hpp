#pragma once
// The chart viewer: one chart view at a time (the inner wheel, an optional
// outer ring, title and subtitle, the profection of the year), the focus of
// its wheel and the extra points plotted on it; and the monthly sign
// forecast window. This file holds the state and the logic that builds what
// the views show; chart_viewer_view.cpp renders it, chart_viewer_actions.cpp
// holds the routes.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/aspects.hpp"
#include "engine/chart_points.hpp"
#include "engine/declinations.hpp"
#include "engine/derived_charts.hpp"
#include "engine/extra_points.hpp"
#include "engine/fixed_stars.hpp"
#include "engine/asteroids.hpp"
#include "engine/patterns.hpp"
#include "clients/client.hpp"
#include "store/value.hpp"
#include "timing/profection.hpp"
#include "timing/zodiacal_releasing.hpp"
#include "ui/html.hpp"
#include "ui/texts.hpp"
#include "wheel/wheel_focus.hpp"
#include "wheel/wheel_svg.hpp"
#include "workspace/settings.hpp"

namespace sl::workspace {

// ---- who a chart is cast for ----------------------------------------------

// The birth data of a client row the charts read.
struct ChartPerson {
    std::string id;
    std::string name;
    std::string birthDate;                 // "YYYY-MM-DD"
    std::optional<std::string> birthTime;  // as stored ("HH:MM:SS"), absent when NULL
    std::string birthPlace;
    std::string timezone;  // IANA name; empty = the wall time is taken as UTC
    std::optional<double> latitude, longitude;

    bool hasCoordinates() const { return latitude.has_value() && longitude.has_value(); }
};

ChartPerson chartPersonFrom(const Client& client);
// A row that is not (or not yet) a loaded client's record -- one the chart
// source just read or completed with coordinates -- read as its record.
ChartPerson chartPersonFrom(const store::Row& client);

// localToUtc(birth_date, birth_time, timezone).
engine::UtcMs birthInstant(const ChartPerson& p);

// Birth date (long, in the interface language, read in UTC) · birth time as
// stored · birthplace.
std::string clientSubtitle(const ChartPerson& p, const ui::Texts& texts);

// A place picked for a relocated chart.
struct ChartPlace {
    std::string label;
    double latitude = 0;
    double longitude = 0;
};

struct ChartRequest {
    engine::ChartKind kind = engine::ChartKind::Natal;
    ChartPerson a;
    std::optional<ChartPerson> b;         // synastry, composite
    std::optional<ChartPlace> place;      // relocation
    std::optional<engine::UtcMs> transitAt;  // transit: this instant instead of now
};

// Every kind except heliocentric and relocation needs the birthplace
// coordinates (of both people for synastry and composite).
bool needsCoordinates(engine::ChartKind kind);
bool needsPartner(engine::ChartKind kind);

// The kind's name as the routes and the menu carry it ("natal", "transit",
// "solar-return" …); nullopt for an unknown name.
std::optional<engine::ChartKind> chartKindFromName(std::string_view name);
std::string_view chartKindName(engine::ChartKind kind);

struct ChartContext {
    engine::UtcMs now = 0;
    int localYear = 1970;  // the current year of the computer's calendar
    std::string houseSystem = "placidus";
    engine::AspectSettings aspects;
};

// What the viewer shows (one at a time; nothing of it is stored).
struct ChartView {
    engine::DerivedChart derived;  // chart, outer ring, frame, harmonic, relocated
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> nameA, nameB;     // synastry
    std::optional<timing::Profection> profection;
    // Said when the chart's houses fell back to whole-sign because the
    // astrologer's system is undefined at the place (polar latitudes).
    std::optional<std::string> houseNote;
    // Whose birth data the chart was cast from (the first person).
    std::optional<ChartPerson> person;

    bool synastry() const { return derived.kind == engine::ChartKind::Synastry; }
};

// Computes the chart of the request and its texts. Throws what the engine
// throws (an instant the ephemeris cannot serve).
ChartView buildChartView(const ChartRequest& request, const ChartContext& context, const ui::Texts& texts);

// "(H" + digits + ")" in the title replaced by "(H" + n + ")".
std::string withHarmonicTitle(std::string_view title, int n);

// The astrologer's aspect settings as the engine reads them.
engine::AspectSettings engineAspectSettings(const Settings& s);


// ---- viewer state ---------------------------------------------------------

inline constexpr std::string_view kChartViewerDialog = "chart-viewer";
inline constexpr std::string_view kSignForecastDialog = "sign-forecast";

struct ChartViewerState {
    std::optional<ChartView> view;
    std::optional<wheel::WheelFocus> focus;
    std::vector<std::string> extras;  // selected extra-point keys
    std::uint64_t serial = 0;         // changes with every view: unique wheel ids

    // Opening replaces the view and clears focus and extra points.
    void open(ChartView v);
    void close();
    // Moves a harmonic view to n (clamped 1..32): recomputed from the stored
    // natal chart, title updated; counts as a view change.
    void setHarmonic(int n);
    void toggleExtra(const std::string& key);
    void requestFocus(std::optional<wheel::WheelFocus> requested);
};

struct SignForecastState {
    bool open = false;
    int sign = 0;      // 0 Aries … 11 Pisces
    int month = 1;     // 1..12
    int year = 2026;
    std::optional<engine::Chart> chart;  // after "Create Chart"
    int chartSign = 0, chartMonth = 1, chartYear = 2026;  // what the chart was made for
    std::optional<wheel::WheelFocus> focus;
    std::uint64_t serial = 0;
};

// ---- model of the viewer --------------------------------------------------

struct ProfectionPanel {
    timing::Profection profection;
    std::string lordGlyph;  // empty when the lord is not among the chart's bodies
    std::optional<int> lordHouse;
    std::optional<int> lordSign;
};

struct PointsPanelEntry {
    engine::ExtraPointDef def;
    double longitude = 0;
    int house = 1;
    bool selected = false;
};

struct AsteroidEntry {
    engine::AsteroidPoint point;
    bool selected = false;
};

struct BalancePanel {
    engine::Balance balance;
    int total = 1;  // number of planets (1 when none)
};

struct ViewerModel {
    std::string dialogId{kChartViewerDialog};
    std::string title;
    std::optional<std::string> subtitle;
    bool enlarged = false;

    // The wheel.
    std::string svg;
    std::string wheelId;  // id prefix of this drawing
    std::string tableCaption;
    std::vector<wheel::WheelTableRow> tableRows;
    bool focused = false;
    std::string focusAction;  // route a tap is posted to

    std::optional<int> harmonic;  // harmonic controls

    // Panels, each present only when shown, in display order.
    std::optional<ProfectionPanel> profection;
    std::optional<engine::Sect> sect;
    std::optional<BalancePanel> balance;
    std::optional<engine::ChartShape> shape;
    std::vector<engine::ChartPoint> planets;  // the chart's planets (glyph lookups)
    std::optional<std::vector<PointsPanelEntry>> points;
    std::optional<std::vector<engine::Declination>> declinations;
    std::vector<engine::DeclinationContact> declinationContacts;
    std::optional<timing::Releasing> releasing;
    std::optional<std::vector<engine::FixedStarContact>> fixedStars;
    std::optional<std::vector<AsteroidEntry>> asteroids;
    std::optional<std::vector<engine::Midpoint>> midpoints;
    std::optional<std::vector<engine::AspectHit>> synastry;
    std::string nameA, nameB;
    std::optional<std::vector<engine::ChartPoint>> dignities;  // bodies with a dignity
    std::optional<std::vector<engine::ChartPattern>> patterns;
    std::optional<wheel::WheelFocus> patternFocus;  // the focus, when it is a pattern
    std::optional<engine::AspectGrid> grid;

    // AI interpretations on offer (viewer_ai.hpp): slot key → button text,
    // whether its request runs, and the answer of this view.
    struct InterpretSlot {
        std::string label;
        std::string busyLabel;
        bool running = false;
        std::string answer;
    };
    std::map<std::string, InterpretSlot, std::less<>> interpret;

    // Where the birth instant comes from (the header's tooltip) and what a
    // wrong birth time would change (birth_data_trust.hpp); natal charts only.
    std::string zoneNote;
    struct SensitivityPanel {
        int window = 15;                 // ± minutes chosen
        std::vector<std::string> lines;  // texts, nearest first
        std::string empty;               // shown when no line
    };
    std::optional<SensitivityPanel> sensitivity;
};

ViewerModel buildViewerModel(const ChartViewerState& state, const engine::AspectSettings& aspects,
                             engine::UtcMs now, bool enlarged);

struct SignForecastModel {
    bool enlarged = false;
    int sign = 0, month = 1, year = 2026;
    std::string chartTitle;  // sign glyph, name · month name year
    std::string svg;
    std::string wheelId;
    std::vector<wheel::WheelTableRow> tableRows;
    bool hasChart = false;
    bool focused = false;
    std::vector<engine::ChartPoint> planets;
    std::vector<engine::ChartPattern> patterns;
    std::optional<wheel::WheelFocus> patternFocus;
};

SignForecastModel buildSignForecastModel(const SignForecastState& state, const engine::AspectSettings& aspects,
                                         bool enlarged, const ui::Texts& texts);

// ---- views (chart_viewer_view.cpp) ----------------------------------------

void renderChartViewer(ui::Html& h, const ViewerModel& m, const ui::Texts& t);
void renderSignForecast(ui::Html& h, const SignForecastModel& m, const ui::Texts& t);

// Formats used by the panels (exposed for tests).
std::string declinationText(double dec);       // +23°26'
std::string orbText(double orb);               // 2°18′ (degrees and arc-minutes)
std::string degreeText(double degInSign);      // 14°07′
std::string withVs(std::string_view glyph);    // glyph + U+FE0E

}  // namespace sl::workspace
