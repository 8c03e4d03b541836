#include "calendar/icalendar.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace sl::calendar {
namespace {

const date::time_zone* zoneNamed(std::string_view name) {
    try {
        return date::locate_zone(std::string(name));
    } catch (const std::exception&) {
        return nullptr;
    }
}

std::string offsetText(std::chrono::seconds s) {
    const long long v = s.count();
    const long long a = v < 0 ? -v : v;
    const char sign = v < 0 ? '-' : '+';
    if (a % 60) return fmt::format("{}{:02}{:02}{:02}", sign, a / 3600, (a / 60) % 60, a % 60);
    return fmt::format("{}{:02}{:02}", sign, a / 3600, (a / 60) % 60);
}

std::string localStamp(date::local_seconds t) {
    const auto day = date::floor<date::days>(t);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<std::chrono::seconds> hms{t - day};
    return fmt::format("{:04}{:02}{:02}T{:02}{:02}{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                       hms.minutes().count(), hms.seconds().count());
}

std::string firstName(std::string_view name) {
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    return std::string(name.substr(0, name.find(' ')));
}

// "YYYY-MM-DD" + "HH:MM" → local seconds; false when unreadable.
bool wallTime(std::string_view d, std::string_view t, date::local_seconds& out) {
    int y = 0, mo = 0, da = 0, h = 0, mi = 0;
    if (std::sscanf(std::string(d).c_str(), "%d-%d-%d", &y, &mo, &da) != 3) return false;
    if (!t.empty() && std::sscanf(std::string(t).c_str(), "%d:%d", &h, &mi) != 2) return false;
    const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)},
                                   date::day{static_cast<unsigned>(da)}};
    if (!ymd.ok() || h < 0 || h > 23 || mi < 0 || mi > 59) return false;
    out = date::local_days{ymd} + std::chrono::hours{h} + std::chrono::minutes{mi};
    return true;
}

}  // namespace

std::string icsText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == ';' || c == ',') {
            out.push_back('\\');
            out.push_back(c);
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\n";
        } else if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            // Control characters are not allowed in TEXT.
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string foldIcsLine(std::string_view line) {
    std::string out;
    std::size_t width = 0;  // octets on the current physical line
    for (std::size_t i = 0; i < line.size();) {
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(line[i]);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        len = std::min(len, line.size() - i);
        if (width + len > 75) {
            out += "\r\n ";
            width = 1;
        }
        out.append(line.substr(i, len));
        width += len;
        i += len;
    }
    out += "\r\n";
    return out;
}

std::string vtimezone(std::string_view zoneName, int fromYear, int toYear) {
    std::string out;
    auto line = [&](std::string_view l) { out += foldIcsLine(l); };
    const date::time_zone* zone = zoneNamed(zoneName);
    line("BEGIN:VTIMEZONE");
    line("TZID:" + std::string(zoneName));
    using namespace std::chrono;
    const date::sys_seconds from = date::sys_days{date::year{fromYear} / 1 / 1};
    const date::sys_seconds to = date::sys_days{date::year{toYear + 1} / 1 / 1};
    auto part = [&](const date::sys_info& info, seconds before, date::sys_seconds onset) {
        line(info.save != minutes{0} ? "BEGIN:DAYLIGHT" : "BEGIN:STANDARD");
        // The onset as the wall time before it (RFC 5545 §3.6.5).
        line("DTSTART:" + localStamp(date::local_seconds{onset.time_since_epoch() + before}));
        line("TZOFFSETFROM:" + offsetText(before));
        line("TZOFFSETTO:" + offsetText(info.offset));
        if (!info.abbrev.empty()) line("TZNAME:" + icsText(info.abbrev));
        line(info.save != minutes{0} ? "END:DAYLIGHT" : "END:STANDARD");
    };
    if (!zone) {
        date::sys_info utc{};
        utc.offset = seconds{0};
        utc.abbrev = "UTC";
        part(utc, seconds{0}, from);
    } else {
        date::sys_info info = zone->get_info(from);
        part(info, info.offset, from);
        while (info.end < to) {
            const seconds before = info.offset;
            const date::sys_seconds onset = info.end;
            info = zone->get_info(onset);
            part(info, before, onset);
        }
    }
    line("END:VTIMEZONE");
    return out;
}

std::string astrologerZone() {
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view name = tz;
        if (name.front() == ':') name.remove_prefix(1);
        if (zoneNamed(name)) return std::string(name);
    }
    try {
        if (const date::time_zone* z = date::current_zone()) return std::string(z->name());
    } catch (const std::exception&) {
    }
    return "UTC";
}

std::string icalendarFile(std::span<const CalendarEvent> events, const IcsOptions& options) {
    const std::string zone = zoneNamed(options.zone) ? options.zone : "UTC";
    std::string out;
    auto line = [&](std::string_view l) { out += foldIcsLine(l); };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Starledger//Appointments//EN");
    line("CALSCALE:GREGORIAN");
    line("METHOD:PUBLISH");

    int first = 9999, last = 0;
    for (const auto& e : events) {
        date::local_seconds t;
        if (!wallTime(e.date, e.time, t)) continue;
        const int y = static_cast<int>(date::year_month_day{date::floor<date::days>(t)}.year());
        first = std::min(first, y);
        last = std::max(last, y);
    }
    if (first <= last) out += vtimezone(zone, first, last + 1);

    const auto stamp = date::sys_seconds{std::chrono::seconds{options.stampUtcMs / 1000}};
    const std::string dtstamp = localStamp(date::local_seconds{stamp.time_since_epoch()}) + "Z";
    for (const auto& e : events) {
        date::local_seconds start;
        if (!wallTime(e.date, e.time, start)) continue;
        const date::local_seconds end = start + std::chrono::minutes{e.minutes > 0 ? e.minutes : 60};
        const std::string who = options.fullNames ? e.clientName : firstName(e.clientName);
        std::string summary = e.topic;
        if (!who.empty()) summary += summary.empty() ? who : " \u2014 " + who;
        line("BEGIN:VEVENT");
        line("UID:" + icsText(e.sessionId) + "@starledger");
        line("DTSTAMP:" + dtstamp);
        line("DTSTART;TZID=" + zone + ":" + localStamp(start));
        line("DTEND;TZID=" + zone + ":" + localStamp(end));
        line("SUMMARY:" + icsText(summary));
        line(std::string("STATUS:") + (e.status == "confirmed" ? "CONFIRMED" : "TENTATIVE"));
        line("TRANSP:OPAQUE");
        line("END:VEVENT");
    }
    line("END:VCALENDAR");
    return out;
}

}  // namespace sl::calendar
