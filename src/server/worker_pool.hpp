#pragma once
// The server's workers: one per connection being served, grown on demand.
//
// The HTTP library serves a connection on one worker from its first byte to
// its close, including keep-alive pauses and slow reads. With a fixed pool of
// a few workers, that many idle or half-open sockets (any local program can
// open them) leave none for the page. Here a connection that finds every
// worker busy gets a new one, up to `maxWorkers`; together with the read
// time-outs this bounds how long a stalled client holds a worker. A worker
// beyond the first `initialWorkers` that has waited `idleEnd` without a
// connection ends, so a burst of connections leaves no lasting crowd of
// threads (and their memory) behind.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sl::server {

class WorkerPool : public httplib::TaskQueue {
public:
    WorkerPool(std::size_t initialWorkers, std::size_t maxWorkers,
               std::chrono::milliseconds idleEnd = std::chrono::seconds(30));
    ~WorkerPool() override;

    void enqueue(std::function<void()> fn) override;
    void shutdown() override;

    // Workers made so far (for tests and the benchmark).
    std::size_t workerCount() const;

private:
    void addWorker();  // with m_mutex held
    void reapEnded();  // with m_mutex held: joins the workers that ended
    void run();

    std::size_t m_min;
    std::size_t m_max;
    std::chrono::milliseconds m_idleEnd;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    std::map<std::thread::id, std::thread> m_threads;
    std::vector<std::thread::id> m_ended;  // ended on their own, not joined yet
    std::size_t m_idle = 0;
    bool m_shutdown = false;
};

}  // namespace sl::server
