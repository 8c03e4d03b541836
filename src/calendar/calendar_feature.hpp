#pragma once
// The session calendar in the side panel, its day window with the booking
// form, and the dashboard's "Upcoming Appointments" panel.
//
// Routes (POST /act/…):
//   calendar/month dir · calendar/day date · calendar/search · calendar/choose id
//   calendar/change · calendar/field · calendar/book · calendar/go-client id
//   appointments/confirm id · appointments/no-show id · appointments/remind id
#include "calendar/appointments.hpp"
#include "store/value.hpp"
#include "ui/html.hpp"
#include "ui/texts.hpp"
#include "workspace/shell.hpp"

#include <functional>
#include <optional>
#include <string>

namespace sl::store {
class Database;
}

namespace sl::calendar {

inline constexpr std::string_view kDayDialog = "calendar-day";

struct CalendarWiring {
    std::function<store::Database*()> database;
    // The client's profection now as the brief's prompt line ("" when it
    // cannot be computed); drawn by the chart viewer, which owns the engine.
    std::function<std::string(const store::Row& client, std::int64_t nowMs)> profectionLine;
};

// Memory only: the month shown, the selected day and the booking form.
struct CalendarState {
    store::CalendarDate shownMonth;  // its first day
    std::optional<store::CalendarDate> selectedDay;
    BookingForm booking;
};

void registerCalendar(workspace::Shell& shell, CalendarWiring wiring);

// The pre-session brief of an upcoming appointment (AI): its route
// (appointments/brief id) and its window; registerCalendar calls it.
inline constexpr std::string_view kBriefDialog = "pre-session-brief";
struct BriefState {
    std::string title;  // "{client name} · Pre-session Brief"
    std::string text;   // empty = closed
};
void registerBrief(workspace::Shell& shell, CalendarWiring wiring);

void renderCalendar(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderDayWindow(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);
void renderUpcomingPanel(ui::Html& h, const workspace::WorkspaceState& s, const ui::Texts& t);

}  // namespace sl::calendar
