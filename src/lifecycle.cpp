#include "lifecycle.h"

#include "app.h"
#include "log.h"
#include "recordings.h"
#include "speech.h"

namespace companion {
std::atomic<bool> QUITTING{false};
}

namespace lifecycle {

Decision on_exit_request(std::optional<int> code, const Hooks& hooks) {
    bool live = speech::RECORDING_LIVE.load();
    bool begun = recordings::QUIT_BEGUN.load();
    if (!live || begun || code == k_restart_code) {
        if (hooks.set_quitting)
            hooks.set_quitting();
        if (hooks.begin_stop_speech)
            hooks.begin_stop_speech();
        return Decision::Proceed;
    }
    // Set before the exit is held back, so a second request while the task settles goes on at once.
    recordings::QUIT_BEGUN.store(true);
    if (hooks.exit_task)
        hooks.exit_task(code.value_or(0));
    return Decision::Defer;
}

void register_commands(cmd::Table& t) {
    t.add("update_restart", cmd::Mode::Async, [](const cmd::Args& a) -> cmd::Outcome {
        recordings::settle_for_exit(a.app());
        tlog::info("app_lib", "relaunching to finish an update");
        a.app().restart();
        return cmd::ok();
    });
}

} // namespace lifecycle
