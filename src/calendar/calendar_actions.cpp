// Routes of the calendar, the day window and the appointments panel.
#include "billing/billing_feature.hpp"
#include "billing/records.hpp"
#include "calendar/appointments_store.hpp"
#include "calendar/calendar_feature.hpp"
#include "calendar/icalendar.hpp"
#include "calendar/month_grid.hpp"
#include "i18n/date_format.hpp"
#include "store/database.hpp"
#include "store/diag_log.hpp"
#include "workspace/field_checks.hpp"
#include "workspace/workspace_data.hpp"

#include <algorithm>
#include <chrono>
#include <tuple>

namespace sl::calendar {

using workspace::ActionContext;
using workspace::BadRequest;
using workspace::Region;
using workspace::Slot;
using workspace::WorkspaceState;

namespace {


void applyBookingFields(BookingForm& f, const workspace::Form& form) {
    if (form.has("time")) f.time = form.get("time");
    if (form.has("topic")) f.topic = form.get("topic");
    if (form.has("fee")) f.fee = form.get("fee");
    if (form.has("currency")) f.currency = form.get("currency");
}

const store::Row* findSession(const WorkspaceState& s, std::string_view id) {
    for (const auto& r : s.slice<workspace::WorkspaceData>().sessions)
        if (r.text("id") == id) return &r;
    return nullptr;
}

void setStatus(ActionContext& cx, std::string_view status) {
    std::string id = cx.form.get("id");
    if (id.empty()) throw BadRequest("no id");
    cx.edit([&](WorkspaceState& s) {
        auto* db = cx.database();
        if (!db) return;
        // An appointment is one of its client's sessions: only that client's
        // rows change (an id not in the lists gets the full reload).
        const store::Row* row = findSession(s, id);
        auto scope = workspace::ReloadScope::sessionsOfClient(row ? row->text("client_id") : std::string());
        if (auto r = setAppointmentStatus(*db, id, status); !r) {
            store::logError("Failed to update appointment status:", r.error().message);
            return;
        }
        cx.changeCycle(s, {}, scope);
    });
}

}  // namespace

void registerCalendar(workspace::Shell& shell, CalendarWiring wiring) {
    registerBrief(shell, wiring);
    // The database is the shell's (main sets it once).
    if (wiring.database && !shell.workspace.database()) shell.workspace.setDatabase(std::move(wiring.database));

    shell.workspace.edit([](WorkspaceState& s) {
        auto today = s.clock.localToday();
        s.slice<CalendarState>().shownMonth = {today.year, today.month, 1};
    });

    shell.screen.addSlot(Slot::SidebarBottom, 700, renderCalendar);
    // After the dashboard's figure cards and buttons (10), before the
    // birthdays (60): appointments come first.
    shell.screen.addSlot(Slot::DashboardPanels, 50, renderUpcomingPanel);
    shell.screen.addDialog({std::string(kDayDialog),
                            [](const WorkspaceState& s) { return s.slice<CalendarState>().selectedDay.has_value(); },
                            renderDayWindow,
                            [](WorkspaceState& s) { s.slice<CalendarState>().selectedDay.reset(); }});

    auto& actions = shell.actions;

    actions.add("calendar", "month", [](ActionContext& cx) {
        const std::string dir = cx.form.get("dir");
        if (dir != "prev" && dir != "next") throw BadRequest("unknown direction");
        cx.edit([&](WorkspaceState& s) {
            auto& st = s.slice<CalendarState>();
            st.shownMonth = dir == "prev" ? previousMonth(st.shownMonth) : nextMonth(st.shownMonth);
        });
        cx.rerender(Region::Sidebar);
    });

    actions.add("calendar", "day", [](ActionContext& cx) {
        auto day = store::CalendarDate::parse(cx.form.get("date"));
        if (!day) throw BadRequest("date is not YYYY-MM-DD");
        cx.edit([&](WorkspaceState& s) { s.slice<CalendarState>().selectedDay = *day; });
        cx.rerender(Region::Dialogs);
    });

    actions.add("calendar", "search", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            auto& f = s.slice<CalendarState>().booking;
            f.search = cx.form.get("search");
            applyBookingFields(f, cx.form);
        });
        cx.rerender(Region::Dialogs);
    });

    actions.add("calendar", "choose", [](ActionContext& cx) {
        const std::string id = cx.form.get("id");
        cx.edit([&](WorkspaceState& s) {
            const store::Row* c = workspace::findClient(s, id);
            if (!c) throw BadRequest("unknown client");
            auto& f = s.slice<CalendarState>().booking;
            applyBookingFields(f, cx.form);
            f.clientId = id;
            f.clientName = c->text("name");
            f.search.clear();
        });
        cx.rerender(Region::Dialogs);
    });

    actions.add("calendar", "change", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            auto& f = s.slice<CalendarState>().booking;
            applyBookingFields(f, cx.form);
            f.clientId.clear();
            f.clientName.clear();
            f.search.clear();
        });
        cx.rerender(Region::Dialogs);
    });

    actions.add("calendar", "field", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) { applyBookingFields(s.slice<CalendarState>().booking, cx.form); });
        cx.noRerender();
    });

    actions.add("calendar", "book", [](ActionContext& cx) {
        cx.edit([&](WorkspaceState& s) {
            auto& st = s.slice<CalendarState>();
            applyBookingFields(st.booking, cx.form);
            if (!st.selectedDay) return;
            // Empty fields take their defaults; anything typed must be a
            // real time, a whole fee the column holds, a listed currency.
            if (!st.booking.time.empty()) workspace::requireClockTime(s.texts, "time", st.booking.time);
            if (!st.booking.fee.empty())
                workspace::requireWholeNumber(s.texts, "fee", st.booking.fee, 0, workspace::kMaxStoredInteger);
            if (!st.booking.currency.empty()) workspace::requireListedCurrency(s.texts, "currency", st.booking.currency);
            auto booking = bookingValues(st.booking, *st.selectedDay, s.texts.turkish());
            if (!booking) return;
            auto* db = cx.database();
            if (!db) return;
            if (auto r = bookSession(*db, *booking); !r) {
                // The form keeps its values.
                store::logError("Error scheduling calendar session:", r.error().message);
                return;
            }
            resetBookingForm(st.booking);
            // The window stays open; the new session is its client's own row.
            cx.changeCycle(s, {}, workspace::ReloadScope::sessionsOfClient(booking->clientId));
            cx.events().announce(std::string(s.texts.get("announceAppointmentSaved")));
        });
    });

    actions.add("calendar", "go-client", [](ActionContext& cx) {
        const std::string id = cx.form.get("id");
        cx.edit([&](WorkspaceState& s) {
            const store::Row* c = workspace::findClient(s, id);
            if (!c) throw BadRequest("unknown client");
            auto* db = cx.database();
            if (!db) return;
            workspace::openClientCard(*db, s, store::Row(*c));
            s.slice<CalendarState>().selectedDay.reset();
            s.enlargedDialogs.erase(std::string(kDayDialog));
        });
        cx.events().scrollTop();
    });

    // The booked appointments as an iCalendar file: all from today on, or
    // the one whose id is given ("Add to calendar").
    actions.add("appointments", "ics", [](ActionContext& cx) {
        const std::string one = cx.form.get("id");
        const bool fullNames = cx.form.get("full-names") == "1";
        std::vector<CalendarEvent> events;
        std::string fileName = "starledger-appointments.ics";
        std::string none;
        std::int64_t now = 0;
        cx.edit([&](WorkspaceState& s) {
            now = s.clock.nowUtcMs();
            const store::CalendarDate today = s.clock.localToday();
            for (const store::Row& row : s.slice<workspace::WorkspaceData>().sessions) {
                if (!one.empty() && row.text("id") != one) continue;
                const billing::Session appt = billing::sessionFromRow(row);
                if (appt.appt_status != "scheduled" && appt.appt_status != "confirmed") continue;
                if (one.empty() && appt.session_date < today) continue;
                const store::Row* client = workspace::findClient(s, appt.client_id);
                CalendarEvent e;
                e.sessionId = appt.id;
                e.date = appt.session_date.iso();
                e.time = appt.session_time.empty() ? "12:00" : appt.session_time;
                e.topic = appt.topic;
                e.clientName = client ? client->text("name") : appt.client_name;
                e.status = appt.appt_status;
                events.push_back(std::move(e));
            }
            if (!one.empty() && events.empty()) throw BadRequest("unknown appointment");
            if (events.empty()) none = std::string(s.texts.get("icsNone"));
        });
        cx.noRerender();
        if (!none.empty()) return cx.alert(none);
        std::sort(events.begin(), events.end(),
                  [](const CalendarEvent& a, const CalendarEvent& b) { return std::tie(a.date, a.time) < std::tie(b.date, b.time); });
        if (!one.empty()) fileName = "starledger-appointment-" + events.front().date + ".ics";
        const std::string text = icalendarFile(events, {astrologerZone(), fullNames, now});
        // Outside the lock: the desktop save dialog waits for the person.
        if (auto saved = cx.services().saveText(text, fileName); !saved)
            store::logError("Calendar export failed:", saved.error());
    });
    actions.add("appointments", "confirm", [](ActionContext& cx) { setStatus(cx, "confirmed"); });
    actions.add("appointments", "no-show", [](ActionContext& cx) { setStatus(cx, "no_show"); });

    actions.add("appointments", "remind", [](ActionContext& cx) {
        const std::string id = cx.form.get("id");
        std::optional<std::string> link;
        std::string noPhone;
        cx.edit([&](WorkspaceState& s) {
            const store::Row* row = findSession(s, id);
            if (!row) throw BadRequest("unknown appointment");
            const billing::Session appt = billing::sessionFromRow(*row);
            const store::Row* client = workspace::findClient(s, appt.client_id);
            auto digits = client ? whatsappDigits(client->text("phone")) : std::nullopt;
            if (!digits) {
                noPhone = std::string(s.texts.get("apptNoPhone"));
                return;
            }
            using namespace std::chrono;
            const auto& d = appt.session_date;
            std::string date = i18n::formatDate(
                year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)}, day{static_cast<unsigned>(d.day)}},
                i18n::DateFormat::WeekdayDayMonth, s.texts.code());
            std::string sign = reminderSignature(s.settings.astrologerName, s.texts.turkish());
            std::string name = client->text("name");
            link = whatsappLink(*digits, reminderMessage(s.texts, name, date, appt.session_time, sign));
        });
        cx.noRerender();
        if (!link) {
            cx.alert(noPhone);
            return;
        }
        // Outside the lock: the desktop opener may take a moment.
        if (auto r = cx.services().openExternal(*link); !r) {
            store::logError("open_external failed, falling back to window.open:", r.error());
            cx.events().openWindow(*link);
        }
    });
}

}  // namespace sl::calendar
