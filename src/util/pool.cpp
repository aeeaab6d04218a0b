/*
 * Runs queued jobs on detached threads that `submit` starts on demand. The queue, the counters and
 * the stop flag share one mutex, which a worker gives up while a job runs; at shutdown the workers
 * empty the queue before they leave.
 */
#include "pool.h"

#include <pthread.h>

namespace util {

Pool::Pool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle)
    : m_name(std::move(name)), m_max(max_threads ? max_threads : 1), m_idle(idle) {}

Pool::~Pool() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_cv.notify_all();
    // Detached threads cannot be joined, so the count stands in for a join.
    m_done.wait(lock, [&] { return m_threads == 0; });
}

void Pool::submit(std::function<void()> job) {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
    // Idle threads are weighed against the whole queue: one idle thread and two waiting jobs still
    // start another thread.
    if (m_idle_threads >= m_jobs.size() || m_threads >= m_max) {
        m_cv.notify_one();
        return;
    }
    ++m_threads;
    std::thread([this] { worker(); }).detach();
}

void Pool::worker() {
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_jobs.empty()) {
            if (m_stopping)
                break;
            ++m_idle_threads;
            bool woke = m_cv.wait_for(lock, m_idle, [&] { return !m_jobs.empty() || m_stopping; });
            --m_idle_threads;
            if (!woke)
                break; // idle long enough: let this thread go
            continue;
        }
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        job = nullptr; // release captures before taking the lock again
        lock.lock();
    }
    --m_threads;
    m_done.notify_all();
}

} // namespace util
