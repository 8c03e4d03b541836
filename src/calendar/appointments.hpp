#pragma once
// Booked sessions (appointments): the booking values, the upcoming list of the
// dashboard, the forward-only status rule and the WhatsApp reminder.
#include "ui/links.hpp"
#include "billing/records.hpp"
#include "store/value.hpp"
#include "ui/texts.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sl::calendar {

inline constexpr std::int64_t kDayMs = 86'400'000;

// ---- booking -------------------------------------------------------------

struct ClientChoice {
    std::string id;
    std::string name;
};

// The booking form of the day window; it lives for the run.
struct BookingForm {
    std::string search;
    std::string clientId;  // chosen client, "" while none
    std::string clientName;
    std::string time = "12:00";
    std::string topic;
    std::string fee = "120";
    std::string currency = "$";
};

struct Booking {
    std::string clientId;
    store::CalendarDate date;
    std::string time;   // the form's time, "12:00" when empty
    std::string topic;  // the form's topic, "Scheduled Session" (or its Turkish form) when empty
    std::int64_t fee = 120;  // the leading whole number; empty, unreadable or 0 → 120
    std::string currency;
};

// The values of the insert for the selected day, or nothing while no client
// is chosen (the button is disabled then).
std::optional<Booking> bookingValues(const BookingForm& form, store::CalendarDate day, bool turkish);

// After a booking: back to the defaults, except the currency.
void resetBookingForm(BookingForm& form);

// Clients whose name contains the search text ignoring case, in list order,
// at most 5; none for an empty search.
std::vector<ClientChoice> suggestClients(std::span<const ClientChoice> clients, std::string_view search);

// Lower case of a UTF-8 text by the Unicode simple case mapping.
std::string lowerCase(std::string_view text);

// ---- upcoming appointments -----------------------------------------------

struct UpcomingAppointment {
    std::string id;
    std::string clientId;
    std::string clientName;
    std::int64_t ms = 0;  // 00:00 UTC of the session date, UTC milliseconds
    std::string dateStr;  // "YYYY-MM-DD"
    std::string time;
    std::string status;  // "scheduled" | "confirmed"
    std::string when;    // "today" | "tomorrow" | "soon"
};

// Scheduled and confirmed sessions dated from today (UTC date of `nowMs`)
// through 30 days later inclusive, soonest first; equal days keep list order.
std::vector<UpcomingAppointment> upcomingAppointments(std::span<const billing::Session> sessions,
                                                      std::int64_t nowMs);

// Bookings (scheduled or confirmed) whose day lies before `today` (the
// astrologer's local date) and that were neither held nor missed: the panel
// asks "Did this session take place?". Most recent first; `when` "overdue".
std::vector<UpcomingAppointment> overdueAppointments(std::span<const billing::Session> sessions,
                                                     store::CalendarDate today);

// Appointment statuses only move forward: scheduled → confirmed,
// scheduled → no_show, confirmed → no_show.
bool canMoveTo(std::string_view from, std::string_view to);

// ---- WhatsApp reminder ----------------------------------------------------

// The phone's digits (every other character removed); nothing when there is
// no digit left.
std::optional<std::string> whatsappDigits(std::string_view phone);

// The astrologer name trimmed, or "Your Astrologer" / "Astrologunuz".
std::string reminderSignature(std::string_view astrologerName, bool turkish);

// `apptReminderMsg` with name, date (already formatted as full weekday, day
// and full month), time (may be empty) and sign filled in, each once.
std::string reminderMessage(const ui::Texts& texts, std::string_view name, std::string_view date,
                            std::string_view time, std::string_view sign);

// The shared link builders, under the names this feature's callers use.
using ui::encodeUriComponent;
using ui::whatsappLink;

}  // namespace sl::calendar
