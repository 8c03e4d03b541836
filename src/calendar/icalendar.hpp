#pragma once
// Appointments as an iCalendar file (RFC 5545) for any calendar program:
// one VEVENT per booking, its UID made from the session id (so a second
// export updates the same events instead of adding copies), DTSTART and
// DTEND as wall times of the astrologer's zone with that zone's VTIMEZONE
// (its transitions from tzdata, each as a dated STANDARD or DAYLIGHT part),
// the topic and, unless full names are chosen, only the client's first name.
// Text only: no I/O.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sl::calendar {

struct CalendarEvent {
    std::string sessionId;
    std::string date;  // YYYY-MM-DD, the astrologer's wall date
    std::string time;  // HH:MM, the astrologer's wall time
    int minutes = 60;  // bookings carry no length: an hour
    std::string topic;
    std::string clientName;
    std::string status;  // "scheduled" | "confirmed"
};

struct IcsOptions {
    std::string zone;              // IANA name of the astrologer's zone
    bool fullNames = false;        // the first word of the client's name otherwise
    std::int64_t stampUtcMs = 0;   // DTSTAMP: when the file was made
};

std::string icalendarFile(std::span<const CalendarEvent> events, const IcsOptions& options);

// The VTIMEZONE of `zone` covering the years [fromYear, toYear].
std::string vtimezone(std::string_view zone, int fromYear, int toYear);

// The computer's zone: TZ when it names a zone, else the system's setting
// (/etc/localtime), else "UTC".
std::string astrologerZone();

// RFC 5545 TEXT escaping (backslash, semicolon, comma, line breaks).
std::string icsText(std::string_view text);
// Lines folded at 75 octets, never inside a UTF-8 sequence; CRLF endings.
std::string foldIcsLine(std::string_view line);

}  // namespace sl::calendar
