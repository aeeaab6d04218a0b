// The screens as GDK knows them, for placing the card and the companion windows. GTK positions are
// logical points with the origin at the top left of the primary screen, as everything here uses.
#pragma once

#include "companion/windows.h"

#include <optional>
#include <string>
#include <vector>

namespace notch::gtk {

struct ScreenInfo {
    companion::Area frame;   // the whole screen
    companion::Area visible; // without panels and docks
    bool primary = false;
    int scale = 1; // device pixels per point
};

// Every screen, the primary one first (main thread).
std::vector<ScreenInfo> screens();

// The visible area of the screen under the point, or of the first screen when no screen holds it;
// none without screens or off the main thread.
std::optional<companion::Area> visible_area_at(double x, double y);

// The local files of a drop's "text/uri-list": file URIs whose host is empty or "localhost", in order,
// at most the card's eight.
std::vector<std::string> local_paths(const std::vector<std::string>& uris);

} // namespace notch::gtk
