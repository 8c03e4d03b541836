#include "workspace/clock.hpp"

#include <chrono>
#include <ctime>

namespace sl::workspace {

std::int64_t Clock::nowUtcMs() const {
    if (m_fixed) return *m_fixed;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

store::CalendarDate Clock::utcToday() const {
    const std::int64_t ms = nowUtcMs();
    const std::int64_t days = ms >= 0 ? ms / 86'400'000 : (ms - 86'399'999) / 86'400'000;
    return store::CalendarDate::fromDaysSinceEpoch(days);
}

store::CalendarDate Clock::localToday() const {
    const std::int64_t ms = nowUtcMs();
    const std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace sl::workspace
