#include "speech.h"

namespace speech {

std::atomic<bool> RECORDING_LIVE{false};

void begin_stop_main_session() {
    // No session can be live yet: recognition is not built into this version.
}

void end_for_webview(App&, const std::string&, bool) {
    // No session can be live yet: recognition is not built into this version.
}

} // namespace speech
