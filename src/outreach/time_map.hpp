#pragma once
// The transit TimeMap: the paths of six slow planets through the zodiac over
// the next one, three or five years, against the client's natal points, and
// the instants at which a slow planet conjoins a natal point.
//
// Longitudes are degrees in [0, 360), ecliptic of date; instants are UTC
// milliseconds (double).
#include "engine/chart.hpp"
#include "engine/instant.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace sl::outreach {

struct TimeMapBody {
    std::string_view key;     // "Mars" … "Pluto"
    std::string_view glyph;   // without U+FE0E
    std::string_view colour;  // line colour
};
// Mars, Jupiter, Saturn, Uranus, Neptune, Pluto.
const std::array<TimeMapBody, 6>& timeMapBodies();

struct NatalPoint {
    std::string key;    // "Sun" … "Pluto", "ASC", "MC"
    std::string glyph;  // body glyph without U+FE0E, or "Asc" / "MC"
    double longitude = 0;
};

struct TimeMapHit {
    int body = 0;           // index into timeMapBodies()
    std::size_t point = 0;  // index into the natal points
    double t = 0;           // interpolated instant
    double natalLongitude = 0;
};

struct TimeMap {
    int rangeYears = 3;
    double start = 0, end = 0;
    std::vector<double> samples;                    // instants
    std::array<std::vector<double>, 6> longitudes;  // per body, one per sample
    std::vector<NatalPoint> points;
    std::vector<TimeMapHit> hits;  // by t ascending
};

// 1 → 3 days, 3 → 5 days, 5 → 7 days; any other range is treated as 3.
int timeMapStepDays(int rangeYears);
int normaliseRange(int rangeYears);

// The sample instants from start in whole steps up to end, plus end itself
// when the last step does not land on it.
std::vector<double> sampleInstants(double start, double end, double stepMs);

// Every conjunction of a series with a natal point between consecutive
// samples: a = wrap180(lon[k-1] − natal), b = wrap180(lon[k] − natal); a
// crossing when a = 0 or the signs of a and b differ, unless |a| or |b|
// exceeds 15° (the jump across ±180°); t interpolated linearly (f = 0 when
// a = b). Hits sorted by t (stable).
std::vector<TimeMapHit> findTimeMapHits(const std::vector<double>& samples,
                                        const std::array<std::vector<double>, 6>& longitudes,
                                        const std::vector<NatalPoint>& points);

// Natal points of a chart: its bodies in chart order, then ASC and MC.
std::vector<NatalPoint> natalPoints(const engine::Chart& natal);

// The whole map for the range from now.
TimeMap computeTimeMap(const engine::Chart& natal, int rangeYears, double nowMs);

// The drawing (860 × 480) as an SVG document: sign bands, year lines, natal
// point lines, the planets' paths and the hit dots, with a title and a
// description for assistive technology. Every text is escaped.
struct TimeMapSvgTexts {
    std::string title;        // "{client} · Transit TimeMap"
    std::string description;  // a sentence naming what is drawn
    std::string lang = "en";  // month names of the dot tooltips
};
std::string renderTimeMapSvg(const TimeMap& map, const TimeMapSvgTexts& texts);

// Label positions along one axis, each at least `gap` from its neighbours
// and within [lo, hi]: labels closer than that are pushed apart around the
// mean of where they belong, as the chart wheel spreads its glyphs, and keep
// their order (equal values in list order). Labels with room stay exactly
// where they belong. Used for the natal glyphs at the right edge of the
// TimeMap (y in drawing units).
std::vector<double> spreadLabels(const std::vector<double>& at, double gap, double lo, double hi);

// x and y of the drawing.
double timeMapX(const TimeMap& map, double t);
double timeMapY(double longitude);

}  // namespace sl::outreach
