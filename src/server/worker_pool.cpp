#include "server/worker_pool.hpp"

#include <malloc.h>

namespace sl::server {

WorkerPool::WorkerPool(std::size_t initialWorkers, std::size_t maxWorkers, std::chrono::milliseconds idleEnd)
    : m_min(initialWorkers), m_max(maxWorkers), m_idleEnd(idleEnd) {
    std::lock_guard lock(m_mutex);
    while (m_threads.size() < initialWorkers && m_threads.size() < m_max) addWorker();
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::addWorker() {
    std::thread t([this] { run(); });
    const auto id = t.get_id();
    m_threads.emplace(id, std::move(t));
}

void WorkerPool::reapEnded() {
    if (m_ended.empty()) return;
    for (const auto& id : m_ended) {
        auto it = m_threads.find(id);
        if (it == m_threads.end()) continue;
        // It has given up the lock for good: joining waits only for its return.
        if (it->second.joinable()) it->second.join();
        m_threads.erase(it);
    }
    m_ended.clear();
    // What the ended threads' allocations left in the heap goes back too.
    ::malloc_trim(0);
}

void WorkerPool::enqueue(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        reapEnded();
        m_jobs.push_back(std::move(fn));
        // Every queued job beyond the parked workers needs a worker of its own.
        if (m_jobs.size() > m_idle && m_threads.size() < m_max) addWorker();
    }
    m_cv.notify_one();
}

void WorkerPool::shutdown() {
    std::map<std::thread::id, std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
        threads.swap(m_threads);
        m_ended.clear();
    }
    m_cv.notify_all();
    for (auto& [id, t] : threads)
        if (t.joinable()) t.join();
}

std::size_t WorkerPool::workerCount() const {
    std::lock_guard lock(m_mutex);
    return m_threads.size() - m_ended.size();
}

void WorkerPool::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        const bool woken = m_cv.wait_for(lock, m_idleEnd, [&] { return !m_jobs.empty() || m_shutdown; });
        --m_idle;
        if (!woken) {
            // Idle for a while: beyond the first few, a worker ends. The
            // next enqueue (or the shutdown) joins it.
            if (m_threads.size() - m_ended.size() > m_min) {
                m_ended.push_back(std::this_thread::get_id());
                return;
            }
            continue;
        }
        // Queued connections are still served before the pool ends.
        if (m_jobs.empty()) return;
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

}  // namespace sl::server
