// The notch card's panel on an X11 desktop: an override-redirect window that is never focused, sits on
// every workspace above other windows and is placed exactly, drawn with Cairo and Pango in one drawing
// area. It owns the card's machine, its timers, the pointer watches of the pill and of the open body, and
// the host through which it reaches the application. Main thread only.
#pragma once

#include "notch/host.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#ifdef TUVORA_TEST_BUILD
#include <cairo.h>
#endif

class App;

namespace notch::gtk {

// Builds the card's panel and installs it as the card. Under Wayland, or without an X11 display, the
// build fails once for good: the reason is logged, `build_failed` is set and the floating orb stands in.
void install_card(App& app);

// The card's panel over `host`, not installed; none under Wayland or without an X11 display.
std::shared_ptr<Panel> make_card(std::unique_ptr<Host> host);

#ifdef TUVORA_TEST_BUILD
// Test builds: the card as the desktop sees it.
struct CardProbe {
    bool visible = false;
    int x = 0, y = 0, width = 0, height = 0; // top-left points
    std::string phase;
    std::string name; // the accessible name
    unsigned long window = 0; // the X window
    Shape shape;              // the silhouette's shape, in points
    std::uint64_t drag_changes = 0; // owner changes of the drag selection seen so far
    struct Button {
        int x = 0, y = 0, width = 0, height = 0; // on the screen, top-left points
    };
    std::vector<Button> buttons; // the card's buttons, one per action
};
std::optional<CardProbe> probe_card();
// Test builds: the card's current look drawn into a PNG at the given scale; false without a card.
bool snapshot_card(const char* png_path, int scale);
// Test builds: the card's current look drawn into a new image (the caller destroys it); null without
// a card.
cairo_surface_t* draw_card(int scale);
// Test builds: file URIs dragged onto the card and dropped at `x` (points from its left edge), through
// the same steps as a drag from another program.
bool feed_drop(const std::vector<std::string>& uris, double x);
#endif

} // namespace notch::gtk
