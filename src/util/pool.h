// A thread pool that grows while every thread is busy, up to a ceiling, and lets idle threads go after
// a while. Command bodies may block for long (network streams, the keyring), so a fixed pool would let
// a few slow calls starve the rest.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace util {

class Pool {
  public:
    Pool(std::string name, std::size_t max_threads, std::chrono::milliseconds idle = std::chrono::seconds(30));
    ~Pool(); // waits for queued work to finish
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    void submit(std::function<void()> job);

  private:
    void worker();

    std::string m_name;
    std::size_t m_max;
    std::chrono::milliseconds m_idle;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_threads = 0;
    std::size_t m_idle_threads = 0;
    bool m_stopping = false;
};

} // namespace util
