// How the program ends and relaunches: the handler every exit request passes through, and the
// restart command that finishes an update. An exit request that arrives while a lecture is being
// recorded is held back once, so the interface can save the recording first.
#pragma once

#include "commands.h"

#include <atomic>
#include <functional>
#include <optional>

class App;

namespace companion {
// The application is quitting: closing "main" really closes it (set once, never cleared).
extern std::atomic<bool> QUITTING;
} // namespace companion

namespace lifecycle {

// The exit code of a restart request: the largest signed 32-bit value.
inline constexpr int k_restart_code = 2147483647;

enum class Decision { Proceed, Defer };

struct Hooks {
    std::function<void()> set_quitting;      // from now on "main" really closes
    std::function<void()> begin_stop_speech; // orderly stop of the main thread's live session
    std::function<void(int code)> exit_task; // settles the recording, then asks to exit with code
};

// Decides one exit request (main thread). Proceed lets the exit go on; Defer holds it back and has
// started the exit task, whose own request will then go on.
Decision on_exit_request(std::optional<int> code, const Hooks& hooks);

// update_restart
void register_commands(cmd::Table& table);

} // namespace lifecycle
