#include "speech.h"

namespace speech {

void end_for_webview(App&, const std::string&, bool) {
    // No session can be live yet: recognition is not built into this version.
}

} // namespace speech
