// What the coaching button sends: the dormant names and the figures.
#include "practice/coaching.hpp"

#include "unit/practice/practice_fixtures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sl::practice {
namespace {

using testing::day;
using testing::session;

ClientRecord client(std::string id, std::string status = "active") {
    ClientRecord c;
    c.id = id;
    c.name = "Client " + id;
    c.status = std::move(status);
    return c;
}

TEST(CoachingInput, DormantNamesAreActiveClientsUnseenForMoreThan120DaysAtMostTwelve) {
    const store::CalendarDate last = day(2026, 1, 10);
    const std::int64_t exactly120 = last.utcMillis() + kDormancyMs;
    std::vector<ClientRecord> clients;
    std::vector<billing::Session> sessions;
    for (int i = 0; i < 14; ++i) {
        clients.push_back(client(std::to_string(i)));
        sessions.push_back(session(std::to_string(i), last, 100));
    }
    // 120 days to the millisecond is not dormant yet; one more is.
    EXPECT_TRUE(dormantClientNames(clients, sessions, exactly120).empty());
    const auto names = dormantClientNames(clients, sessions, exactly120 + 1);
    ASSERT_EQ(names.size(), kCoachingDormantNames);
    EXPECT_EQ(names.front(), "Client 0");
    EXPECT_EQ(names.back(), "Client 11");

    // Passive clients, clients never seen and clients with a later session
    // are left out; the latest session counts, not the first.
    const std::vector<ClientRecord> mixed{client("p", "passive"), client("new"), client("back"), client("gone")};
    const std::vector<billing::Session> rows{session("p", last, 100), session("back", last, 100),
                                             session("back", day(2026, 5, 1), 100), session("gone", last, 100)};
    EXPECT_EQ(dormantClientNames(mixed, rows, exactly120 + 1), (std::vector<std::string>{"Client gone"}));
}

TEST(CoachingInput, FiguresAreWrittenWithoutTheSymbolAndAZeroRiskIsLeftOut) {
    PracticeHealth h;
    h.currency = "\u20AC";
    h.target = 1000;
    h.monthRevenue = 450;
    h.remaining = 550;
    h.avgSessionValue = 120.5;
    h.sessionsToGoal = 5;
    h.dormantAtRisk = 1240;
    const ai::CoachingInput in = coachingInput(h, {"Ann", "Bo"}, "en_US");
    EXPECT_EQ(in.currency, "\u20AC");
    EXPECT_EQ(in.target, "1,000");
    EXPECT_EQ(in.average, "120.5");
    EXPECT_EQ(in.revenueAtRisk, "1,240");
    const std::string user = ai::coachingRequest(in, "en").user;
    EXPECT_NE(user.find("MONTHLY GOAL: \u20AC1,000. So far this month: \u20AC450. Remaining: \u20AC550."),
              std::string::npos)
        << user;
    EXPECT_NE(user.find("reactivation candidates: Ann, Bo."), std::string::npos);

    h.dormantAtRisk = 0;
    EXPECT_EQ(coachingInput(h, {}, "en_US").revenueAtRisk, "");
}

}  // namespace
}  // namespace sl::practice
