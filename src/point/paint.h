// Painting the overlay's state with Cairo and Pango into any cairo_t whose origin is the covered
// screen's top-left corner (so tests paint into image surfaces). Cairo is y-down like the screen,
// so shapes are placed in local screen points: X − covered.x, Y − covered.y.
#pragma once

#include "point/caption.h"
#include "point/overlay.h"

#include <cairo.h>

#include <vector>

namespace point::paint {

// Paints one frame at `now`; answers the bounds of what it painted (local points), empty when nothing.
Rect draw(cairo_t* cr, const overlay::State& s, double now);

// Clears what the last frame painted (its bounds), which is all a frame needs erased: the rest of
// the surface is still clear.
void erase(cairo_t* cr, const Rect& last);

// A caption's size through Pango, in the tone's font ("Sans" 12.5 or 14 absolute).
caption::Extent measure(std::string_view text, caption::Tone tone);

// Where the caption bubble sits beside the face (screen points), as the painter places it.
Rect bubble_rect(const overlay::State& s, const Pointer& face, double w, double h);

// The runs of pixels painted at 50 % opacity or more inside `bounds` of an ARGB32 surface, as a
// list of rectangles in the surface's pixels. An uncomposited screen shows the window only there.
std::vector<cairo_rectangle_int_t> opaque_runs(cairo_surface_t* surface, const Rect& bounds);

} // namespace point::paint
