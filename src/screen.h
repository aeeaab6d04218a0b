// The popover's window screenshot: the student picks one window with the pointer and the picture
// comes back as base64 PNG text; and whether Tuvora may look at other windows at all (always on X11,
// which has no such permission; never in a Wayland session).
#pragma once

#include "commands.h"
#include "point/capture.h"

#include <functional>
#include <memory>

namespace screen {

inline constexpr const char* k_none_picked = "No window was picked";
inline constexpr std::size_t k_png_cap = 5'200'000;

// The popover's part in a pick: it steps aside while the student picks and comes back focused.
struct Popover {
    // Hides "wemi-popover" when it exists; answers whether it did.
    std::function<bool()> hide;
    std::function<void()> show_and_focus;
};

struct Deps {
    std::shared_ptr<point::WindowSystem> windows;
    std::function<std::unique_ptr<point::Picker>()> picker;
    Popover popover;
};

// The answer of one pick: base64 PNG text or the sentence for the student.
util::Result<std::string> capture(Deps& deps);

void register_commands(cmd::Table& table, std::shared_ptr<Deps> deps);

} // namespace screen
