#include "recordings.h"

#include "app.h"
#include "speech.h"

#include <thread>

namespace recordings {

std::atomic<bool> QUIT_BEGUN{false};
std::atomic<bool> QUIT_FILED{false};

Clock Clock::real() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }};
}

void settle_for_exit(App& app, const Clock& clock) {
    if (!speech::RECORDING_LIVE.load(std::memory_order_acquire))
        return;
    QUIT_FILED.store(false, std::memory_order_release);
    app.emit("recording://quit", nullptr, "main");
    auto start = clock.now();
    // Whole elapsed seconds, so the wait ends once four full seconds have gone by.
    auto whole_seconds = [&] {
        return std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start).count();
    };
    while (whole_seconds() < 4 && !QUIT_FILED.load(std::memory_order_acquire))
        clock.sleep(std::chrono::milliseconds(50));
}

void register_commands(cmd::Table& t) {
    t.add("recording_quit_done", cmd::Mode::Sync, [](const cmd::Args&) {
        QUIT_FILED.store(true, std::memory_order_release);
        return cmd::ok();
    });
}

} // namespace recordings
