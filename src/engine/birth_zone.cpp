#include "engine/birth_zone.hpp"

#include <date/tz.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/posix_tz.hpp"
#include "engine/time.hpp"

namespace sl::engine {
namespace {

const date::time_zone* findZone(std::string_view zone) {
    if (zone.empty()) return nullptr;
    try {
        return date::locate_zone(zone);
    } catch (...) {
        return nullptr;
    }
}

const std::optional<PosixTz> kNoRule;

int offsetSecondsAt(UtcMs t, std::string_view zone) {
    return static_cast<int>(std::lround(tzOffsetMinutes(t, zone) * 60.0));
}

}  // namespace

std::string_view clockChangeKey(ClockChange c) {
    switch (c) {
        case ClockChange::Gap: return "gap";
        case ClockChange::Overlap: return "overlap";
        case ClockChange::None: break;
    }
    return "";
}

std::string_view timeKindKey(TimeKind k) {
    switch (k) {
        case TimeKind::Daylight: return "daylight";
        case TimeKind::DoubleSummer: return "double-summer";
        case TimeKind::War: return "war";
        case TimeKind::Standard: break;
    }
    return "standard";
}

std::string formatUtcOffset(int s) {
    const char sign = s < 0 ? '-' : '+';
    const int a = std::abs(s);
    char buf[16];
    if (a % 60 == 0) std::snprintf(buf, sizeof buf, "%c%02d:%02d", sign, a / 3600, a / 60 % 60);
    else std::snprintf(buf, sizeof buf, "%c%02d:%02d:%02d", sign, a / 3600, a / 60 % 60, a % 60);
    return buf;
}

const std::string& tzdataVersion() {
    static const std::string version = [] {
        // Debian's tzdata ships the zic input as tzdata.zi, whose first line
        // is "# version 2025b"; the date library itself reports "unknown" when
        // it reads the compiled files.
        const char* dir = std::getenv("TZDIR");
        const std::string base = dir && *dir ? dir : "/usr/share/zoneinfo";
        std::ifstream in(base + "/tzdata.zi");
        std::string line;
        if (in && std::getline(in, line) && line.rfind("# version ", 0) == 0) return line.substr(10);
        try {
            const auto& v = date::get_tzdb().version;
            if (!v.empty()) return v;
        } catch (...) {
        }
        return std::string("unknown");
    }();
    return version;
}

BirthZone describeBirthZone(std::string_view date, std::optional<std::string_view> time, std::string_view zone) {
    BirthZone z;
    z.zone = std::string(zone);
    z.instant = localToUtc(date, time, zone);
    const date::time_zone* tz = findZone(zone);
    z.known = tz != nullptr;
    if (!z.known || !std::isfinite(z.instant)) {
        z.abbreviation = z.known ? "" : "UTC";
        return z;
    }
    z.offsetSeconds = offsetSecondsAt(z.instant, zone);
    try {
        const auto info = tz->get_info(date::sys_seconds{std::chrono::seconds{
            static_cast<long long>(std::floor(z.instant / 1000.0))}});
        z.abbreviation = info.abbrev;
        // The compiled zone files carry only a summer-time flag, not the
        // amount saved (the date library then reports a save of 0 or 1
        // minute): measure it against the last standard-time period before.
        z.isDst = info.save.count() != 0;
        // After the last transition the file lists (2037) the offset comes
        // from the zone's rule string (localToUtc, tzOffsetMinutes); the
        // abbreviation and the summer flag must come from the same rule, not
        // from the last listed period, which would keep "EST" for ever.
        constexpr auto kNoLaterChange = date::sys_days{date::year{9999} / 1 / 1};
        const auto& rule = info.end >= kNoLaterChange ? cachedZoneFileRule(zone) : kNoRule;
        if (rule) {
            const PosixTzState st = posixTzState(*rule, static_cast<long long>(std::floor(z.instant / 1000.0)));
            z.abbreviation = st.abbreviation;
            z.isDst = st.isDst;
            if (z.isDst) z.kind = st.offset - rule->standardOffset >= 7200 ? TimeKind::DoubleSummer : TimeKind::Daylight;
        } else if (z.isDst) {
            auto prior = info;
            for (int i = 0; i < 24 && prior.save.count() != 0; ++i)
                prior = tz->get_info(prior.begin - std::chrono::seconds{1});
            const auto saved = (info.offset - prior.offset).count();
            if (prior.save.count() == 0 && saved >= 7200) z.kind = TimeKind::DoubleSummer;
            else if (info.abbrev.ends_with("WT") || info.abbrev.ends_with("PT")) z.kind = TimeKind::War;
            else z.kind = TimeKind::Daylight;
        }
    } catch (...) {
    }

    // The wall time read as UTC; the instant it names lies within ±14 h of
    // it. The offsets in force a day either side are the only candidates
    // unless two clock changes fall within two days (none in tzdata near a
    // birth date matters: Samoa 2011 skipped a whole day, still one change).
    const UtcMs wall = z.instant + z.offsetSeconds * 1000.0;
    std::vector<UtcMs> readings;
    for (UtcMs probe : {wall - kDayMs, wall + kDayMs}) {
        const int off = offsetSecondsAt(probe, zone);
        const UtcMs candidate = wall - off * 1000.0;
        if (offsetSecondsAt(candidate, zone) == off) {
            bool seen = false;
            for (UtcMs r : readings) seen |= r == candidate;
            if (!seen) readings.push_back(candidate);
        }
    }
    // A charted instant whose own offset does not give back the wall time
    // means the wall time never existed.
    const UtcMs wallOfCharted = localToUtc(date, time, "");
    if (std::isfinite(wallOfCharted) && std::abs((z.instant + z.offsetSeconds * 1000.0) - wallOfCharted) > 0.5) {
        z.clockChange = ClockChange::Gap;
        const int before = offsetSecondsAt(wallOfCharted - kDayMs, zone);
        const int after = offsetSecondsAt(wallOfCharted + kDayMs, zone);
        const UtcMs a = wallOfCharted - before * 1000.0, b = wallOfCharted - after * 1000.0;
        z.otherInstant = std::abs(a - z.instant) > 0.5 ? a : b;
    } else if (readings.size() == 2) {
        z.clockChange = ClockChange::Overlap;
        const UtcMs other = std::abs(readings[0] - z.instant) > 0.5 ? readings[0] : readings[1];
        z.otherInstant = other;
        z.chartedEarlier = z.instant < other;
    }
    return z;
}

}  // namespace sl::engine
