// Shared state is its data and its mutex in one type.
#pragma once

#include <mutex>
#include <utility>

namespace util {

template <typename T> class Locked {
  public:
    Locked() = default;
    explicit Locked(T value) : m_value(std::move(value)) {}

    template <typename F> decltype(auto) with(F&& f) {
        std::lock_guard lock(m_mutex);
        return f(m_value);
    }
    template <typename F> decltype(auto) with(F&& f) const {
        std::lock_guard lock(m_mutex);
        return f(m_value);
    }

  private:
    mutable std::mutex m_mutex;
    T m_value{};
};

} // namespace util
