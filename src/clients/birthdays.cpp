#include "clients/birthdays.hpp"

#include "clients/client_records.hpp"
#include "store/diag_log.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace sl::workspace {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// 00:00 UTC of year/month/day, rolling an impossible day over the way
// Date.UTC does (29 February of a common year is 1 March).
store::CalendarDate rolled(int year, int month, int day) {
    using namespace std::chrono;
    const year_month_day first{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)}, std::chrono::day{1}};
    const sys_days d = sys_days{first} + days{day - 1};
    const year_month_day ymd{d};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

}  // namespace

std::vector<UpcomingBirthday> upcomingBirthdays(const std::vector<Client>& clients, std::int64_t nowMs,
                                                const ProfectionAt& profectionAt) {
    const std::int64_t todayDays = floorDiv(nowMs, kDayMs);
    const store::CalendarDate today = store::CalendarDate::fromDaysSinceEpoch(todayDays);

    std::vector<UpcomingBirthday> out;
    for (const auto& c : clients) {
        if (c.passive()) continue;
        const std::optional<store::CalendarDate>& birth = c.birthDate;  // nullopt: none or unreadable
        if (!birth) continue;

        store::CalendarDate next = rolled(today.year, birth->month, birth->day);
        if (next.daysSinceEpoch() < todayDays) next = rolled(today.year + 1, birth->month, birth->day);
        const auto days = next.daysSinceEpoch() - todayDays;
        if (days < 0 || days > kBirthdayWindowDays) continue;

        UpcomingBirthday b;
        b.clientId = c.id;
        b.name = c.name;
        b.nextBirthdayMs = next.utcMillis();
        b.nextBirthdayIso = next.iso();
        b.daysUntil = static_cast<int>(days);
        b.turningAge = next.year - birth->year;
        b.profectionHouse = ((b.turningAge % 12) + 12) % 12 + 1;
        if (profectionAt && c.hasCoordinates()) b.profection = profectionAt(c, b.nextBirthdayMs);
        out.push_back(std::move(b));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const UpcomingBirthday& a, const UpcomingBirthday& b) { return a.daysUntil < b.daysUntil; });
    return out;
}

BirthdayPill birthdayPill(int daysUntil) {
    if (daysUntil == 0) return {BirthdayPillKind::Today, "#C0573E"};
    if (daysUntil <= 7) return {BirthdayPillKind::Soon, "#C99A75"};
    return {BirthdayPillKind::Later, "#8FA398"};
}

}  // namespace sl::workspace
