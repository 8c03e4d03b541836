#pragma once
// The one clock every screen asks for "now" and "today". It reads the
// computer's clock unless a test fixed it, so any screen can be drawn for a
// chosen date (birthdays, upcoming appointments, the viewer's transit chart).
//
// Two kinds of "today" exist on purpose: the UTC calendar day (stored dates,
// birthdays and the appointment window are UTC days, so a computer west of
// UTC shows the same days) and the computer's own calendar day (the date a
// new session form starts with, the viewer's current year and month).
#include "store/value.hpp"

#include <cstdint>
#include <optional>

namespace sl::workspace {

class Clock {
public:
    // UTC milliseconds since 1970-01-01T00:00:00Z.
    std::int64_t nowUtcMs() const;
    // The UTC calendar day of nowUtcMs().
    store::CalendarDate utcToday() const;
    // The computer's calendar day of nowUtcMs() (its time zone, TZ).
    store::CalendarDate localToday() const;

    // Tests: every later reading answers this instant; unfix() goes back to
    // the computer's clock.
    void fix(std::int64_t utcMs) { m_fixed = utcMs; }
    void unfix() { m_fixed.reset(); }

private:
    std::optional<std::int64_t> m_fixed;
};

}  // namespace sl::workspace
