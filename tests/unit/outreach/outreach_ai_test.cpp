// What the outreach AI buttons send, assembled from fixed records: the
// composer's data lines (package, appointment, birth line, offer), the
// talking points of an opportunity and the journey's event order.
#include "outreach/outreach_ai.hpp"
#include "outreach/outreach_feature.hpp"

#include "i18n/texts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sl::outreach {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
// 2026-12-15 12:00 UTC.
const std::int64_t kNow = store::CalendarDate{2026, 12, 15}.utcMillis() + 12 * 3'600'000;

ui::Texts en() { return i18n::textsFor("en"); }

billing::Session session(std::string id, std::string client, store::CalendarDate date, std::string packageId = "",
                         std::string apptStatus = "", std::string time = "") {
    billing::Session s;
    s.id = std::move(id);
    s.client_id = std::move(client);
    s.session_date = date;
    s.package_id = std::move(packageId);
    s.appt_status = std::move(apptStatus);
    s.session_time = std::move(time);
    return s;
}

billing::Package package(std::string id, std::string client, std::int64_t total) {
    billing::Package p;
    p.id = std::move(id);
    p.client_id = std::move(client);
    p.total_sessions = total;
    return p;
}

store::CalendarDate plusDays(store::CalendarDate d, int n) { return store::CalendarDate::fromDaysSinceEpoch(d.daysSinceEpoch() + n); }

TEST(OutreachAiInputs, PackageLineIsTheFirstStoredPackageWithSessionsLeft) {
    const std::vector<billing::Package> packages{
        package("used-up", "c1", 2),     // both drawn
        package("over", "c1", 1),        // more drawn than bought: 0 left, never negative
        package("other", "c2", 10),      // another client's
        package("open", "c1", 5),        // 2 drawn: 3 of 5
        package("later", "c1", 3),       // untouched, but stored after "open"
    };
    const std::vector<billing::Session> sessions{
        session("s1", "c1", {2026, 1, 1}, "used-up"), session("s2", "c1", {2026, 2, 1}, "used-up"),
        session("s3", "c1", {2026, 3, 1}, "over"),    session("s4", "c1", {2026, 4, 1}, "over"),
        session("s5", "c1", {2026, 5, 1}, "open"),    session("s6", "c1", {2026, 6, 1}, "open", "scheduled"),
        session("s7", "c1", {2026, 7, 1}),  // pay-as-you-go
    };
    const auto left = packageLeft("c1", sessions, packages);
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, (std::pair<long long, long long>{5, 3}));
    EXPECT_EQ(packageLeft("c3", sessions, packages), std::nullopt);
    const std::vector<billing::Package> spent{package("used-up", "c1", 2)};
    EXPECT_EQ(packageLeft("c1", sessions, spent), std::nullopt);
}

TEST(OutreachAiInputs, AppointmentLineTakesTheFirstBookingFromTodayThroughThirtyDays) {
    const store::CalendarDate today{2026, 12, 15};
    struct Case {
        int offset;
        std::string status;
        bool shown;
    };
    const std::vector<Case> cases{
        {-1, "scheduled", false}, {0, "scheduled", true},  {30, "confirmed", true},
        {31, "scheduled", false}, {3, "no_show", false},   {3, "", false},
    };
    for (const auto& c : cases) {
        const std::vector<billing::Session> sessions{session("a", "c1", plusDays(today, c.offset), "", c.status)};
        EXPECT_EQ(upcomingAppointmentText("c1", sessions, kNow, en()).has_value(), c.shown)
            << c.offset << " " << c.status;
    }
    // The soonest wins whatever the list order; the time follows after a comma.
    const std::vector<billing::Session> two{
        session("late", "c1", plusDays(today, 20), "", "confirmed"),
        session("soon", "c1", plusDays(today, 2), "", "scheduled", "14:30"),
        session("theirs", "c2", plusDays(today, 1), "", "scheduled"),
    };
    EXPECT_EQ(upcomingAppointmentText("c1", two, kNow, en()), "December 17, 2026, 14:30");
    const std::vector<billing::Session> untimed{session("x", "c1", plusDays(today, 20), "", "confirmed")};
    EXPECT_EQ(upcomingAppointmentText("c1", untimed, kNow, en()), "January 4, 2027");
}

TEST(OutreachAiInputs, DraftRequestCarriesEveryDataLineOfTheComposer) {
    ComposerState c;
    c.open = true;
    c.client.id = "c1";
    c.client.name = "Jane Doe";
    c.client.birthDate = "1990-06-15";
    c.client.birthTime = "12:00";
    c.transit = TransitRef{"Transit Saturn \u260C Natal Sun", {2027, 3, 21}};
    c.profection = ProfectionLine{5, 4, "Sun"};
    c.offerIndex = kCustomOfferIndex;
    c.customText = "COSMIC40 for 40% off.";
    const std::vector<billing::Session> sessions{session("s1", "c1", {2026, 5, 1}, "p1"),
                                                 session("a1", "c1", {2026, 12, 20}, "", "confirmed", "10:00")};
    const std::vector<billing::Package> packages{package("p1", "c1", 5)};
    DraftContext ctx{"London", sessions, packages, kNow, ""};
    const ai::EmailDraftInput in = emailDraftInput(c, ctx, en());
    const std::string user = ai::emailDraftRequest(in, "en").user;
    for (const std::string line : {
             "CLIENT: Jane Doe",
             "BIRTH DATA: June 15, 1990 \u00B7 12:00 \u00B7 London",
             "KEY TRANSIT (precisely computed \u2014 cite by name and exact date): Transit Saturn \u260C Natal Sun "
             "\u2014 March 21, 2027",
             "ANNUAL PROFECTION (current year-lord \u2014 weave in if it strengthens the timing): House 5, Leo, Lord "
             "of the Year Sun",
             "SESSION PACKAGE (remaining prepaid sessions \u2014 gently encourage booking the next one): "
             "5-session package, 4 of 5 remaining",
             "UPCOMING APPOINTMENT (already booked \u2014 this email is a warm confirmation/reminder, NOT a cold "
             "re-invite): December 20, 2026, 10:00",
             "OFFER TO WEAVE IN NATURALLY: COSMIC40 for 40% off.",
             "ASTROLOGER (sign the email with this name): the astrologer",
         })
        EXPECT_NE(user.find(line), std::string::npos) << line << "\n---\n" << user;

    // Without transit, profection, package, booking or birth place those
    // lines are left out; a listed offer sends its own text.
    ComposerState bare = c;
    bare.transit.reset();
    bare.profection.reset();
    bare.client.birthTime.clear();
    bare.offerIndex = 0;
    const ai::EmailDraftInput plain = emailDraftInput(bare, DraftContext{"", {}, {}, kNow, "Mira"}, en());
    EXPECT_EQ(plain.birthLine, "June 15, 1990");
    EXPECT_FALSE(plain.transit || plain.profection || plain.package || plain.appointment);
    EXPECT_FALSE(plain.offer.empty());
    EXPECT_EQ(plain.offer, offerChoices(en()).front().text);
    EXPECT_EQ(plain.astrologerName, "Mira");
}

TEST(OutreachAiInputs, TalkingPointsUseTheLoggedSessionsNewestFirst) {
    OutreachClient client;
    client.id = "c1";
    client.name = "Jane";
    Opportunity o;
    o.key = "transit-1";
    o.clientId = "c1";
    o.client = &client;
    o.title = "Solar Return";
    o.targetDate = store::CalendarDate{2027, 6, 15};
    o.profection = ProfectionLine{10, 9, "Saturn"};
    auto topic = [](billing::Session s, std::string t, std::string focus) {
        s.topic = std::move(t);
        s.next_session_focus = std::move(focus);
        return s;
    };
    const std::vector<billing::Session> sessions{
        topic(session("b", "c1", {2027, 1, 10}, "", "scheduled"), "", ""),  // booked: no focus yet
        topic(session("old", "c1", {2025, 1, 1}), "Career", "old focus"),
        topic(session("new", "c1", {2026, 6, 1}), "Love", "Revisit the Venus theme"),
        topic(session("x", "c2", {2026, 7, 1}), "Other client", "no"),
    };
    const ai::TalkingPointsInput in = talkingPointsInput(o, "Jane", sessions);
    EXPECT_EQ(in.targetDate, "2027-06-15");
    EXPECT_EQ(in.profection, "House 10 Capricorn, Lord of the Year Saturn");
    EXPECT_EQ(in.recentTopics, (std::vector<std::string>{"Love", "Career"}));
    EXPECT_EQ(in.plannedFocus, "Revisit the Venus theme");
    const std::string user = ai::talkingPointsRequest(in, "en").user;
    EXPECT_NE(user.find("OPPORTUNITY (cite by name and date): Solar Return \u2014 2027-06-15"), std::string::npos);

    Opportunity dormant = o;
    dormant.kind = OpportunityKind::Dormant;
    dormant.targetDate.reset();
    dormant.profection.reset();
    dormant.title = "Dormant client";
    const ai::TalkingPointsInput d = talkingPointsInput(dormant, "Jane", {});
    EXPECT_EQ(d.targetDate, "");
    EXPECT_EQ(d.profection, "");
    EXPECT_EQ(d.plannedFocus, "");
}

TEST(OutreachAiInputs, JourneyPastOldestFirstAndUpcomingSoonestFirst) {
    Journey j;
    auto ev = [](std::string date, std::string title, std::string detail, bool future) {
        JourneyEvent e;
        e.dateStr = std::move(date);
        e.title = std::move(title);
        e.detail = std::move(detail);
        e.future = future;
        return e;
    };
    j.events = {ev("2024-01-01", "First session", "", false), ev("2025-05-05", "Saturn return", "exact", false),
                ev("2027-01-01", "Solar Return", "Age 37", true), ev("2027-03-01", "Jupiter trine", "", true)};
    const ai::JourneyInput in = journeyNarrativeInput(j, "Jane");
    ASSERT_EQ(in.past.size(), 2u);
    ASSERT_EQ(in.future.size(), 2u);
    EXPECT_EQ(in.past.front().title, "First session");
    EXPECT_EQ(in.future.front().title, "Solar Return");
    const std::string user = ai::journeyRequest(in, "en").user;
    EXPECT_NE(user.find("PAST (sessions + sky), oldest first:\n2024-01-01 \u2014 First session\n2025-05-05 \u2014 "
                        "Saturn return (exact)\nUPCOMING (sky), soonest first:\n2027-01-01 \u2014 Solar Return (Age "
                        "37)\n2027-03-01 \u2014 Jupiter trine"),
              std::string::npos)
        << user;
}

}  // namespace
}  // namespace sl::outreach
