// Draws the widgets' view models with Cairo and Pango: the ground, headings, badges, rows and notes,
// laid out as stacks of fixed rows with flexible spacers. Nothing here needs a display, so a widget can
// be drawn into an image as well as into a window.
#pragma once

#include "views.h"

#include "util/result.h"

#include <cairo.h>

#include <filesystem>
#include <string>

namespace widgets {

struct Look {
    Scheme scheme = Scheme::Light;
    std::string font = "sans-serif"; // the desktop's interface font family
    std::string mono = "monospace";  // unit codes
    bool rounded = true;             // clip to rounded corners (needs a transparent surface)
};

// Draws one widget at the origin, filling its fixed extent.
void draw_widget(cairo_t* cr, Kind kind, Size size, const Entry& entry, const Look& look,
                 const LocalTime& local);

// Draws one widget into a PNG file at `scale` pixels per point.
util::Result<void> render_png(const std::filesystem::path& file, Kind kind, Size size, const Entry& entry,
                              const Look& look, const LocalTime& local, double scale = 1);

} // namespace widgets
