#include "interchange/client_import.hpp"

#include "atlas/atlas.hpp"
#include "engine/time.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <map>

namespace sl::interchange {
namespace {

std::optional<int> number(std::string_view s) {
    int v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Days since 1970-01-01 of a civil date (H. Hinnant, "chrono-Compatible
// Low-Level Date Algorithms", days_from_civil), proleptic Gregorian.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Days since 1970-01-01 of a Julian-calendar date (Richards' algorithm for
// the Julian day number, Explanatory Supplement 1992 §12.92).
long long daysFromJulianCalendar(long long y, int m, int d) {
    const long long a = (14 - m) / 12;
    const long long yy = y + 4800 - a;
    const long long mm = m + 12 * a - 3;
    const long long jdn = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
    return jdn - 2440588;
}

struct WrittenDate {
    int year, month, day;
    bool julianCalendar = false;
};

std::optional<WrittenDate> parseWrittenDate(std::string_view s) {
    WrittenDate w{};
    if (!s.empty() && (s.back() == 'j' || s.back() == 'J')) {
        w.julianCalendar = true;
        s.remove_suffix(1);
    } else if (!s.empty() && (s.back() == 'g' || s.back() == 'G')) {
        s.remove_suffix(1);
    }
    const std::size_t a = s.find('.');
    const std::size_t b = a == std::string_view::npos ? a : s.find('.', a + 1);
    if (b == std::string_view::npos) return std::nullopt;
    auto d = number(s.substr(0, a)), m = number(s.substr(a + 1, b - a - 1)), y = number(s.substr(b + 1));
    if (!d || !m || !y || *m < 1 || *m > 12 || *d < 1 || *d > 31 || *y < -4000 || *y > 3000) return std::nullopt;
    w.year = *y;
    w.month = *m;
    w.day = *d;
    // The day must exist in its month (31.2. is refused).
    const long long days = daysFromCivil(w.year, static_cast<unsigned>(w.month), static_cast<unsigned>(w.day));
    const CivilTime back = civilFromUtcMs(static_cast<double>(days) * 86400000.0);
    if (!w.julianCalendar && (back.month != w.month || back.day != w.day)) return std::nullopt;
    return w;
}

// Seconds after midnight of "h:mm", "h:mm:ss" or "h.mm".
std::optional<int> parseWrittenTime(std::string_view s) {
    const char sep = s.find(':') != std::string_view::npos ? ':' : '.';
    const std::size_t a = s.find(sep);
    if (a == std::string_view::npos) return std::nullopt;
    const std::size_t b = s.find(sep, a + 1);
    auto h = number(s.substr(0, a));
    auto m = number(s.substr(a + 1, b == std::string_view::npos ? b : b - a - 1));
    std::optional<int> sec = 0;
    if (b != std::string_view::npos) sec = number(s.substr(b + 1));
    if (!h || !m || !sec || *h < 0 || *h > 23 || *m < 0 || *m > 59 || *sec < 0 || *sec > 59) return std::nullopt;
    return *h * 3600 + *m * 60 + *sec;
}

}  // namespace

CivilTime civilFromUtcMs(double ms) {
    const long long totalSeconds = static_cast<long long>(std::floor(ms / 1000.0 + 0.5));
    long long days = totalSeconds >= 0 ? totalSeconds / 86400 : -((-totalSeconds + 86399) / 86400);
    const long long secs = totalSeconds - days * 86400;
    // civil_from_days (H. Hinnant).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return CivilTime{static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d),
                     static_cast<int>(secs / 3600), static_cast<int>((secs / 60) % 60), static_cast<int>(secs % 60)};
}

std::string countryFromAaf(std::string_view code) {
    // International vehicle registration codes (UN Convention on Road
    // Traffic, 1949/1968) that differ from ISO 3166 alpha-2.
    static const std::map<std::string, std::string, std::less<>> kCodes = {
        {"A", "AT"},   {"AUS", "AU"}, {"B", "BE"},   {"BIH", "BA"}, {"BOL", "BO"}, {"C", "CU"},  {"CDN", "CA"},
        {"CH", "CH"},  {"D", "DE"},   {"DK", "DK"},  {"E", "ES"},   {"EST", "EE"}, {"ET", "EG"}, {"F", "FR"},
        {"FIN", "FI"}, {"FL", "LI"},  {"GB", "GB"},  {"GR", "GR"},  {"H", "HU"},   {"I", "IT"},  {"IL", "IL"},
        {"IND", "IN"}, {"IRL", "IE"}, {"IS", "IS"},  {"J", "JP"},   {"L", "LU"},   {"M", "MT"},  {"MEX", "MX"},
        {"MNE", "ME"}, {"N", "NO"},   {"NL", "NL"},  {"NZ", "NZ"},  {"P", "PT"},   {"PL", "PL"}, {"RA", "AR"},
        {"RCH", "CL"}, {"RI", "ID"},  {"ROK", "KR"}, {"ROU", "UY"}, {"RP", "PH"},  {"RSM", "SM"}, {"RUS", "RU"},
        {"S", "SE"},   {"SF", "FI"},  {"SGP", "SG"}, {"SK", "SK"},  {"SLO", "SI"}, {"SRB", "RS"}, {"T", "TH"},
        {"TR", "TR"},  {"UA", "UA"},  {"USA", "US"}, {"V", "VA"},   {"YV", "VE"},  {"ZA", "ZA"},
    };
    std::string upper;
    for (char c : code) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (auto it = kCodes.find(upper); it != kCodes.end()) return it->second;
    return std::string(code);
}

ImportPlan planAafImport(const AafFile& file) {
    ImportPlan plan;
    plan.format = "aaf";
    for (const auto& p : file.problems) plan.problems.push_back({p.line, p.reason});
    const atlas::Atlas& atlas = atlas::Atlas::builtIn();

    for (const AafRecord& r : file.records) {
        ImportClient c;
        c.line = r.line;
        c.name = r.firstName.empty() ? r.name : r.name.empty() ? r.firstName : r.firstName + " " + r.name;
        auto fail = [&](std::string reason) { plan.problems.push_back({r.line, c.name + ": " + reason}); };

        // The place: the file's coordinates, else the atlas by name and country.
        const std::string country = countryFromAaf(r.country);
        std::optional<atlas::Place> found;
        if (r.latitude && r.longitude) {
            c.latitude = r.latitude;
            c.longitude = r.longitude;
            found = atlas.nearest(*r.latitude, *r.longitude);
        } else if (!r.place.empty()) {
            // A place of that name in another country is not this place:
            // such a row is refused rather than stored somewhere else.
            auto hits = atlas.searchWholeName(country.empty() ? r.place : r.place + ", " + country, 1);
            if (hits.empty()) {
                fail("the place \"" + r.place + (r.country.empty() ? "" : ", " + r.country) +
                     "\" is not in the atlas and the file gives no coordinates");
                continue;
            }
            found = hits[0];
            c.latitude = found->latitude;
            c.longitude = found->longitude;
            c.notes.push_back(fmt::format("place found in the atlas: {}{}, {}", found->name,
                                          found->region.empty() || atlas::foldForSearch(found->region) == atlas::foldForSearch(found->name) ? "" : ", " + found->region,
                                          atlas::countryName(found->countryCode)));
        } else {
            fail("neither a place nor coordinates");
            continue;
        }
        if (!found) {
            fail("no zone for the place");
            continue;
        }
        c.timezone = found->zone;
        c.birthPlace = r.place.empty() ? found->name : r.place;
        c.country = country.size() == 2 ? atlas::countryName(country) : country;
        if (c.country.empty()) c.country = atlas::countryName(found->countryCode);

        // The instant: the Julian day, else the written date and time read
        // with the file's zone offset, else in the place's zone.
        std::optional<WrittenDate> date;
        if (!r.date.empty()) date = parseWrittenDate(r.date);
        std::optional<int> time;
        if (!r.time.empty()) {
            time = parseWrittenTime(r.time);
            if (!time) {
                fail("the time \"" + r.time + "\" is not like 14:30");
                continue;
            }
        }
        double instant = 0;
        if (r.julianDayUt) {
            instant = std::round(utcMsFromJulianDay(*r.julianDayUt) / 1000.0) * 1000.0;
        } else {
            if (!date) {
                fail(r.date.empty() ? "no birth date" : "the date \"" + r.date + "\" is not like 27.9.1970");
                continue;
            }
            if (!time) c.notes.push_back("birth time unknown: 12:00 stored");
            const long long days = date->julianCalendar
                                       ? daysFromJulianCalendar(date->year, date->month, date->day)
                                       : daysFromCivil(date->year, static_cast<unsigned>(date->month),
                                                       static_cast<unsigned>(date->day));
            const double wall = static_cast<double>(days) * 86400000.0 + (time ? *time : 12 * 3600) * 1000.0;
            if (r.zoneSeconds) {
                instant = wall - (*r.zoneSeconds + r.summerSeconds.value_or(0)) * 1000.0;
            } else {
                const CivilTime w = civilFromUtcMs(wall);
                instant = engine::localToUtc(fmt::format("{:04}-{:02}-{:02}", w.year, w.month, w.day),
                                             fmt::format("{:02}:{:02}:{:02}", w.hour, w.minute, w.second), c.timezone);
            }
        }
        if (!std::isfinite(instant)) {
            fail("the birth instant cannot be computed");
            continue;
        }
        const double offsetMs = std::round(engine::tzOffsetMinutes(instant, c.timezone) * 60.0) * 1000.0;
        const CivilTime local = civilFromUtcMs(instant + offsetMs);
        if (local.year < 1 || local.year > 9999) {
            fail("the birth year is out of range");
            continue;
        }
        c.birthDate = fmt::format("{:04}-{:02}-{:02}", local.year, local.month, local.day);
        c.birthTime = fmt::format("{:02}:{:02}:{:02}", local.hour, local.minute, local.second);
        // Say so when the stored wall time is not the written one (a local
        // mean time the zone's history does not share, a Julian-calendar
        // date, or a file whose Julian day disagrees with its date).
        if (date && time) {
            const long long days = date->julianCalendar
                                       ? daysFromJulianCalendar(date->year, date->month, date->day)
                                       : daysFromCivil(date->year, static_cast<unsigned>(date->month),
                                                       static_cast<unsigned>(date->day));
            const CivilTime written = civilFromUtcMs(static_cast<double>(days) * 86400000.0 + *time * 1000.0);
            const bool same = !date->julianCalendar && written.year == local.year && written.month == local.month &&
                              written.day == local.day && written.hour == local.hour &&
                              written.minute == local.minute && written.second == local.second;
            if (!same)
                c.notes.push_back(fmt::format("written {} {}; stored {} {} {} so the chart keeps the file's instant",
                                              r.date, r.time, c.birthDate, c.birthTime, c.timezone));
        }
        if (!r.comment.empty() || !r.source.empty())
            c.notes.push_back("comment and source are not stored (client records have no field for them)");
        plan.clients.push_back(std::move(c));
    }
    return plan;
}

}  // namespace sl::interchange
