// The workspace learns of each published transit-alert list: features
// recompute what they derive from it, and views know a refresh is on its way
// (to poll for the redraw) until it is published, for a bounded time.
#include "workspace/workspace.hpp"

#include <gtest/gtest.h>

namespace sl::workspace {
namespace {

TEST(AlertsPublished, HooksRunAndThePendingMarkFollowsTheRefresh) {
    Workspace ws;
    int refreshes = 0, hookRuns = 0;
    ws.setAlertRefresher([&] { ++refreshes; });
    ws.onAlertsPublished([&](WorkspaceState&) { ++hookRuns; });
    ws.edit([](WorkspaceState& s) {
        s.clock.fix(1'800'000'000'000);
        s.db = DbPhase::Ready;
    });

    ws.alertsPublished();  // nothing asked for: hooks run, nothing pending
    EXPECT_EQ(hookRuns, 1);
    EXPECT_FALSE(ws.read([](const WorkspaceState& s) { return s.alertsPollWanted(); }));

    ws.edit([&](WorkspaceState& s) { ws.changeCycle(s, {.alerts = true}); });
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(ws.read([](const WorkspaceState& s) { return s.alertsPollWanted(); }));
    ws.edit([&](WorkspaceState& s) { ws.changeCycle(s, {}); });  // a change without alerts keeps the mark
    EXPECT_TRUE(ws.read([](const WorkspaceState& s) { return s.alertsPollWanted(); }));

    ws.alertsPublished();
    EXPECT_EQ(hookRuns, 2);
    EXPECT_FALSE(ws.read([](const WorkspaceState& s) { return s.alertsPollWanted(); }));

    // Another refresh already scheduled: still pending.
    ws.edit([&](WorkspaceState& s) { ws.changeCycle(s, {.alerts = true}); });
    ws.alertsPublished(true);
    EXPECT_TRUE(ws.read([](const WorkspaceState& s) { return s.alertsPollWanted(); }));
}

// A refresh that never publishes (it failed and logged) stops the polling
// after the limit; one millisecond before it, the views still poll.
TEST(AlertsPublished, PollingEndsAfterTheLimitWithoutAPublication) {
    Workspace ws;
    ws.setAlertRefresher([] {});
    const std::int64_t t0 = 1'800'000'000'000;
    ws.edit([&](WorkspaceState& s) {
        s.clock.fix(t0);
        s.db = DbPhase::Ready;
        ws.changeCycle(s, {.alerts = true});
    });
    auto wanted = [&](std::int64_t at) {
        return ws.edit([&](WorkspaceState& s) {
            s.clock.fix(at);
            return s.alertsPollWanted();
        });
    };
    EXPECT_TRUE(wanted(t0 + WorkspaceState::kAlertsPollLimitMs - 1));
    EXPECT_FALSE(wanted(t0 + WorkspaceState::kAlertsPollLimitMs));
}

TEST(AlertsPublished, NothingRunsBeforeTheDatabaseIsReady) {
    Workspace ws;
    int hookRuns = 0;
    ws.onAlertsPublished([&](WorkspaceState&) { ++hookRuns; });
    ws.alertsPublished();
    EXPECT_EQ(hookRuns, 0);
}

}  // namespace
}  // namespace sl::workspace
