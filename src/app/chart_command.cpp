#include "app/chart_command.hpp"
#include "app/birth_options.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/angles.hpp"
#include "engine/aspects.hpp"
#include "engine/chart.hpp"
#include "engine/chart_points.hpp"
#include "engine/ephemeris.hpp"
#include "engine/extra_points.hpp"
#include "engine/patterns.hpp"
#include "engine/time.hpp"
#include "engine/zodiac.hpp"
#include "engine/birth_zone.hpp"
#include "timing/birth_time_sensitivity.hpp"

namespace sl::app {
namespace {

using nlohmann::json;
namespace eng = sl::engine;

constexpr const char* kUsage =
    "usage: starledger chart --date YYYY-MM-DD --time HH:MM[:SS] [--tz ZONE] [--lat D --lon D] "
    "[--houses SYSTEM] [--time-window MINUTES]\n"
    "  --houses SYSTEM        placidus (default), koch, regiomontanus, porphyry, equal, whole-sign,\n"
    "                         campanus, alcabitius, topocentric, morinus, meridian, vehlow,\n"
    "                         krusinski, apc, sripati, carter, horizontal, equal-mc\n"
    "  --time-window MINUTES  also list what changes if the birth time is off by up to\n"
    "                         MINUTES either way (1 to 720; needs --lat and --lon)";

struct Args : BirthArgs {
    std::string houses{eng::kDefaultHouseSystem};
    std::optional<int> timeWindow;  // minutes either side of the birth time
};

Args parseArgs(int argc, char** argv) {
    Args a;
    for (int i = 0; i < argc; ++i) {
        const std::string_view opt = argv[i];
        if (opt == "--help" || opt == "-h") throw UsageError{""};
        if (i + 1 >= argc) throw UsageError{"missing value after " + std::string(opt)};
        const std::string_view val = argv[++i];
        if (readBirthOption(opt, val, a)) continue;
        if (opt == "--houses") {
            if (!eng::isHouseSystem(val)) throw UsageError{"unknown house system \"" + std::string(val) + "\""};
            a.houses = val;
        } else if (opt == "--time-window") {
            const auto v = parseNumber(val);
            if (!v || *v != std::floor(*v) || *v < 1 || *v > 720)
                throw UsageError{"--time-window must be a whole number of minutes from 1 to 720"};
            a.timeWindow = static_cast<int>(*v);
        } else {
            throw UsageError{"unknown option " + std::string(opt)};
        }
    }
    requireDate(a);
    requireLatLonTogether(a);
    if (a.timeWindow && !a.lat) throw UsageError{"--time-window needs --lat and --lon"};
    return a;
}

// "12°34′ Taurus": degrees and arc-minutes within the sign and the sign's
// name, as the viewer and the report list positions.
std::string positionText(double longitude) {
    const double lon = eng::norm360(longitude);
    return eng::degreesMinutesText(eng::degreesInSign(lon)) + " " +
           std::string(eng::kSigns[static_cast<std::size_t>(eng::signIndex(lon))].name);
}

json pointJson(const eng::ChartPoint& p) {
    return {{"key", p.key},   {"glyph", p.glyph},         {"longitude", p.longitude},
            {"sign", p.sign}, {"degInSign", p.degInSign}, {"retro", p.retro},
            {"position", positionText(p.longitude)}};
}

json chartJson(const Args& a) {
    const eng::UtcMs t = eng::localToUtc(a.date, a.time, a.zone);
    const bool placed = a.lat.has_value();
    const eng::Chart c = eng::computeChart(t, a.lat.value_or(0), a.lon.value_or(0), a.houses);

    json out;
    out["birthUtc"] = c.birthUtc;
    out["timeZone"] = a.zone.empty() ? json(nullptr) : json(a.zone);
    out["latitude"] = placed ? json(c.latitude) : json(nullptr);
    out["longitude"] = placed ? json(c.longitude) : json(nullptr);
    if (placed) {
        out["angles"] = {{"ascendant", c.angles.ascendant},
                         {"mc", c.angles.mc},
                         {"ramc", c.angles.ramc},
                         {"obliquity", c.angles.obliquity},
                         {"ascendantPosition", positionText(c.angles.ascendant)},
                         {"mcPosition", positionText(c.angles.mc)}};
        out["houseSystem"] = c.houseSystem;
        out["cusps"] = c.cusps;
    } else {
        // Without a place there are no angles or houses.
        out["angles"] = nullptr;
        out["houseSystem"] = nullptr;
        out["cusps"] = nullptr;
    }
    json planets = json::array();
    for (const auto& p : c.planets) planets.push_back(pointJson(p));
    out["planets"] = planets;

    json extras = json::array();
    for (const eng::ExtraPoint& e : eng::wheelExtras(c, false)) {
        // Fortune needs the Ascendant; Vertex, Anti-Vertex and East Point the
        // sidereal angle and latitude of a place.
        if (!placed && (e.key == "fortune" || e.key == "vertex" || e.key == "antiVertex" || e.key == "eastPoint"))
            continue;
        json j{{"key", e.key}, {"glyph", e.glyph}, {"longitude", e.longitude}, {"position", positionText(e.longitude)}};
        if (e.retro) j["retro"] = *e.retro;
        extras.push_back(j);
    }
    out["extras"] = extras;

    // Aspects among the chart's own bodies under the default settings, pairs
    // in body order, sorted by orb (stable).
    const eng::AspectSettings settings = eng::defaultAspectSettings();
    std::vector<eng::AspectHit> hits;
    for (std::size_t i = 0; i < c.planets.size(); ++i)
        for (std::size_t j = i + 1; j < c.planets.size(); ++j) {
            auto h = eng::findAspects(std::span(&c.planets[i], 1), std::span(&c.planets[j], 1), settings);
            hits.insert(hits.end(), h.begin(), h.end());
        }
    std::stable_sort(hits.begin(), hits.end(), [](const auto& x, const auto& y) { return x.orb < y.orb; });
    json aspects = json::array();
    for (const auto& h : hits)
        aspects.push_back({{"a", h.a},
                           {"b", h.b},
                           {"aspect", h.aspect},
                           {"symbol", h.symbol},
                           {"orb", h.orb},
                           {"orbText", eng::degreesMinutesText(h.orb)}});
    out["aspects"] = aspects;

    json patterns = json::array();
    for (const eng::ChartPattern& p : eng::findPatterns(c.planets)) {
        json j{{"kind", p.kind}, {"bodies", p.bodies}};
        if (p.apex) j["apex"] = *p.apex;
        if (p.element) j["element"] = *p.element;
        if (p.sign) j["sign"] = *p.sign;
        patterns.push_back(j);
    }
    out["patterns"] = patterns;

    const eng::ChartShape shape = eng::chartShape(c.planets);
    out["shape"] = {{"kind", shape.kind}};
    if (shape.handle) out["shape"]["handle"] = *shape.handle;
    if (placed) {
        const eng::Sect sect = eng::sectOf(c.planets[0].longitude, c.angles.ascendant, c.angles.mc);
        out["sect"] = {{"diurnal", sect.diurnal}, {"sectLight", sect.sectLight}};
    }

    // Where the instant comes from: the zone's state at birth and whether the
    // wall time was skipped or repeated by a clock change.
    const eng::BirthZone z = eng::describeBirthZone(a.date, a.time, a.zone);
    out["zone"] = {{"name", a.zone.empty() ? json(nullptr) : json(a.zone)},
                   {"offsetSeconds", z.offsetSeconds},
                   {"isDst", z.isDst},
                   {"abbreviation", z.abbreviation},
                   {"tzdataVersion", eng::tzdataVersion()},
                   {"clockChange", z.clockChange == eng::ClockChange::None
                                       ? json(nullptr)
                                       : json(std::string(eng::clockChangeKey(z.clockChange)))}};
    if (z.otherInstant) out["zone"]["otherInstant"] = eng::isoUtc(*z.otherInstant);

    if (a.timeWindow) {
        sl::timing::SensitivityInput in;
        in.birth = t;
        in.latitude = *a.lat;
        in.longitude = *a.lon;
        in.houseSystem = a.houses;
        in.aspects = settings;
        in.profectionAt = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::system_clock::now().time_since_epoch())
                                                  .count());
        in.windowMinutes = *a.timeWindow;
        json list = json::array();
        for (const auto& ch : sl::timing::birthTimeSensitivity(in)) {
            // The wall-clock time of the change in the birth zone.
            const double localMs = ch.at + 60000.0 * eng::tzOffsetMinutes(ch.at, a.zone);
            list.push_back({{"what", ch.what},
                            {"subject", ch.subject},
                            {"from", ch.from},
                            {"to", ch.to},
                            {"minutes", ch.minutes},
                            {"local", eng::isoUtc(localMs).substr(0, 16)},
                            {"utc", eng::isoUtc(ch.at)}});
        }
        out["sensitivity"] = list;
    }
    return out;
}

}  // namespace

int runChartCommand(int argc, char** argv) {
    return runJsonCommand<Args>("chart", kUsage, argc, argv, parseArgs, chartJson);
}

}  // namespace sl::app
