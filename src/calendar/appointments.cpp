#include "calendar/appointments.hpp"

#include "money/amounts.hpp"
#include "billing/journal.hpp"
#include "billing/text.hpp"
#include "ui/inline_texts.hpp"

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <locale.h>

namespace sl::calendar {

std::optional<Booking> bookingValues(const BookingForm& form, store::CalendarDate day, bool turkish) {
    if (form.clientId.empty()) return std::nullopt;
    Booking b;
    b.clientId = form.clientId;
    b.date = day;
    b.time = form.time.empty() ? "12:00" : form.time;
    b.topic = form.topic.empty() ? std::string(ui::inlineText(turkish, ui::InlineText::ScheduledSession)) : form.topic;
    auto fee = money::leadingWholeNumber(form.fee);
    b.fee = fee && *fee != 0 ? *fee : 120;
    b.currency = form.currency.empty() ? "$" : form.currency;
    return b;
}

void resetBookingForm(BookingForm& form) {
    std::string currency = form.currency;
    form = BookingForm{};
    form.currency = currency;
}

namespace {

// Decodes one UTF-8 sequence at s[i]; an invalid byte is taken as itself.
char32_t decode(std::string_view s, std::size_t& i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return c;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    i += len;
    return cp;
}

void encode(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// glibc's C.UTF-8 locale carries the full Unicode simple case mapping,
// independent of whatever locale the process runs in.
locale_t utf8Locale() {
    static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

std::string lowerCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    locale_t loc = utf8Locale();
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = decode(text, i);
        if (cp < 0x80) out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + 32 : cp);
        else encode(out, loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc)) : cp);
    }
    return out;
}

std::vector<ClientChoice> suggestClients(std::span<const ClientChoice> clients, std::string_view search) {
    std::vector<ClientChoice> out;
    if (search.empty()) return out;
    std::string needle = lowerCase(search);
    for (const auto& c : clients) {
        if (lowerCase(c.name).find(needle) == std::string::npos) continue;
        out.push_back(c);
        if (out.size() == 5) break;
    }
    return out;
}

std::vector<UpcomingAppointment> upcomingAppointments(std::span<const billing::Session> sessions,
                                                      std::int64_t nowMs) {
    std::int64_t today = (nowMs >= 0 ? nowMs / kDayMs : (nowMs - kDayMs + 1) / kDayMs) * kDayMs;
    std::int64_t end = today + 30 * kDayMs;
    std::vector<UpcomingAppointment> out;
    for (const auto& s : sessions) {
        if (s.appt_status != "scheduled" && s.appt_status != "confirmed") continue;
        std::int64_t day = s.session_date.utcMillis();
        if (day < today || day > end) continue;
        UpcomingAppointment a;
        a.id = s.id;
        a.clientId = s.client_id;
        a.clientName = s.client_name;
        a.ms = day;
        a.dateStr = s.session_date.iso();
        a.time = s.session_time;
        a.status = s.appt_status;
        std::int64_t d = (day - today) / kDayMs;
        a.when = d == 0 ? "today" : d == 1 ? "tomorrow" : "soon";
        out.push_back(std::move(a));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.ms < b.ms; });
    return out;
}

std::vector<UpcomingAppointment> overdueAppointments(std::span<const billing::Session> sessions,
                                                     store::CalendarDate today) {
    std::vector<UpcomingAppointment> out;
    for (const auto& s : sessions) {
        if (billing::bookingState(s, today) != billing::BookingState::Overdue) continue;
        UpcomingAppointment a;
        a.id = s.id;
        a.clientId = s.client_id;
        a.clientName = s.client_name;
        a.ms = s.session_date.utcMillis();
        a.dateStr = s.session_date.iso();
        a.time = s.session_time;
        a.status = s.appt_status;
        a.when = "overdue";
        out.push_back(std::move(a));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.ms > b.ms; });
    return out;
}

bool canMoveTo(std::string_view from, std::string_view to) {
    if (from == "scheduled") return to == "confirmed" || to == "no_show";
    if (from == "confirmed") return to == "no_show";
    return false;
}

std::optional<std::string> whatsappDigits(std::string_view phone) {
    std::string digits;
    for (char c : phone)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.empty()) return std::nullopt;
    return digits;
}

std::string reminderSignature(std::string_view astrologerName, bool turkish) {
    std::string_view name = billing::trimText(astrologerName);
    if (!name.empty()) return std::string(name);
    return std::string(ui::inlineText(turkish, ui::InlineText::YourAstrologer));
}

std::string reminderMessage(const ui::Texts& texts, std::string_view name, std::string_view date,
                            std::string_view time, std::string_view sign) {
    return texts.fill("apptReminderMsg", {{"name", std::string(name)},
                                          {"date", std::string(date)},
                                          {"time", std::string(time)},
                                          {"sign", std::string(sign)}});
}

}  // namespace sl::calendar
