// The transit-alert refresh worker with a fake scan: one run at a time,
// requests during a run coalesce into exactly one more run, a failure keeps
// the previous list.
#include "db/support/pg_fixture.hpp"

#include <condition_variable>
#include <future>
#include <mutex>

using namespace sl::store;

namespace {

// A refresher that blocks inside its run until released, so the test controls
// exactly what happens while a run is under way.
struct GatedRefresher {
    std::mutex m;
    std::condition_variable cv;
    int started = 0;
    int released = 0;
    int finished = 0;

    AlertRefresher fn() {
        return [this](Database& db) -> std::expected<Rows, std::string> {
            std::unique_lock lock(m);
            const int run = ++started;
            cv.notify_all();
            cv.wait(lock, [&] { return released >= run; });
            lock.unlock();
            // The scan's own queries go through the worker's connection.
            auto r = db.query("SELECT $1::integer AS run, 'Saturn Return' AS transit_name", {run});
            lock.lock();
            ++finished;
            if (!r) return std::unexpected(r.error().message);
            return std::move(*r);
        };
    }
    void waitStarted(int n) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return started >= n; });
    }
    void release(int n) {
        std::lock_guard lock(m);
        released = n;
        cv.notify_all();
    }
};

}  // namespace

TEST(AlertsWorker, RequestsDuringARunCoalesceIntoOneMoreRun) {
    GatedRefresher fake;
    Database db(sl::testing::freshDatabaseUrl());
    db.setAlertRefresher(fake.fn());
    std::atomic<int> notified{0};
    db.setAlertsListener([&] { ++notified; });
    ASSERT_TRUE(db.open());

    fake.waitStarted(1);  // the first refresh started by opening
    for (int i = 0; i < 5; ++i) db.refreshAlerts();
    fake.release(1);
    fake.waitStarted(2);
    // A request during the second run counts again: the last change is reflected.
    db.refreshAlerts();
    fake.release(3);
    db.waitForAlertsIdle();

    EXPECT_EQ(fake.started, 3);
    EXPECT_EQ(fake.finished, 3);
    EXPECT_EQ(db.alertsVersion(), 3u);
    EXPECT_EQ(notified.load(), 3);
    auto alerts = db.transitAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].integer("run"), 3);
}

TEST(AlertsWorker, FailureKeepsThePreviousList) {
    std::atomic<bool> fail{false};
    Database db(sl::testing::freshDatabaseUrl());
    db.setAlertRefresher([&](Database& d) -> std::expected<Rows, std::string> {
        if (fail) return std::unexpected("scan broke");
        auto r = d.query("SELECT 'Jupiter Return' AS transit_name");
        if (!r) return std::unexpected(r.error().message);
        return std::move(*r);
    });
    ASSERT_TRUE(db.open());
    db.waitForAlertsIdle();
    ASSERT_EQ(db.transitAlerts().size(), 1u);
    ASSERT_EQ(db.alertsVersion(), 1u);

    fail = true;
    ::testing::internal::CaptureStderr();
    db.refreshAlerts();
    db.waitForAlertsIdle();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "Failed to refresh transit alerts: scan broke\n");
    ASSERT_EQ(db.transitAlerts().size(), 1u);
    EXPECT_EQ(db.transitAlerts()[0].text("transit_name"), "Jupiter Return");
    EXPECT_EQ(db.alertsVersion(), 1u);
}

// The worker's batched inserts run in one transaction on its own connection
// while the interface keeps querying.
TEST(AlertsWorker, RefresherTransactionsDoNotBlockInterfaceQueries) {
    std::promise<void> inside, release;
    auto released = release.get_future().share();
    Database db(sl::testing::freshDatabaseUrl());
    db.setAlertRefresher([&](Database& d) -> std::expected<Rows, std::string> {
        auto tx = d.transact([&](Tx& t) -> std::expected<void, DbError> {
            for (int n = 0; n < 3; ++n)
                if (auto r = t.query("SELECT $1::integer AS n", {n}); !r) return std::unexpected(r.error());
            inside.set_value();
            released.wait();
            return {};
        });
        if (!tx) return std::unexpected(tx.error().message);
        return Rows{};
    });
    ASSERT_TRUE(db.open());
    inside.get_future().wait();  // the worker sits inside its transaction
    auto r = db.query("SELECT 1 AS one");  // the interface's connection is free
    ASSERT_TRUE(r);
    EXPECT_EQ(r->front().integer("one"), 1);
    release.set_value();
    db.waitForAlertsIdle();
    EXPECT_EQ(db.alertsVersion(), 1u);
}

TEST(AlertsWorker, RefreshBeforeOpeningDoesNothing) {
    int runs = 0;
    Database db(sl::testing::freshDatabaseUrl());
    db.setAlertRefresher([&](Database&) -> std::expected<Rows, std::string> {
        ++runs;
        return Rows{};
    });
    db.refreshAlerts();
    db.waitForAlertsIdle();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(db.transitAlerts().empty());
}
