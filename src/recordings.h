// Lecture recordings: the exit handshake that lets the interface save a live recording before the
// program quits. The recording store itself comes with the recordings feature.
#pragma once

#include "commands.h"

#include <atomic>
#include <chrono>
#include <functional>

class App;

namespace recordings {

// The handshake has begun (set once by the exit handler, never cleared).
extern std::atomic<bool> QUIT_BEGUN;
// The interface has answered "recording://quit".
extern std::atomic<bool> QUIT_FILED;

// The clock the handshake waits on; tests pass one that advances without sleeping.
struct Clock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    static Clock real();
};

// When a recording is live: asks "main" to stop and save it, and waits in steps of 50 ms until the
// interface answers or 4 whole seconds have passed. Returns at once when nothing is recording.
void settle_for_exit(App& app, const Clock& clock = Clock::real());

// recording_quit_done
void register_commands(cmd::Table& table);

} // namespace recordings
