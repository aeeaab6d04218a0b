// The application handle that command bodies and feature modules receive: events to pages, work on
// the main thread, the worker and blocking pools, and the application's folders. The shell implements
// it over GTK; tests use a plain in-process one. Nothing here includes GTK.
#pragma once

#include "paths.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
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
