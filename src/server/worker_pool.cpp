/*
 * Runs queued jobs in order on threads that are added when the queue outgrows the parked ones. One
 * mutex guards the queue, the thread list, the idle count and the shutdown flag.
 */
#include "server/worker_pool.hpp"

namespace sl::server {

WorkerPool::WorkerPool(std::size_t initialWorkers, std::size_t maxWorkers) : m_max(maxWorkers) {
    std::lock_guard lock(m_mutex);
    while (m_threads.size() < initialWorkers && m_threads.size() < m_max) addWorker();
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::addWorker() {
    m_threads.emplace_back([this] { run(); });
}

void WorkerPool::enqueue(std::function<void()> fn) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(fn));
        // Every queued job beyond the parked workers needs a worker of its own.
        if (m_jobs.size() > m_idle && m_threads.size() < m_max) addWorker();
    }
    m_cv.notify_one();
}

void WorkerPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_shutdown = true;
        // Taken out under the lock but joined without it, since workers need the mutex to finish.
        // A second call, as from the destructor, finds no threads left.
        threads.swap(m_threads);
    }
    m_cv.notify_all();
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

std::size_t WorkerPool::workerCount() const {
    std::lock_guard lock(m_mutex);
    return m_threads.size();
}

void WorkerPool::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A worker that was notified but has not woken still counts as idle, and its job still
        // counts as queued, so the comparison in enqueue() stays right.
        ++m_idle;
        m_cv.wait(lock, [&] { return !m_jobs.empty() || m_shutdown; });
        --m_idle;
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
