#include "engine/time.hpp"

#include <date/date.h>
#include <date/tz.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "engine/posix_tz.hpp"

namespace sl::engine {
namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant,
// "chrono-Compatible Low-Level Date Algorithms", days_from_civil).
long long daysFromCivil(long long y, long long m, long long d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::optional<long long> parseInt(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    long long v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || p != s.data() + s.size()) return std::nullopt;
    return v;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t pos = s.find(sep, start);
        if (pos == std::string_view::npos) {
            out.push_back(s.substr(start));
            break;
        }
        out.push_back(s.substr(start, pos - start));
        start = pos + 1;
    }
    return out;
}

const date::time_zone* findZone(std::string_view zone) {
    if (zone.empty()) return nullptr;
    try {
        return date::locate_zone(zone);
    } catch (...) {
        return nullptr;
    }
}

const std::optional<PosixTz>& footerRule(const date::time_zone* tz) {
    static std::mutex lock;
    static std::unordered_map<const date::time_zone*, std::optional<PosixTz>> rules;
    std::lock_guard guard(lock);
    auto it = rules.find(tz);
    if (it == rules.end()) it = rules.emplace(tz, readZoneFileRule(tz->name())).first;
    return it->second;
}

// Offset of the zone at the instant, seconds east. The compiled zone data
// lists transitions only up to 2037: from the last listed transition on,
// date/tz keeps that transition's offset for ever (no daylight time after
// 2037), so there the zone's own rule string decides.
long long zoneOffsetSeconds(const date::time_zone* tz, long long secs) {
    const auto info = tz->get_info(date::sys_seconds{std::chrono::seconds{secs}});
    constexpr auto kNoLaterChange = date::sys_days{date::year{9999} / 1 / 1};
    if (info.end >= kNoLaterChange) {
        if (const auto& rule = footerRule(tz)) return posixTzOffset(*rule, secs);
    }
    return info.offset.count();
}

}  // namespace

UtcMs utcFromFields(long long year, long long month, long long day, long long hour,
                    long long minute, long long second) {
    // Month overflow rolls into the year; days, hours, minutes add linearly.
    long long m0 = month - 1;
    long long y = year + (m0 >= 0 ? m0 / 12 : -((11 - m0) / 12));
    long long m = m0 - (y - year) * 12 + 1;
    long long days = daysFromCivil(y, m, 1) + (day - 1);
    return static_cast<double>(days) * kDayMs + static_cast<double>(hour) * 3600000.0 +
           static_cast<double>(minute) * 60000.0 + static_cast<double>(second) * 1000.0;
}

double julianCenturies(UtcMs t) { return (t / kDayMs + 2440587.5 - 2451545.0) / 36525.0; }

bool isKnownZone(std::string_view zone) { return findZone(zone) != nullptr; }

double tzOffsetMinutes(UtcMs t, std::string_view zone) {
    if (!std::isfinite(t)) return 0.0;
    const date::time_zone* tz = findZone(zone);
    if (tz == nullptr) return 0.0;
    try {
        const auto secs = static_cast<long long>(std::floor(t / 1000.0));
        // Rendered local fields at whole seconds, read back as UTC.
        const double wallMs = static_cast<double>(secs + zoneOffsetSeconds(tz, secs)) * 1000.0;
        return (wallMs - t) / 60000.0;
    } catch (...) {
        return 0.0;
    }
}

UtcMs localToUtc(std::string_view date, std::optional<std::string_view> time,
                 std::string_view zone) {
    std::string_view d = date.substr(0, date.find('T'));
    const auto dp = split(d, '-');
    const auto year = parseInt(dp[0]);
    if (!year) return std::numeric_limits<double>::quiet_NaN();
    const long long month = dp.size() > 1 ? parseInt(dp[1]).value_or(1) : 1;
    const long long day = dp.size() > 2 ? parseInt(dp[2]).value_or(1) : 1;

    std::string_view tt = time.value_or("12:00");
    if (tt.empty()) tt = "12:00";
    const auto tp = split(tt, ':');
    const long long hours = parseInt(tp[0]).value_or(0);
    const long long minutes = tp.size() > 1 ? parseInt(tp[1]).value_or(0) : 0;
    // Seconds count: a birth time recorded to the second (a rectified time,
    // a birth certificate that gives them) moves the Moon 0.5" and the
    // Ascendant up to a quarter of an arc-minute per second.
    const long long seconds = tp.size() > 2 ? parseInt(tp[2].substr(0, 2)).value_or(0) : 0;

    const UtcMs c = utcFromFields(*year, month, day, hours, minutes, seconds);
    if (zone.empty()) return c;
    UtcMs p = c;
    for (int pass = 0; pass < 2; ++pass) p = c - 60000.0 * tzOffsetMinutes(p, zone);
    return p;
}

std::optional<CivilDate> parseCivilDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto y = parseInt(text.substr(0, 4));
    auto m = parseInt(text.substr(5, 2));
    auto d = parseInt(text.substr(8, 2));
    if (!y || !m || !d) return std::nullopt;
    const date::year_month_day ymd{date::year{static_cast<int>(*y)},
                                   date::month{static_cast<unsigned>(*m)},
                                   date::day{static_cast<unsigned>(*d)}};
    if (!ymd.ok()) return std::nullopt;
    return CivilDate{static_cast<int>(*y), static_cast<int>(*m), static_cast<int>(*d)};
}

std::string isoUtc(UtcMs t) {
    const long long ms = std::llround(t);
    long long days = ms >= 0 ? ms / 86400000 : -((86399999 - ms) / 86400000);
    long long rem = ms - days * 86400000;
    const date::year_month_day ymd{date::sys_days{date::days{days}}};
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), rem / 3600000, rem / 60000 % 60,
                  rem / 1000 % 60, rem % 1000);
    return buf;
}

std::optional<UtcMs> parseIsoUtc(std::string_view s) {
    // YYYY-MM-DDTHH:MM[:SS[.mmm]][Z]
    if (s.size() < 16 || s[10] != 'T' || s[13] != ':') return std::nullopt;
    auto date = parseCivilDate(s.substr(0, 10));
    auto h = parseInt(s.substr(11, 2));
    auto mi = parseInt(s.substr(14, 2));
    if (!date || !h || !mi || *h > 23 || *mi > 59) return std::nullopt;
    std::string_view rest = s.substr(16);
    long long sec = 0, ms = 0;
    if (!rest.empty() && rest.front() == ':') {
        if (rest.size() < 3) return std::nullopt;
        auto sv = parseInt(rest.substr(1, 2));
        if (!sv || *sv > 59) return std::nullopt;
        sec = *sv;
        rest.remove_prefix(3);
        if (!rest.empty() && rest.front() == '.') {
            if (rest.size() < 4) return std::nullopt;
            auto mv = parseInt(rest.substr(1, 3));
            if (!mv) return std::nullopt;
            ms = *mv;
            rest.remove_prefix(4);
        }
    }
    if (rest == "Z") rest.remove_prefix(1);
    if (!rest.empty()) return std::nullopt;
    return utcFromFields(date->year, date->month, date->day, *h, *mi, sec) + static_cast<double>(ms);
}

}  // namespace sl::engine
