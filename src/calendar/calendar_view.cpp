// The month calendar, the day window and the upcoming-appointments panel.
#include "billing/billing_feature.hpp"
#include "billing/billing_icons.hpp"
#include "billing/records.hpp"
#include "billing/view_helpers.hpp"
#include "calendar/calendar_feature.hpp"
#include "calendar/month_grid.hpp"
#include "i18n/date_format.hpp"
#include "i18n/fixed_lists.hpp"
#include "ui/currency.hpp"
#include "ui/dialog.hpp"
#include "ui/icons.hpp"
#include "ui/inline_texts.hpp"
#include "workspace/workspace_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace sl::calendar {

using billing::extraIcon;
using billing::ExtraIcon;
using billing::hxVals;
using ui::flag;
using ui::Html;
using ui::Icon;

namespace {

std::string formatStored(store::CalendarDate d, i18n::DateFormat f, const ui::Texts& t) {
    using namespace std::chrono;
    return i18n::formatDate(year_month_day{year{d.year}, month{static_cast<unsigned>(d.month)},
                                           day{static_cast<unsigned>(d.day)}},
                            f, t.code());
}

// The loaded sessions whose date lies in [from, to], as records. Every view
// here needs a few days or one month out of a list that can hold hundreds of
// thousands of rows: the list is newest first, so the days are found by a
// binary search and only their rows are looked at.
std::vector<billing::Session> sessionsBetween(const workspace::WorkspaceState& s, store::CalendarDate from,
                                              store::CalendarDate to) {
    const store::Rows& rows = s.slice<workspace::WorkspaceData>().sessions;
    store::ColumnPlaces<1> at{{"session_date"}};
    auto dateOf = [&](const store::Row& r) -> std::optional<store::CalendarDate> {
        const store::Value* v = at.field(r, 0);
        if (!v || !v->isDate()) return std::nullopt;
        return v->asDate();
    };
    // Rows after `to` come first (a row without a date sorts before every date).
    const auto first = std::partition_point(rows.begin(), rows.end(), [&](const store::Row& r) {
        const auto d = dateOf(r);
        return !d || to < *d;
    });
    std::vector<billing::Session> out;
    for (auto it = first; it != rows.end(); ++it) {
        const auto d = dateOf(*it);
        if (!d) continue;
        if (*d < from) break;
        out.push_back(billing::sessionFromRow(*it));
    }
    return out;
}

// The open bookings dated before `today`: only rows still scheduled or
// confirmed are copied (the status is looked at first).
std::vector<billing::Session> openBookingsBefore(const workspace::WorkspaceState& s, store::CalendarDate today) {
    std::vector<billing::Session> out;
    for (const auto& r : s.slice<workspace::WorkspaceData>().sessions) {
        const std::string status = r.text("appt_status");
        if (status != "scheduled" && status != "confirmed") continue;
        const auto d = r.optDate("session_date");
        if (d && *d < today) out.push_back(billing::sessionFromRow(r));
    }
    return out;
}

// "Mark as held" / "Held": the booking becomes the logged session; the
// dialog the button sits in closes so that the client's card shows.
void heldButton(Html& h, const billing::Session& s, std::string_view label, std::string_view closeDialog) {
    h.open("button", {{"type", "button"}, {"class", "btn btn-small btn-primary held-btn"},
                      {"hx-post", "/act/journal/held"},
                      {"hx-vals", closeDialog.empty() ? hxVals("id", s.id) : hxVals("id", s.id, "close", closeDialog)},
                      {"hx-disabled-elt", "this"}});
    ui::icon(h, Icon::Check);
    h.text(label);
    h.close("button");
}

void renderDaySession(Html& h, const billing::Session& s, const workspace::WorkspaceState& ws, const ui::Texts& t) {
    std::string name = s.client_name;
    if (name.empty())
        if (const store::Row* c = workspace::findClient(ws, s.client_id)) name = c->text("name");
    h.open("li", {{"class", "day-session notebook-card"}});
    h.leaf("div", {{"class", "day-session-client"}}, name);
    h.open("div", {{"class", "day-session-meta"}});
    h.leaf("span", {}, fmt::format("{} {}", t.get("sessionDate"), formatStored(s.session_date, i18n::DateFormat::Numeric, t)));
    if (!s.session_time.empty()) {
        h.open("span", {{"class", "time-chip"}});
        extraIcon(h, ExtraIcon::Clock);
        h.text(s.session_time);
        h.close("span");
    }
    h.leaf("span", {{"class", "badge badge-fee"}}, fmt::format("{}{}", billing::shownCurrency(s.currency), s.fee));
    h.close("div");
    if (!s.topic.empty()) h.leaf("div", {{"class", "day-session-topic"}}, fmt::format("{} {}", t.get("topicLabel"), s.topic));
    if (!s.notes.empty()) h.leaf("p", {{"class", "day-session-notes"}}, "\u201C" + s.notes + "\u201D");
    const auto booking = billing::bookingState(s, ws.clock.localToday());
    if (booking == billing::BookingState::Overdue) {
        h.open("div", {{"class", "held-question"}});
        h.leaf("span", {{"class", "held-question-text"}}, t.get("apptDidTakePlace"));
        heldButton(h, s, t.get("apptHeld"), kDayDialog);
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-small btn-outline noshow-btn"},
                          {"hx-post", "/act/appointments/no-show"}, {"hx-vals", hxVals("id", s.id)}},
               t.get("apptNoShow"));
        h.close("div");
    } else if (booking == billing::BookingState::NoShow) {
        h.leaf("span", {{"class", "badge badge-noshow"}}, t.get("apptNoShow"));
    }
    h.open("div", {{"class", "day-session-tools"}});
    if (booking == billing::BookingState::Due) heldButton(h, s, t.get("markHeld"), kDayDialog);
    h.open("button", {{"type", "button"}, {"class", "btn btn-small btn-ghost"}, {"hx-post", "/act/journal/delete"},
                      {"hx-vals", hxVals("id", s.id)}, {"hx-confirm", t.get("confirmDeleteSession")}});
    ui::icon(h, Icon::Trash);
    h.text(t.get("deleteSession"));
    h.close("button");
    h.leaf("button", {{"type", "button"}, {"class", "btn btn-small btn-outline"}, {"hx-post", "/act/calendar/go-client"},
                      {"hx-vals", hxVals("id", s.client_id)}},
           t.get("goToClientProfile"));
    h.close("div");
    h.close("li");
}

void renderBookingForm(Html& h, const workspace::WorkspaceState& s, const ui::Texts& t) {
    const BookingForm& f = s.slice<CalendarState>().booking;
    constexpr std::string_view kField = "/act/calendar/field";
    h.open("form", {{"id", "booking-form"}, {"class", "booking-form"}, {"autocomplete", "off"},
                    {"hx-post", "/act/calendar/book"}, {"hx-trigger", "submit"}});
    h.leaf("h3", {{"class", "serif-heading booking-title"}}, t.get("scheduleSession"));
    h.leaf("label", {{"class", "field-label"}, {"for", "booking-search"}}, t.get("selectClient"));
    if (!f.clientId.empty()) {
        h.open("div", {{"class", "booking-client"}});
        h.leaf("span", {{"class", "booking-client-name"}}, f.clientName);
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-link"}, {"hx-post", "/act/calendar/change"}},
               t.get("changeClient"));
        h.close("div");
    } else {
        h.empty("input", {{"type", "search"}, {"class", "field"}, {"id", "booking-search"}, {"name", "search"},
                          {"value", f.search}, {"placeholder", t.get("searchClient")},
                          {"hx-post", "/act/calendar/search"}, {"hx-trigger", "input changed delay:250ms"}});
        if (!f.search.empty()) {
            std::vector<ClientChoice> choices;
            for (const auto& c : s.slice<workspace::WorkspaceData>().clients)
                choices.push_back({c.text("id"), c.text("name")});
            auto found = suggestClients(choices, f.search);
            if (found.empty()) {
                h.leaf("p", {{"class", "booking-none"}}, t.get("noMatchedClients"));
            } else {
                h.open("ul", {{"class", "booking-suggestions"}});
                for (const auto& c : found)
                    h.open("li").leaf("button", {{"type", "button"}, {"class", "btn btn-ghost booking-suggestion"},
                                                 {"hx-post", "/act/calendar/choose"}, {"hx-vals", hxVals("id", c.id)}},
                                      c.name)
                        .close("li");
                h.close("ul");
            }
        }
    }
    h.open("div", {{"class", "field-row"}});
    h.open("div", {{"class", "col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", "booking-time"}}, t.get("sessionTime"));
    h.empty("input", {{"type", "time"}, {"class", "field"}, {"id", "booking-time"}, {"name", "time"},
                      {"value", f.time}, {"hx-post", kField}});
    h.close("div");
    h.open("div", {{"class", "col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", "booking-topic"}}, t.get("sessionTopic"));
    h.empty("input", {{"type", "text"}, {"class", "field"}, {"id", "booking-topic"}, {"name", "topic"},
                      {"value", f.topic}, {"placeholder", ui::inlineText(t, ui::InlineText::ScheduledSession)},
                      {"hx-post", kField}, {"hx-trigger", "input changed delay:400ms, change"}});
    h.close("div");
    h.close("div");
    h.open("div", {{"class", "field-row"}});
    h.open("div", {{"class", "col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", "booking-fee"}}, "Ücret / Fee");
    h.empty("input", {{"type", "number"}, {"class", "field"}, {"id", "booking-fee"}, {"name", "fee"},
                      {"value", f.fee}, {"min", "0"}, {"step", "1"}, {"hx-post", kField}});
    h.close("div");
    h.open("div", {{"class", "col"}});
    h.leaf("label", {{"class", "field-label"}, {"for", "booking-currency"}}, t.get("currencyUnit"));
    ui::renderCurrencySelect(h, "currency", f.currency,
                             {{"class", "field"}, {"id", "booking-currency"}, {"hx-post", kField}});
    h.close("div");
    h.close("div");
    h.leaf("button", {{"type", "submit"}, {"class", "btn btn-primary btn-block"}, {"id", "booking-save"},
                      flag("disabled", f.clientId.empty())},
           t.get("savePlan"));
    h.close("form");
}

}  // namespace

void renderCalendar(Html& h, const workspace::WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<CalendarState>();
    const store::CalendarDate shown = st.shownMonth;
    const auto sessions = sessionsBetween(s, {shown.year, shown.month, 1}, {shown.year, shown.month, 31});
    const MonthGrid g = buildMonthGrid(shown.year, shown.month, sessions, s.clock.localToday());
    h.open("section", {{"class", "session-calendar notebook-card"}, {"id", "session-calendar"}});
    h.leaf("h2", {{"class", "serif-heading calendar-title"}}, t.get("sessionCalendar"));
    h.open("div", {{"class", "calendar-nav"}});
    h.leaf("button", {{"type", "button"}, {"class", "btn btn-ghost btn-small"}, {"hx-post", "/act/calendar/month"},
                      {"hx-vals", hxVals("dir", "prev")}, {"aria-label", t.get("calendarPrevMonth")}, {"title", t.get("calendarPrevMonth")}},
           "←");
    h.leaf("span", {{"class", "calendar-month"}},
           fmt::format("{} {}", i18n::monthNames(t.code())[static_cast<std::size_t>(shown.month - 1)], shown.year));
    h.leaf("button", {{"type", "button"}, {"class", "btn btn-ghost btn-small"}, {"hx-post", "/act/calendar/month"},
                      {"hx-vals", hxVals("dir", "next")}, {"aria-label", t.get("calendarNextMonth")}, {"title", t.get("calendarNextMonth")}},
           "→");
    h.close("div");
    h.open("div", {{"class", "calendar-grid"}});
    for (auto name : i18n::weekdayNames(t.code())) h.leaf("div", {{"class", "calendar-weekday"}}, name);
    for (int i = 0; i < g.leadingBlanks; ++i) h.leaf("div", {{"class", "calendar-blank"}}, "");
    const std::string scheduleTip(ui::inlineText(t, ui::InlineText::ScheduleSession));
    for (const auto& d : g.days) {
        std::string cls = "calendar-day";
        if (d.sessionCount > 0) cls += d.todayOrLater ? " has-sessions upcoming" : " has-sessions past";
        std::string tip = d.sessionCount > 0 ? fmt::format("{} seans", d.sessionCount) : scheduleTip;
        h.open("button", {{"type", "button"}, {"class", cls}, {"title", tip}, {"data-date", d.date.iso()},
                          {"hx-post", "/act/calendar/day"}, {"hx-vals", hxVals("date", d.date.iso())}});
        h.text(std::to_string(d.day));
        if (d.sessionCount > 0) h.leaf("span", {{"class", "calendar-dot"}, {"aria-hidden", "true"}}, "");
        h.close("button");
    }
    h.close("div");
    h.close("section");
}

void renderDayWindow(Html& h, const workspace::WorkspaceState& s, const ui::Texts& t) {
    const auto& st = s.slice<CalendarState>();
    if (!st.selectedDay) return;
    const store::CalendarDate day = *st.selectedDay;
    ui::DialogModel m;
    m.id = std::string(kDayDialog);
    m.title = fmt::format("{} {} {} - {}", day.day, i18n::monthNames(t.code())[static_cast<std::size_t>(day.month - 1)],
                          day.year, t.get("dailySessions"));
    m.enlargeable = true;
    m.enlarged = s.enlargedDialogs.contains(m.id);
    m.widthClass = "dialog-day";
    ui::renderDialog(h, m, t, [&] {
        const auto sessions = sessionsBetween(s, day, day);
        const auto ofDay = sessionsOfDay(sessions, day);
        h.open("div", {{"class", m.enlarged ? "day-list enlarged" : "day-list"}});
        if (ofDay.empty()) {
            h.leaf("p", {{"class", "day-none"}},
                   ui::inlineText(t, ui::InlineText::NoSessionsThisDay));
        } else {
            h.open("ul", {{"class", "day-sessions"}});
            for (const auto* session : ofDay) renderDaySession(h, *session, s, t);
            h.close("ul");
        }
        h.close("div");
        h.empty("hr", {{"class", "rule"}});
        renderBookingForm(h, s, t);
    });
}

void renderUpcomingPanel(Html& h, const workspace::WorkspaceState& s, const ui::Texts& t) {
    // The panel's window is today (UTC) and the 30 days after; a day either
    // side is read as well and the exact window is upcomingAppointments'.
    const std::int64_t now = s.clock.nowUtcMs();
    const std::int64_t todayDays = now >= 0 ? now / 86'400'000 : (now - 86'399'999) / 86'400'000;
    const auto sessions = sessionsBetween(s, store::CalendarDate::fromDaysSinceEpoch(todayDays - 1),
                                          store::CalendarDate::fromDaysSinceEpoch(todayDays + 31));
    const store::CalendarDate localToday = s.clock.localToday();
    // A day before the local date is asked about below, never listed twice
    // (east of UTC the UTC date can still be the day before).
    auto list = upcomingAppointments(sessions, now);
    std::erase_if(list, [&](const UpcomingAppointment& a) {
        const auto d = store::CalendarDate::parse(a.dateStr);
        return d && *d < localToday;
    });
    const auto overdue = overdueAppointments(openBookingsBefore(s, localToday), localToday);
    if (list.empty() && overdue.empty()) return;
    h.open("section", {{"class", "appointments-panel notebook-card"}, {"id", "upcoming-appointments"}});
    h.open("h2", {{"class", "serif-heading panel-title"}});
    ui::icon(h, Icon::Calendar);
    h.text(t.get("apptTitle"));
    h.leaf("span", {{"class", "pill"}}, std::to_string(list.size()));
    h.close("h2");
    if (!overdue.empty()) {
        // Bookings whose day has passed, neither held nor missed.
        h.open("ul", {{"class", "appointment-list overdue-list"}});
        for (const auto& a : overdue) {
            const auto date = store::CalendarDate::parse(a.dateStr).value_or(store::CalendarDate{});
            h.open("li", {{"class", "appointment-row is-overdue"}, {"data-appointment", a.id}});
            h.leaf("span", {{"class", "appt-chip when-overdue"}}, formatStored(date, i18n::DateFormat::DayShortMonth, t));
            h.open("div", {{"class", "appt-main"}});
            h.leaf("button", {{"type", "button"}, {"class", "btn btn-link appt-client"}, {"hx-post", "/act/client/open"},
                              {"hx-vals", hxVals("id", a.clientId)}},
                   a.clientName);
            h.leaf("div", {{"class", "appt-when held-question-text"}}, t.get("apptDidTakePlace"));
            h.close("div");
            h.open("div", {{"class", "appt-tools"}});
            billing::Session row;
            row.id = a.id;
            heldButton(h, row, t.get("apptHeld"), {});
            h.leaf("button", {{"type", "button"}, {"class", "btn btn-small btn-outline noshow-btn"},
                              {"hx-post", "/act/appointments/no-show"}, {"hx-vals", hxVals("id", a.id)}},
                   t.get("apptNoShow"));
            h.close("div");
            h.close("li");
        }
        h.close("ul");
    }
    h.open("ul", {{"class", "appointment-list"}});
    for (const auto& a : list) {
        const auto date = store::CalendarDate::parse(a.dateStr).value_or(store::CalendarDate{});
        h.open("li", {{"class", "appointment-row"}, {"data-appointment", a.id}});
        std::string chip = a.when == "today"      ? std::string(t.get("apptToday"))
                           : a.when == "tomorrow" ? std::string(t.get("apptTomorrow"))
                                                  : formatStored(date, i18n::DateFormat::DayShortMonth, t);
        h.leaf("span", {{"class", "appt-chip when-" + a.when}}, chip);
        h.open("div", {{"class", "appt-main"}});
        h.leaf("button", {{"type", "button"}, {"class", "btn btn-link appt-client"}, {"hx-post", "/act/client/open"},
                          {"hx-vals", hxVals("id", a.clientId)}},
               a.clientName);
        h.open("div", {{"class", "appt-when"}});
        if (!a.time.empty()) {
            extraIcon(h, ExtraIcon::Clock);
            h.text(a.time);
            h.text(" · ");
        }
        h.text(formatStored(date, i18n::DateFormat::ShortWeekdayDayMonth, t));
        if (a.status == "confirmed") h.leaf("span", {{"class", "badge badge-confirmed"}}, t.get("apptConfirmed"));
        h.close("div");
        h.close("div");
        h.open("div", {{"class", "appt-tools"}});
        if (!(localToday < date)) {
            billing::Session row;
            row.id = a.id;
            heldButton(h, row, t.get("markHeld"), {});
        }
        // The pre-session brief (AI): disabled and spinning while it runs.
        h.open("button", {{"type", "button"}, {"class", "btn btn-icon appt-brief"}, {"title", t.get("briefBtn")},
                          {"aria-label", t.get("briefBtn")}, {"hx-post", "/act/appointments/brief"},
                          {"hx-vals", hxVals("id", a.id)}, {"hx-disabled-elt", "this"}});
        ui::icon(h, Icon::Sparkles);
        h.close("button");
        h.open("button", {{"type", "button"}, {"class", "btn btn-icon appt-ics"}, {"title", t.get("icsAddOne")},
                          {"aria-label", t.get("icsAddOne")}, {"hx-post", "/act/appointments/ics"},
                          {"hx-vals", hxVals("id", a.id)}, {"hx-include", "#ics-full-names"}});
        ui::icon(h, Icon::Download);
        h.close("button");
        h.open("button", {{"type", "button"}, {"class", "btn btn-icon appt-remind"}, {"title", t.get("apptRemind")},
                          {"aria-label", t.get("apptRemind")}, {"hx-post", "/act/appointments/remind"},
                          {"hx-vals", hxVals("id", a.id)}});
        extraIcon(h, ExtraIcon::Message);
        h.close("button");
        if (a.status != "confirmed") {
            h.open("button", {{"type", "button"}, {"class", "btn btn-icon appt-confirm"}, {"title", t.get("apptConfirm")},
                              {"aria-label", t.get("apptConfirm")}, {"hx-post", "/act/appointments/confirm"},
                              {"hx-vals", hxVals("id", a.id)}});
            ui::icon(h, Icon::Check);
            h.close("button");
        }
        h.open("button", {{"type", "button"}, {"class", "btn btn-icon appt-noshow"}, {"title", t.get("apptNoShow")},
                          {"aria-label", t.get("apptNoShow")}, {"hx-post", "/act/appointments/no-show"},
                          {"hx-vals", hxVals("id", a.id)}});
        extraIcon(h, ExtraIcon::X);
        h.close("button");
        h.close("div");
        h.close("li");
    }
    h.close("ul");
    {
        // Every booking from today on as one calendar file; the client's
        // first name only unless full names are ticked.
        auto row = h.scoped("div", {{"class", "ics-export"}});
        h.open("button", {{"type", "button"}, {"class", "btn btn-small btn-outline"}, {"id", "ics-export"},
                          {"hx-post", "/act/appointments/ics"}, {"hx-include", "#ics-full-names"}});
        ui::icon(h, Icon::Download);
        h.text(t.get("icsExportBtn"));
        h.close("button");
        auto label = h.scoped("label", {{"class", "check-row small"}});
        h.empty("input", {{"type", "checkbox"}, {"id", "ics-full-names"}, {"name", "full-names"}, {"value", "1"}});
        h.leaf("span", {}, t.get("icsFullNames"));
    }
    h.close("section");
}

}  // namespace sl::calendar
