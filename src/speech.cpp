#include "speech.h"

#include "app.h"

#include <utility>

namespace speech {

std::atomic<bool> RECORDING_LIVE{false};

namespace {
// Touched on the main thread only.
std::function<void()> g_main_stop;
std::function<void(const std::string&, bool)> g_webview_end;
} // namespace

void set_main_session_stop(std::function<void()> stop) { g_main_stop = std::move(stop); }

void begin_stop_main_session() {
    // Taken out first, so a stop that ends the session (and clears its entry) runs once.
    if (auto stop = std::exchange(g_main_stop, nullptr))
        stop();
}

void set_webview_end(std::function<void(const std::string&, bool)> end) { g_webview_end = std::move(end); }

void end_for_webview(App& app, const std::string& label, bool end) {
    app.queue_main([label, end] {
        if (g_webview_end)
            g_webview_end(label, end);
    });
}

} // namespace speech
