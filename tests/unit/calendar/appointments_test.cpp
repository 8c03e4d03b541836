// Booking values, the upcoming list, the forward-only statuses and the
// WhatsApp reminder.
#include "calendar/appointments.hpp"

#include <gtest/gtest.h>

#include <memory>

using namespace sl::calendar;
using sl::billing::Session;
using sl::store::CalendarDate;

namespace {

Session appt(std::string id, CalendarDate d, std::string status, std::string time = "10:30") {
    Session s;
    s.id = std::move(id);
    s.client_id = "c-" + s.id;
    s.client_name = "Client " + s.id;
    s.session_date = d;
    s.appt_status = std::move(status);
    s.session_time = std::move(time);
    return s;
}

sl::ui::Texts englishTexts() {
    auto table = std::make_shared<sl::ui::TextTable>();
    // English text of apptReminderMsg.
    (*table)["apptReminderMsg"] =
        "Hi {name}, a friendly reminder of your session on {date} at {time}. Looking forward to it! — {sign}";
    return sl::ui::Texts("en", table);
}

}  // namespace

TEST(Booking, DefaultsForEmptyOrUnreadableValues) {
    BookingForm f;
    EXPECT_FALSE(bookingValues(f, {2025, 3, 15}, false));  // no client chosen

    f.clientId = "c1";
    f.time.clear();
    f.fee = "abc";
    auto b = bookingValues(f, {2025, 3, 15}, false);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->clientId, "c1");
    EXPECT_EQ(b->date, (CalendarDate{2025, 3, 15}));
    EXPECT_EQ(b->time, "12:00");
    EXPECT_EQ(b->topic, "Scheduled Session");
    EXPECT_EQ(b->fee, 120);
    EXPECT_EQ(b->currency, "$");
    EXPECT_EQ(bookingValues(f, {2025, 3, 15}, true)->topic, "Planlanmış Seans");

    for (const char* fee : {"", "0", "0.50"}) {
        f.fee = fee;
        EXPECT_EQ(bookingValues(f, {2025, 3, 15}, false)->fee, 120) << fee;
    }
    f.fee = "85.5";
    f.topic = "Solar return";
    f.time = "09:15";
    f.currency = "₺";
    b = bookingValues(f, {2025, 3, 15}, false);
    EXPECT_EQ(b->fee, 85);
    EXPECT_EQ(b->topic, "Solar return");
    EXPECT_EQ(b->time, "09:15");
    EXPECT_EQ(b->currency, "₺");

    f.search = "ma";
    resetBookingForm(f);
    EXPECT_EQ(f.clientId, "");
    EXPECT_EQ(f.search, "");
    EXPECT_EQ(f.time, "12:00");
    EXPECT_EQ(f.topic, "");
    EXPECT_EQ(f.fee, "120");
    EXPECT_EQ(f.currency, "₺");  // kept
}

TEST(Booking, ClientSuggestionsIgnoreCaseAtMostFive) {
    std::vector<ClientChoice> clients{{"1", "Ayşe Yılmaz"}, {"2", "MARIA Lopez"}, {"3", "Mariam"},
                                      {"4", "Ömer"},        {"5", "Anna Maria"},  {"6", "Rosemary"},
                                      {"7", "Marius"},      {"8", "Mario"}};
    auto r = suggestClients(clients, "mar");
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0].id, "2");
    EXPECT_EQ(r[4].id, "7");  // list order, cut at five (Mario left out)
    EXPECT_EQ(suggestClients(clients, "ömer").size(), 1u);  // non-ASCII letters fold too
    EXPECT_EQ(suggestClients(clients, "AYŞE").size(), 1u);
    EXPECT_TRUE(suggestClients(clients, "zzz").empty());
    EXPECT_TRUE(suggestClients(clients, "").empty());
}

TEST(Upcoming, WindowOfThirtyDaysFromTheUtcDate) {
    const CalendarDate today{2025, 6, 10};
    const std::int64_t now = today.utcMillis() + 23 * 3'600'000;  // late in the UTC day
    auto plus = [&](int d) { return CalendarDate::fromDaysSinceEpoch(today.daysSinceEpoch() + d); };
    std::vector<Session> sessions{
        appt("d31", plus(31), "scheduled"),  // beyond the window
        appt("d30", plus(30), "confirmed"),
        appt("d1", plus(1), "scheduled"),
        appt("d0b", plus(0), "confirmed"),
        appt("d0", plus(0), "scheduled"),
        appt("past", plus(-1), "scheduled"),
        appt("ns", plus(2), "no_show"),
        appt("logged", plus(3), ""),
    };
    auto list = upcomingAppointments(sessions, now);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].id, "d0b");  // equal days keep list order
    EXPECT_EQ(list[0].when, "today");
    EXPECT_EQ(list[1].id, "d0");
    EXPECT_EQ(list[2].id, "d1");
    EXPECT_EQ(list[2].when, "tomorrow");
    EXPECT_EQ(list[3].id, "d30");
    EXPECT_EQ(list[3].when, "soon");
    EXPECT_EQ(list[3].dateStr, "2025-07-10");
    EXPECT_EQ(list[3].ms, plus(30).utcMillis());
    EXPECT_EQ(list[3].status, "confirmed");
    EXPECT_EQ(list[0].clientName, "Client d0b");
    EXPECT_EQ(list[0].time, "10:30");
}

TEST(AppointmentStatus, OnlyMovesForward) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"scheduled", "confirmed", true}, {"scheduled", "no_show", true}, {"confirmed", "no_show", true},
        {"confirmed", "scheduled", false}, {"no_show", "confirmed", false}, {"no_show", "scheduled", false},
        {"", "confirmed", false},          {"scheduled", "", false},       {"confirmed", "confirmed", false},
    };
    for (const auto& c : cases) EXPECT_EQ(canMoveTo(c.from, c.to), c.allowed) << c.from << " → " << c.to;
}

TEST(WhatsApp, DigitsOfThePhone) {
    EXPECT_EQ(whatsappDigits("+44 20 7946 0000"), "442079460000");
    EXPECT_EQ(whatsappDigits("+1 (555) 010-2030"), "15550102030");
    EXPECT_EQ(whatsappDigits(""), std::nullopt);
    EXPECT_EQ(whatsappDigits("n/a"), std::nullopt);
}

TEST(WhatsApp, ReminderMessageAndLink) {
    auto texts = englishTexts();
    EXPECT_EQ(reminderMessage(texts, "Jane", "Monday, March 16", "", "Your Astrologer"),
              "Hi Jane, a friendly reminder of your session on Monday, March 16 at . Looking forward to it! — "
              "Your Astrologer");
    EXPECT_EQ(reminderMessage(texts, "Jane", "Monday, March 16", "14:00", "Ada"),
              "Hi Jane, a friendly reminder of your session on Monday, March 16 at 14:00. Looking forward to it! "
              "— Ada");

    EXPECT_EQ(reminderSignature("  Ada Lovelace ", false), "Ada Lovelace");
    EXPECT_EQ(reminderSignature("  ", false), "Your Astrologer");
    EXPECT_EQ(reminderSignature("", true), "Astrologunuz");

    // encodeURIComponent of the message.
    EXPECT_EQ(encodeUriComponent("Hi Jane, at 14:00! — Ada & co?"),
              "Hi%20Jane%2C%20at%2014%3A00!%20%E2%80%94%20Ada%20%26%20co%3F");
    EXPECT_EQ(encodeUriComponent("a-b_c.d~e*f'g(h)"), "a-b_c.d~e*f'g(h)");
    EXPECT_EQ(whatsappLink("442079460000", "Hi #1"), "https://wa.me/442079460000?text=Hi%20%231");
}

// Open bookings whose day has passed are asked about, most recent first;
// today's booking is not (it is "Mark as held"), nor a missed or logged one.
TEST(OverdueAppointments, OpenBookingsBeforeTodayMostRecentFirst) {
    const CalendarDate today{2026, 5, 10};
    std::vector<Session> sessions = {appt("old", {2026, 4, 1}, "scheduled"), appt("today", today, "scheduled"),
                                     appt("yesterday", {2026, 5, 9}, "confirmed"), appt("missed", {2026, 5, 8}, "no_show"),
                                     appt("logged", {2026, 5, 7}, ""), appt("ahead", {2026, 5, 11}, "scheduled")};
    auto list = overdueAppointments(sessions, today);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "yesterday");
    EXPECT_EQ(list[1].id, "old");
    EXPECT_EQ(list[0].when, "overdue");
    EXPECT_EQ(list[0].status, "confirmed");
}
