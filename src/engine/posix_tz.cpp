#include "engine/posix_tz.hpp"

#include <date/date.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace sl::engine {
namespace {

constexpr long long kDaySeconds = 86400;

class Reader {
public:
    explicit Reader(std::string_view s) : s_(s) {}
    bool done() const { return i_ == s_.size(); }
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }

    // A zone abbreviation: three or more letters, or anything but '>' in <...>
    // (the brackets are not part of it). Its text goes to `out`.
    bool name(std::string* out = nullptr) {
        size_t n = 0;
        if (take('<')) {
            const size_t from = i_;
            while (i_ < s_.size() && s_[i_] != '>') ++i_, ++n;
            if (out) out->assign(s_.substr(from, n));
            return take('>') && n >= 3;
        }
        const size_t from = i_;
        while (i_ < s_.size() && std::isalpha(static_cast<unsigned char>(s_[i_]))) ++i_, ++n;
        if (out) out->assign(s_.substr(from, n));
        return n >= 3;
    }

    std::optional<int> number(int maxDigits) {
        int v = 0, n = 0;
        while (n < maxDigits && i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])))
            v = v * 10 + (s_[i_++] - '0'), ++n;
        if (n == 0) return std::nullopt;
        return v;
    }

    // [+|-]hh[:mm[:ss]], hours 0..167, seconds.
    std::optional<long long> signedTime() {
        long long sign = 1;
        if (take('-'))
            sign = -1;
        else
            take('+');
        const auto h = number(3);
        if (!h || *h > 167) return std::nullopt;
        long long t = *h * 3600LL;
        if (take(':')) {
            const auto m = number(2);
            if (!m || *m > 59) return std::nullopt;
            t += *m * 60LL;
            if (take(':')) {
                const auto sec = number(2);
                if (!sec || *sec > 59) return std::nullopt;
                t += *sec;
            }
        }
        return sign * t;
    }

    std::optional<PosixTzDate> date() {
        PosixTzDate d;
        if (take('J')) {
            const auto n = number(3);
            if (!n || *n < 1 || *n > 365) return std::nullopt;
            d.kind = PosixTzDate::Kind::Julian1;
            d.day = *n;
        } else if (take('M')) {
            const auto m = number(2);
            if (!m || *m < 1 || *m > 12 || !take('.')) return std::nullopt;
            const auto w = number(1);
            if (!w || *w < 1 || *w > 5 || !take('.')) return std::nullopt;
            const auto wd = number(1);
            if (!wd || *wd > 6) return std::nullopt;
            d.kind = PosixTzDate::Kind::MonthWeekDay;
            d.month = *m;
            d.week = *w;
            d.weekday = *wd;
        } else {
            const auto n = number(3);
            if (!n || *n > 365) return std::nullopt;
            d.kind = PosixTzDate::Kind::Julian0;
            d.day = *n;
        }
        if (take('/')) {
            const auto t = signedTime();
            if (!t) return std::nullopt;
            d.seconds = *t;
        }
        return d;
    }

private:
    std::string_view s_;
    size_t i_ = 0;
};

long long daysFromCivil(int y, unsigned m, unsigned d) {
    return date::sys_days{date::year{y} / date::month{m} / date::day{d}}.time_since_epoch().count();
}

bool isLeap(int y) { return date::year{y}.is_leap(); }

// Days since 1970-01-01 of the rule's date in the year.
long long ruleDay(const PosixTzDate& r, int y) {
    switch (r.kind) {
        case PosixTzDate::Kind::Julian1:
            return daysFromCivil(y, 1, 1) + r.day - 1 + (isLeap(y) && r.day >= 60 ? 1 : 0);
        case PosixTzDate::Kind::Julian0:
            return daysFromCivil(y, 1, 1) + r.day;
        case PosixTzDate::Kind::MonthWeekDay: {
            const long long first = daysFromCivil(y, r.month, 1);
            const long long next = r.month == 12 ? daysFromCivil(y + 1, 1, 1) : daysFromCivil(y, r.month + 1, 1);
            const long long firstWeekday = ((first + 4) % 7 + 7) % 7;  // 1970-01-01 was a Thursday
            long long d = first + (r.weekday - firstWeekday + 7) % 7 + 7LL * (r.week - 1);
            while (d >= next) d -= 7;  // week 5: the last one in the month
            return d;
        }
    }
    return 0;
}

// The directory date/tz reads the zones from (its own discovery finds this
// one on Debian).
constexpr const char* kZoneInfoDir = "/usr/share/zoneinfo";

}  // namespace

std::optional<PosixTz> readZoneFileRule(std::string_view zone) {
    if (zone.empty() || zone.front() == '/' || zone.find("..") != std::string_view::npos) return std::nullopt;
    std::ifstream in(std::string(kZoneInfoDir) + "/" + std::string(zone), std::ios::binary);
    if (!in) return std::nullopt;
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // "TZif", a version character, ...; from version 2 on the file ends with
    // "\n" rule "\n".
    if (data.size() < 6 || data.compare(0, 4, "TZif") != 0 || data[4] < '2' || data.back() != '\n')
        return std::nullopt;
    const size_t open = data.rfind('\n', data.size() - 2);
    if (open == std::string::npos) return std::nullopt;
    return parsePosixTz(std::string_view(data).substr(open + 1, data.size() - open - 2));
}

std::optional<PosixTz> parsePosixTz(std::string_view text) {
    Reader in(text);
    PosixTz tz;
    if (!in.name(&tz.standardName)) return std::nullopt;
    const auto standard = in.signedTime();
    if (!standard) return std::nullopt;
    tz.standardOffset = -*standard;  // POSIX counts hours west of Greenwich
    if (in.done()) return tz;
    if (!in.name(&tz.dstName)) return std::nullopt;
    tz.hasDst = true;
    tz.dstOffset = tz.standardOffset + 3600;
    if (in.peek() != ',') {
        const auto dst = in.signedTime();
        if (!dst) return std::nullopt;
        tz.dstOffset = -*dst;
    }
    // Without rules the change dates are implementation-defined: refuse.
    if (!in.take(',')) return std::nullopt;
    const auto start = in.date();
    if (!start || !in.take(',')) return std::nullopt;
    const auto end = in.date();
    if (!end || !in.done()) return std::nullopt;
    tz.dstStart = *start;
    tz.dstEnd = *end;
    return tz;
}

long long posixTzOffset(const PosixTz& tz, long long utcSeconds) { return posixTzState(tz, utcSeconds).offset; }

PosixTzState posixTzState(const PosixTz& tz, long long utcSeconds) {
    auto state = [&tz](long long offset, bool dst) {
        return PosixTzState{offset, dst, dst ? tz.dstName : tz.standardName};
    };
    if (!tz.hasDst) return state(tz.standardOffset, false);
    // The calendar here ends at the year 32767; no daylight time so far out.
    if (utcSeconds > 900000000000LL || utcSeconds < -900000000000LL) return state(tz.standardOffset, false);
    const long long day = utcSeconds >= 0 ? utcSeconds / kDaySeconds : -((kDaySeconds - 1 - utcSeconds) / kDaySeconds);
    const int y = static_cast<int>(date::year_month_day{date::sys_days{date::days{day}}}.year());
    // The changes of the year before, the year and the year after, in UTC; the
    // latest one at or before the instant decides. This covers both
    // hemispheres, rules that cross the year's end and "negative" daylight
    // time (Europe/Dublin: winter is the alternative time).
    // Offset, abbreviation and summer flag all follow the same change, so
    // they can never disagree.
    struct Change {
        long long at;
        bool dst;
    };
    std::array<Change, 6> changes{};
    for (int k = 0; k < 3; ++k) {
        const int year = y - 1 + k;
        changes[2 * k] = {ruleDay(tz.dstStart, year) * kDaySeconds + tz.dstStart.seconds - tz.standardOffset, true};
        changes[2 * k + 1] = {ruleDay(tz.dstEnd, year) * kDaySeconds + tz.dstEnd.seconds - tz.dstOffset, false};
    }
    std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.at < b.at; });
    bool dst = !changes.front().dst;
    for (const Change& c : changes)
        if (c.at <= utcSeconds) dst = c.dst;
    return state(dst ? tz.dstOffset : tz.standardOffset, dst);
}

const std::optional<PosixTz>& cachedZoneFileRule(std::string_view zone) {
    static std::mutex lock;
    static std::map<std::string, std::optional<PosixTz>, std::less<>> rules;
    std::lock_guard guard(lock);
    auto it = rules.find(zone);
    if (it == rules.end()) it = rules.emplace(std::string(zone), readZoneFileRule(zone)).first;
    return it->second;
}

}  // namespace sl::engine
