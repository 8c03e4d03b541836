// The server's worker pool after a burst: the workers made for it end once
// they have been idle, down to the first few.
#include "server/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace sl::server {
namespace {

TEST(WorkerPool, WorkersOfABurstEndWhenIdleDownToTheFirstFew) {
    WorkerPool pool(2, 50, std::chrono::milliseconds(50));
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> running{0}, done{0};
    for (int i = 0; i < 20; ++i)
        pool.enqueue([&] {
            ++running;
            released.wait();
            ++done;
        });
    for (int i = 0; i < 2000 && running < 20; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(running.load(), 20) << "every queued connection gets a worker of its own";
    EXPECT_GE(pool.workerCount(), 20u);
    release.set_value();
    for (int i = 0; i < 2000 && pool.workerCount() > 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(pool.workerCount(), 2u);
    EXPECT_EQ(done.load(), 20);
    // The pool still serves, growing again as needed.
    std::promise<void> ran;
    pool.enqueue([&] { ran.set_value(); });
    ran.get_future().wait();
}

}  // namespace
}  // namespace sl::server
