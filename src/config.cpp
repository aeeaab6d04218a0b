/*
 * Builds the program's fixed configuration as a value and finds a window's settings in it by exact
 * label.
 */
#include "config.h"

namespace config {

// The pointer leads into `windows`, so it is good only while this AppConfig lives and that vector
// is not changed; an unknown label gives null.
const WindowConfig* AppConfig::window(std::string_view label) const {
    for (const auto& w : windows)
        if (w.label == label)
            return &w;
    return nullptr;
}

AppConfig built_in() {
    AppConfig c;
    WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = "Tuvora";
    main.width = 1440;
    main.height = 900;
    main.min_width = 1100;
    main.min_height = 700;
    c.windows.push_back(main);
    c.updater = {
        {"endpoints", {std::string(k_update_endpoint)}},
        {"pubkey", std::string(k_update_pubkey)},
        {"_note", "The update key signs every release archive; rotate it only with a release that still "
                  "verifies under the old key."},
    };
    return c;
}

} // namespace config
