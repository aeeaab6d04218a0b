// What the overlay has painted, in root pixels, for the capture's blanking of our own windows: the
// overlay covers a whole screen, but only its painted pixels may be blanked out of a capture.
#pragma once

#include <optional>
#include <vector>

namespace point::painted {

struct Box {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The overlay window's X id and its painted boxes; each frame replaces the last.
void publish(unsigned long window, std::vector<Box> boxes);
// The boxes last published for `window`, absent when that window never published any.
std::optional<std::vector<Box>> of(unsigned long window);

} // namespace point::painted
