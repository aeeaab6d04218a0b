// The notch card's geometry and colours, as pure computations for the drawing code: where the labels,
// status dots, drop targets and buttons sit for each look, the black silhouette that merges with the
// top of the screen, which button a click hit, and the colours of the countdown cards. Coordinates are
// points in the panel's own space, origin at the bottom left, y growing upwards.
#pragma once

#include "notch/machine.h"
#include "notch/text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace notch {

// The card's shape: inner width w, height h, side pad p and corner radius; the panel is w + 2p wide.
struct Shape {
    double inner_width = 0;
    double inner_height = 0;
    double pad = 0;
    double radius = 0;

    double panel_width() const { return inner_width + 2 * pad; }
    bool operator==(const Shape&) const = default;
};

// A rectangle of width or height 0 is absent.
struct Rect {
    double x = 0, y = 0, width = 0, height = 0;

    bool present() const { return width > 0 && height > 0; }
    bool operator==(const Rect&) const = default;
};

struct Dot {
    double x = 0, y = 0, diameter = 0;
    bool operator==(const Dot&) const = default;
};

enum class Label : std::uint8_t { A = 0, B = 1, C = 2, D = 3 }; // line, value, line2, value2

struct Layout {
    std::array<Rect, 4> frames; // by Label
    std::array<Dot, 2> dots;
    std::array<Rect, 2> targets; // look 3: "file", then "ask"
    std::array<Rect, 4> buttons; // looks 6 and 7
    bool centred = false;        // labels C and D are centred

    bool operator==(const Layout&) const = default;
};

// Looks: 0 resting, 1 said, 2 peek, 3 drag, 4 open, 5 pill, 6 block peek, 7 check-in.
Layout layout(std::uint8_t look, std::uint8_t sub, const Shape& shape, double notch_width, double top_inset);

struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// One path segment; these map one to one onto Cairo's move_to, line_to, curve_to and close_path.
enum class SegmentKind : std::uint8_t { Move, Line, Curve, Close };
struct Segment {
    SegmentKind kind = SegmentKind::Close;
    Point p1; // Move, Line: the point; Curve: the first control point
    Point p2; // Curve: the second control point
    Point p3; // Curve: the end point

    bool operator==(const Segment&) const = default;
};
using Outline = Few<Segment, 10>;

// The pill's rounded rectangle when the pad is 0 or less, else the notch card with concave ears that
// join the screen's top edge.
Outline outline(const Shape& shape);

// The first of the layout's first `count` buttons (at most 4) that contains the point, edges included.
std::optional<std::size_t> press_at(const Layout& layout, std::size_t count, double x, double y);

struct Rgb {
    double r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct CardColours {
    Rgb background;
    Rgb foreground;
    bool operator==(const CardColours&) const = default;
};

CardColours card_colours(const Clock& clock);

// The accent ramp of the buttons and the confetti, from 0 (deep) to 1 (light).
Rgb accent_ramp(double t);

} // namespace notch
