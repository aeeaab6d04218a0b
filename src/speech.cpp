#include "speech.h"

#include <utility>

namespace speech {

std::atomic<bool> RECORDING_LIVE{false};

namespace {
// Touched on the main thread only.
std::function<void()> g_main_stop;
} // namespace

void set_main_session_stop(std::function<void()> stop) { g_main_stop = std::move(stop); }

void begin_stop_main_session() {
    // Taken out first, so a stop that ends the session (and clears its entry) runs once.
    if (auto stop = std::exchange(g_main_stop, nullptr))
        stop();
}

void end_for_webview(App&, const std::string&, bool) {
    // No session can be live yet: recognition is not built into this version.
}

} // namespace speech
