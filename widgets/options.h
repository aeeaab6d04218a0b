// The command line of tuvora-widgets.
#pragma once

#include "timeline.h"
#include "views.h"

#include "util/result.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace widgets {

enum class Appearance { Auto, Light, Dark };

struct RenderRequest {
    Kind kind;
    Size size;
    Scheme scheme;
    std::filesystem::path out;
    double scale = 1;
    std::optional<Instant> now; // a fixed present moment; the clock's when none
};

struct Options {
    Mode mode = Mode::Desktop;                 // Preview: the sample stands in for a missing feed
    std::optional<std::filesystem::path> feed; // another feed file than the application's
    Appearance appearance = Appearance::Auto;
    std::optional<Size> next_up = Size::Small; // none: that widget is not shown
    std::optional<Size> due_soon = Size::Medium;
    std::optional<RenderRequest> render; // draw one widget into a PNG and exit
    bool help = false;
};

extern const char* const kUsage;

// Parses the arguments after the program name. Failures are one line for the user.
util::Result<Options> parse_options(std::span<const std::string_view> args);

} // namespace widgets
