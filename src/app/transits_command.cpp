#include "app/transits_command.hpp"
#include "app/birth_options.hpp"

#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/aspects.hpp"
#include "engine/body.hpp"
#include "engine/chart.hpp"
#include "engine/ephemeris.hpp"
#include "engine/houses.hpp"
#include "engine/time.hpp"
#include "timing/transit_list.hpp"

namespace sl::app {
namespace {

using nlohmann::json;
namespace eng = sl::engine;

constexpr const char* kUsage =
    "usage: starledger transits --date YYYY-MM-DD --time HH:MM[:SS] [--tz ZONE] [--lat D --lon D]\n"
    "                           --from YYYY-MM-DD --to YYYY-MM-DD [--bodies LIST] [--points LIST]\n"
    "                           [--aspects LIST] [--orb DEGREES] [--now YYYY-MM-DDTHH:MM:SSZ]\n"
    "  --from, --to   the span, UTC calendar days, both included (at most ten years)\n"
    "  --bodies       transiting bodies, comma-separated (default: Sun,Mercury,Venus,Mars,\n"
    "                 Jupiter,Saturn,Uranus,Neptune,Pluto)\n"
    "  --points       natal points (default: the ten bodies, and Asc,MC with --lat/--lon)\n"
    "  --aspects      aspect names, each with an optional orb: square:1.5 (default: the five\n"
    "                 major aspects)\n"
    "  --orb          orb of every aspect without its own, degrees (default 1)\n"
    "  --now          the instant of \"applying\" / \"separating\" (default: the current time)";

struct AspectArg {
    std::string key;
    std::optional<double> orb;
};

struct Args : BirthArgs {
    std::string from, to;
    std::optional<std::vector<std::string>> bodies, points;
    std::optional<std::vector<AspectArg>> aspects;
    double orb = 1;
    std::optional<eng::UtcMs> now;
};

std::vector<std::string> splitList(std::string_view s, std::string_view opt) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= s.size()) {
        const std::size_t comma = std::min(s.find(',', at), s.size());
        const std::string_view item = s.substr(at, comma - at);
        if (item.empty()) throw UsageError{std::string(opt) + " has an empty item"};
        out.emplace_back(item);
        at = comma + 1;
    }
    return out;
}

constexpr eng::Body kTransiting[] = {eng::Body::Sun,     eng::Body::Mercury, eng::Body::Venus,
                                     eng::Body::Mars,    eng::Body::Jupiter, eng::Body::Saturn,
                                     eng::Body::Uranus,  eng::Body::Neptune, eng::Body::Pluto};

std::optional<eng::Body> transitingBody(std::string_view key) {
    for (const auto& def : eng::kBodies)
        if (def.key == key)
            for (eng::Body b : kTransiting)
                if (b == def.body) return b;
    return std::nullopt;
}

std::string_view bodyKey(eng::Body b) {
    for (const auto& def : eng::kBodies)
        if (def.body == b) return def.key;
    return "";
}

Args parseArgs(int argc, char** argv) {
    Args a;
    for (int i = 0; i < argc; ++i) {
        const std::string_view opt = argv[i];
        if (opt == "--help" || opt == "-h") throw UsageError{""};
        if (i + 1 >= argc) throw UsageError{"missing value after " + std::string(opt)};
        const std::string_view val = argv[++i];
        if (readBirthOption(opt, val, a)) continue;
        if (opt == "--from" || opt == "--to") {
            if (!eng::parseCivilDate(val))
                throw UsageError{"malformed date \"" + std::string(val) + "\" (expected YYYY-MM-DD)"};
            (opt == "--from" ? a.from : a.to) = val;
        } else if (opt == "--bodies") {
            a.bodies = splitList(val, opt);
            for (const auto& b : *a.bodies)
                if (!transitingBody(b))
                    throw UsageError{"\"" + b + "\" is not a transiting body (Sun, Mercury ... Pluto; not the Moon)"};
        } else if (opt == "--points") {
            a.points = splitList(val, opt);
        } else if (opt == "--aspects") {
            std::vector<AspectArg> list;
            for (const auto& item : splitList(val, opt)) {
                AspectArg arg;
                const std::size_t colon = item.find(':');
                arg.key = item.substr(0, colon);
                if (!eng::aspectByKey(arg.key)) throw UsageError{"unknown aspect \"" + arg.key + "\""};
                if (colon != std::string::npos) {
                    arg.orb = parseNumber(std::string_view(item).substr(colon + 1));
                    if (!arg.orb || *arg.orb <= 0 || *arg.orb > 20)
                        throw UsageError{"the orb of " + arg.key + " must be a number above 0 and at most 20"};
                }
                list.push_back(arg);
            }
            a.aspects = list;
        } else if (opt == "--orb") {
            const auto v = parseNumber(val);
            if (!v || *v <= 0 || *v > 20) throw UsageError{"--orb must be a number above 0 and at most 20"};
            a.orb = *v;
        } else if (opt == "--now") {
            a.now = eng::parseIsoUtc(val);
            if (!a.now) throw UsageError{"malformed instant \"" + std::string(val) + "\" (expected YYYY-MM-DDTHH:MM:SSZ)"};
        } else {
            throw UsageError{"unknown option " + std::string(opt)};
        }
    }
    requireDate(a);
    if (a.from.empty() || a.to.empty()) throw UsageError{"--from and --to are required"};
    requireLatLonTogether(a);
    return a;
}

eng::UtcMs dayStart(std::string_view date) {
    const eng::CivilDate d = *eng::parseCivilDate(date);
    return eng::utcFromFields(d.year, d.month, d.day, 0, 0);
}

json listJson(const Args& a) {
    const eng::UtcMs birth = eng::localToUtc(a.date, a.time, a.zone);
    const bool placed = a.lat.has_value();
    const eng::Chart c =
        eng::computeChart(birth, a.lat.value_or(0), a.lon.value_or(0));

    timing::TransitListRequest r;
    r.start = dayStart(a.from);
    r.end = dayStart(a.to) + eng::kDayMs;  // --to is included
    if (!(r.end > r.start)) throw UsageError{"--to is before --from"};
    if (r.end - r.start > timing::kMaxSpanDays * eng::kDayMs) throw UsageError{"the span is longer than ten years"};
    r.now = a.now ? *a.now
                  : static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
    if (a.bodies)
        for (const auto& b : *a.bodies) r.bodies.push_back(*transitingBody(b));
    else
        r.bodies.assign(std::begin(kTransiting), std::end(kTransiting));

    std::vector<timing::NatalPoint> available;
    for (const auto& p : c.planets) available.push_back({p.key, p.longitude});
    if (placed) {
        available.push_back({"Asc", c.angles.ascendant});
        available.push_back({"MC", c.angles.mc});
    }
    if (a.points) {
        for (const auto& key : *a.points) {
            const timing::NatalPoint* found = nullptr;
            for (const auto& p : available)
                if (p.key == key) found = &p;
            if (!found)
                throw UsageError{"unknown natal point \"" + key + "\"" +
                                 (placed || (key != "Asc" && key != "MC") ? "" : " (Asc and MC need --lat and --lon)")};
            r.natal.push_back(*found);
        }
    } else {
        r.natal = available;
    }
    std::vector<AspectArg> aspects;
    if (a.aspects)
        aspects = *a.aspects;
    else
        for (const auto& def : eng::kAspects)
            if (def.major) aspects.push_back({std::string(def.key), std::nullopt});
    for (const auto& arg : aspects)
        r.aspects.push_back({arg.key, eng::aspectByKey(arg.key)->deg, arg.orb.value_or(a.orb)});

    const auto list = timing::transitHitList(r);
    json out;
    out["birthUtc"] = eng::isoUtc(birth);
    out["from"] = eng::isoUtc(r.start);
    out["to"] = eng::isoUtc(r.end);
    out["now"] = eng::isoUtc(r.now);
    json natal = json::array();
    for (const auto& p : r.natal) natal.push_back({{"key", p.key}, {"longitude", p.longitude}});
    out["natalPoints"] = natal;
    json transits = json::array();
    for (const auto& h : list) {
        json exact = json::array(), retro = json::array();
        for (std::size_t i = 0; i < h.exact.size(); ++i) {
            exact.push_back(eng::isoUtc(h.exact[i]));
            retro.push_back(bool(h.exactRetrograde[i]));
        }
        const char* phase = h.phase == timing::TransitPhase::Applying     ? "applying"
                            : h.phase == timing::TransitPhase::Separating ? "separating"
                                                                          : nullptr;
        transits.push_back({{"body", bodyKey(h.body)},
                            {"natal", h.natal},
                            {"aspect", h.aspect},
                            {"angle", h.angle},
                            {"orb", h.orb},
                            {"enter", h.enter ? json(eng::isoUtc(*h.enter)) : json(nullptr)},
                            {"exact", exact},
                            {"retrograde", retro},
                            {"leave", h.leave ? json(eng::isoUtc(*h.leave)) : json(nullptr)},
                            {"phase", phase ? json(phase) : json(nullptr)}});
    }
    out["count"] = list.size();
    out["transits"] = transits;
    return out;
}

}  // namespace

int runTransitsCommand(int argc, char** argv) {
    return runJsonCommand<Args>("transits", kUsage, argc, argv, parseArgs, listJson);
}

}  // namespace sl::app
