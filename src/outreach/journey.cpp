#include "outreach/journey.hpp"

#include "outreach/composer.hpp"
#include "i18n/date_format.hpp"
#include "wheel/svg_text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fmt/format.h>

namespace sl::outreach {

namespace {

constexpr double kDay = 86'400'000.0;

std::string num(double v) {
    std::string s = fmt::format("{:.2f}", v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

store::CalendarDate utcDateOf(double ms) {
    return store::CalendarDate::fromDaysSinceEpoch(static_cast<std::int64_t>(std::floor(ms / kDay)));
}

}  // namespace

std::string_view journeyColour(JourneyKind k) {
    switch (k) {
        case JourneyKind::Session: return "#1D2320";
        case JourneyKind::Transit: return "#4A5C50";
        case JourneyKind::Return: return "#C99A75";
    }
    return "#1D2320";
}

Journey buildJourney(const JourneyInput& in) {
    Journey j;
    j.nowMs = in.nowMs;
    auto add = [&](const store::CalendarDate& date, JourneyKind kind, std::string title, std::string detail) {
        // A date the calendar does not have (a broken row) is left out.
        if (!store::CalendarDate::parse(date.iso())) return;
        JourneyEvent e;
        e.ms = static_cast<double>(date.utcMillis());
        e.dateStr = date.iso();
        e.kind = kind;
        e.title = std::move(title);
        e.detail = std::move(detail);
        e.future = e.ms > in.nowMs;
        j.events.push_back(std::move(e));
    };

    for (const auto& s : in.sessions) {
        std::string currency = s.currency.empty() ? "$" : s.currency;
        add(s.date, JourneyKind::Session, s.topic.empty() ? in.noTopic : s.topic,
            currency + std::to_string(s.fee.value_or(0)));
    }
    for (const auto& a : in.alerts) add(a.targetDate, JourneyKind::Transit, a.transitName, {});

    if (in.natal) {
        std::vector<JourneyEvent> returns;
        try {
            const store::CalendarDate birth = utcDateOf(in.natal->birthUtcMs);
            const int thisYear = utcDateOf(in.nowMs).year;
            int first = thisYear - 2;
            if (!in.sessions.empty()) {
                int oldest = thisYear;
                for (const auto& s : in.sessions) oldest = std::min(oldest, s.date.year);
                first = std::min(thisYear, oldest);
            }
            for (int y = first; y <= thisYear + 1; ++y) {
                // Month and day of the birth in year y, rolled over like a
                // date constructor does (29 February → 1 March).
                using namespace std::chrono;
                const sys_days d = sys_days(year{y} / month{static_cast<unsigned>(birth.month)} / 1) +
                                   days{birth.day - 1};
                const year_month_day ymd(d);
                const store::CalendarDate date{static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                                               static_cast<int>(unsigned(ymd.day()))};
                const ProfectionLine p =
                    profectionFrom(*in.natal, date.utcMillis() + static_cast<std::int64_t>(kDay / 2));
                add(date, JourneyKind::Return, "Solar Return",
                    "house " + std::to_string(p.house) + " " + signGlyph(p.sign) + " \u00B7 Lord of the Year " +
                        planetGlyph(p.lord));
            }
        } catch (...) {
            // Any failure leaves out every return.
            std::erase_if(j.events, [](const JourneyEvent& e) { return e.kind == JourneyKind::Return; });
        }
    }

    std::stable_sort(j.events.begin(), j.events.end(), [](const JourneyEvent& a, const JourneyEvent& b) {
        if (a.ms != b.ms) return a.ms < b.ms;
        return static_cast<int>(a.kind) < static_cast<int>(b.kind);
    });

    double lo = in.nowMs - 30 * kDay, hi = in.nowMs + 30 * kDay;
    for (const auto& e : j.events) {
        lo = std::min(lo, e.ms);
        hi = std::max(hi, e.ms);
        ++j.counts[static_cast<std::size_t>(e.kind)];
    }
    if (!(hi > lo)) hi = lo + kDay;
    j.startMs = lo;
    j.endMs = hi;
    return j;
}

double journeyX(const Journey& j, double t) {
    if (!(j.endMs > j.startMs)) return 16;
    return 16 + std::clamp((t - j.startMs) / (j.endMs - j.startMs), 0.0, 1.0) * 828;
}

std::string renderJourneySvg(const Journey& j, const JourneySvgTexts& texts) {
    std::string s;
    s.reserve(16 * 1024);
    s += R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 860 150" width="860" height="150" role="img")";
    s += R"( aria-labelledby="journey-title journey-desc" class="journey-svg">)";
    s += "<title id=\"journey-title\">" + wheel::escapeText(texts.title) + "</title>";
    s += "<desc id=\"journey-desc\">" + wheel::escapeText(texts.description) + "</desc>";
    {
        using namespace std::chrono;
        const int firstYear = utcDateOf(j.startMs).year + 1;
        for (int y = firstYear;; ++y) {
            const double t = static_cast<double>(store::CalendarDate{y, 1, 1}.utcMillis());
            if (t > j.endMs) break;
            const double x = journeyX(j, t);
            s += fmt::format(R"(<line x1="{0}" y1="20" x2="{0}" y2="130" stroke="#EFECE3"/>)", num(x));
            s += fmt::format(R"(<text x="{}" y="144" text-anchor="middle" font-size="9" fill="#8E9691">{}</text>)",
                             num(x), y);
        }
    }
    s += R"(<line x1="16" y1="75" x2="844" y2="75" stroke="#D8D3C7" stroke-width="1.5"/>)";
    const double nx = journeyX(j, j.nowMs);
    s += fmt::format(R"(<line x1="{0}" y1="16" x2="{0}" y2="134" stroke="#B5654D" stroke-dasharray="3 3"/>)", num(nx));
    s += fmt::format(R"(<text x="{}" y="12" text-anchor="middle" font-size="9" fill="#B5654D">{}</text>)", num(nx),
                     wheel::escapeText(texts.now));
    for (const auto& e : j.events) {
        const double x = journeyX(j, e.ms);
        const double tip = e.kind == JourneyKind::Session ? 101 : 49;
        const auto colour = journeyColour(e.kind);
        const std::string date = i18n::formatDateOfUtcMillis(static_cast<std::int64_t>(e.ms), i18n::DateFormat::Short,
                                                             texts.lang);
        const std::string tooltip =
            texts.kindLabels[static_cast<std::size_t>(e.kind)] + " \u00B7 " + e.title + " \u00B7 " + date;
        s += fmt::format(R"(<line x1="{0}" y1="75" x2="{0}" y2="{1}" stroke="{2}" opacity="0.5"/>)", num(x), num(tip),
                         colour);
        s += fmt::format(R"(<circle cx="{}" cy="{}" r="4" fill="{}" stroke="#FFFFFF"><title>{}</title></circle>)",
                         num(x), num(tip), colour, wheel::escapeText(tooltip));
    }
    s += "</svg>";
    return s;
}

}  // namespace sl::outreach
