// The application handle that command bodies and feature modules receive: events to pages, work on
// the main thread, the worker and blocking pools, and the application's folders. The shell implements
// it over GTK; tests use a plain in-process one. Nothing here includes GTK.
#pragma once

#include "paths.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>

class App {
  public:
    virtual ~App() = default;

    // Sends a named event to the window with `label`, or to every window when `label` is empty.
    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload, std::string_view label = {}) = 0;
    // Runs `fn` on the main thread: at once when already there, else queued to the event loop.
    virtual void post_main(std::function<void()> fn) = 0;
    // Runs `fn` on the main thread after the current step, even when called there: a step that must
    // run again later (because what it needs is in use further up the stack) cannot run inline.
    virtual void queue_main(std::function<void()> fn) = 0;
    // Runs `fn` on the worker pool (command bodies, streams).
    virtual void spawn(std::function<void()> fn) = 0;
    // Runs `fn` on the blocking pool (files, processes, the keyring).
    virtual void spawn_blocking(std::function<void()> fn) = 0;
    virtual const Paths& paths() const = 0;
    // Raises an exit request (0 when `code` is absent); it passes the exit handler like any other.
    virtual void request_exit(std::optional<int> code) { (void)code; }
    // Exits with the restart code and starts the program again once the exit is complete.
    virtual void restart() {}
};

// Runs `fn` on the blocking pool; its result, or its exception, arrives through the future. A job the
// pool drops unrun leaves a broken promise, so a waiter never hangs on it.
template <typename F> std::future<std::invoke_result_t<F&>> start_blocking(App& app, F fn) {
    auto promise = std::make_shared<std::promise<std::invoke_result_t<F&>>>();
    auto result = promise->get_future();
    app.spawn_blocking([promise, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                fn();
                promise->set_value();
            } else {
                promise->set_value(fn());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return result;
}

// Runs `fn` on the blocking pool and waits for its result; its exception is rethrown here.
template <typename F> std::invoke_result_t<F&> wait_blocking(App& app, F fn) {
    return start_blocking(app, std::move(fn)).get();
}

// As `wait_blocking`, but nothing once `deadline` passes first (the late job still finishes; its
// result is dropped).
template <typename F>
std::optional<std::invoke_result_t<F&>> wait_blocking_until(App& app, F fn,
                                                            std::chrono::steady_clock::time_point deadline) {
    auto result = start_blocking(app, std::move(fn));
    if (result.wait_until(deadline) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}
