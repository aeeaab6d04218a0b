// The notch card's drawing with Cairo and Pango: the black silhouette, the two drop targets, the
// labels, the countdown's flip cards with their colon and caption, the buttons, the "done" celebration
// and the status glyph. It draws what the view holds into any Cairo context (a window or an image
// surface), so it needs no display. The card's geometry grows upwards; paths are flipped to Cairo's
// downward y here, text is laid out in Cairo's own direction.
#pragma once

#include "notch/chassis.h"
#include "notch/geometry.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_region cairo_region_t;

namespace notch::gtk {

enum class Align : std::uint8_t { Left = 0, Centre = 1, Right = 2 };

struct LabelView {
    std::string text;
    Rect frame;
    Align align = Align::Left;
};

// What the view draws.
struct CardView {
    Shape shape;
    std::optional<Layout> layout;
    std::array<LabelView, 4> labels; // A, B, C, D; an empty text or frame hides the label
    std::vector<Action> actions;
    std::optional<std::size_t> hovered;
    std::optional<Rgb> accent;
    Glyph glyph = Glyph::None;
    bool options_look = false;
    std::optional<DropSide> side;
    std::optional<Face> face;
    std::optional<double> celebration; // seconds on the face's clock
    std::string font = "Sans";         // the desktop's font family
};

// The label of a card button.
const char* button_label(Action action);

// Draws the whole card at `now` (the face's clock) into a context whose units are the view's points.
void draw(cairo_t* cr, const CardView& view, double now);

// The silhouette rasterised in points, for the window's input and bounding shapes where no compositor
// draws transparency. The caller owns the region.
cairo_region_t* silhouette_region(const Shape& shape);

} // namespace notch::gtk
