#pragma once
// The server's workers: one per connection being served, grown on demand.
//
// The HTTP library serves a connection on one worker from its first byte to
// its close, including keep-alive pauses and slow reads. With a fixed pool of
// a few workers, that many idle or half-open sockets (any local program can
// open them) leave none for the page. Here a connection that finds every
// worker busy gets a new one, up to `maxWorkers`; together with the read
// time-outs this bounds how long a stalled client holds a worker. Workers
// stay parked once made (a parked thread costs only its stack reservation).
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sl::server {

class WorkerPool : public httplib::TaskQueue {
public:
    WorkerPool(std::size_t initialWorkers, std::size_t maxWorkers);
    ~WorkerPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    // Workers made so far (for tests and the benchmark).
    std::size_t workerCount() const;

private:
    void addWorker();  // with m_mutex held
    void run();

    std::size_t m_max;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    std::size_t m_idle = 0;
    bool m_shutdown = false;
};

}  // namespace sl::server
