/*
 * Turns a look, a shape and a clock into plain values, keeping no state between calls. The layout
 * starts from a strip as tall as the top inset, places what that strip holds, then lets the look
 * fill the area beneath it; its buttons are what press_at tests a click against. The outline is
 * built from segments whose rounded corners all come from one helper. Card colours run from a
 * background, through the paused dulling, to a foreground picked by the brightness of the result.
 */
#include "notch/geometry.h"

#include <algorithm>
#include <cmath>

namespace notch {
namespace {

// A quarter corner from p0 to p2 around the corner point c, as the cubic that approximates it.
Segment corner(Point p0, Point c, Point p2) {
    // With 2/3 the cubic is exactly the quadratic curve whose single control point is c: for p0.x
    // = 0 and c.x = 9, c1.x is 6.
    constexpr double k = 2.0 / 3.0;
    const Point c1{p0.x + k * (c.x - p0.x), p0.y + k * (c.y - p0.y)};
    const Point c2{p2.x + k * (c.x - p2.x), p2.y + k * (c.y - p2.y)};
    return {SegmentKind::Curve, c1, c2, p2};
}

Segment move(Point p) {
    return {SegmentKind::Move, p, {}, {}};
}
Segment line(Point p) {
    return {SegmentKind::Line, p, {}, {}};
}
Segment close() {
    return {SegmentKind::Close, {}, {}, {}};
}

struct Stop {
    double at;
    double r, g, b; // of 255
};

// Stops must rise strictly, because ramp divides by the distance between neighbours.
constexpr std::array<Stop, 5> k_ramp = {{
    {0.0, 78, 26, 36},
    {0.34, 142, 44, 61},
    {0.62, 185, 72, 90},
    {0.86, 217, 143, 120},
    {1.0, 237, 187, 146},
}};

// Blends linearly within the first segment whose upper stop reaches t: 0.48 lies halfway between
// 0.34 and 0.62, so red is 163.5 / 255. Above 1, or for NaN, no comparison holds and the last stop
// is returned; below 0 the first segment is extended.
Rgb ramp(double t) {
    for (std::size_t i = 1; i < k_ramp.size(); ++i) {
        const Stop& lo = k_ramp[i - 1];
        const Stop& hi = k_ramp[i];
        if (t <= hi.at) {
            const double f = (t - lo.at) / (hi.at - lo.at);
            return {(lo.r + (hi.r - lo.r) * f) / 255.0, (lo.g + (hi.g - lo.g) * f) / 255.0,
                    (lo.b + (hi.b - lo.b) * f) / 255.0};
        }
    }
    const Stop& last = k_ramp.back();
    return {last.r / 255.0, last.g / 255.0, last.b / 255.0};
}

// Undoes the sRGB transfer curve, because luminance weights apply to linear light; the curve has a
// straight part near black.
double linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

Layout layout(std::uint8_t look, std::uint8_t sub, const Shape& shape, double n, double t) {
    const double w = shape.inner_width;
    const double h = shape.inner_height;
    const double p = shape.pad;
    const double W = shape.panel_width();
    // The strip beside the notch fills y from d to h; everything below d belongs to the look.
    const double d = h - t;
    // Two targets share the width with three gaps of 10: for w = 330, m is 150, and the second
    // target ends 10 short of the inner right edge.
    const double m = (w - 30) / 2;
    const double o = std::max(m, 0.0);
    const double r = std::max(d - 18, 0.0);
    const double v = std::max(w - 36, 0.0);
    // The notch is centred in the panel, so c is its right edge and (W - n) / 2 its left one.
    const double c = (n + W) / 2;

    Layout out;
    auto& f = out.frames;
    f[0] = {p + 26, (t - 16) / 2 + d, std::max((W - n) / 2 - 6 - (p + 26), 0.0), 16};
    f[1] = {c + 6, (t - 16) / 2 + d, std::max(W - p - 14 - (c + 6), 0.0), 16};
    out.dots[0] = {p + 17, h - t / 2, 7};
    // Halfway between the notch's right edge c and the inner right edge W - p.
    out.dots[1] = {(W + c - p) / 2, h - t / 2, 6};
    out.targets[0] = {p + 10, 10, o, r};
    out.targets[1] = {p + 20 + m, 10, o, r};

    switch (look) {
    case 0:
    case 4:
        break;
    case 1:
        f[2] = {p + 18, (d - 18) / 2, v, 18};
        out.centred = true;
        break;
    case 2:
        f[2] = {p + 18, d - 28, v, 18};
        f[3] = {p + 18, d - 52, v, 18};
        break;
    case 3: {
        // Centres an 18-high label in a target that starts at y = 10.
        const double l = (r - 18) / 2 + 10;
        // An odd sub keeps both targets, each with a label inset by 8; an even one replaces them
        // with a single target across the card.
        if (sub % 2 == 1) {
            f[2] = {p + 18, l, std::max(o - 16, 0.0), 18};
            f[3] = {p + 28 + m, l, std::max(o - 16, 0.0), 18};
        } else {
            const double whole = std::max(w - 20, 0.0);
            out.targets[0] = {p + 10, 10, whole, r};
            out.targets[1] = {};
            f[2] = {p + 18, l, std::max(whole - 16, 0.0), 18};
        }
        out.centred = true;
        break;
    }
    case 6:
    case 7: {
        f[2] = {p + 18, d - 30, v, 18};
        f[3] = {p + 18, d - 50, v, 18};
        const std::size_t count = std::min<std::size_t>(look == 6 ? sub : 3, 4);
        // Leaves before the division by k below.
        if (count == 0)
            break;
        const double k = static_cast<double>(count);
        // The buttons share v less the gaps of 8, up to 116 each: with v = 264, three get about
        // 82.7, while a single one stops at 116 and x0 centres it.
        const double b = std::clamp((v - 8 * (k - 1)) / k, 0.0, 116.0);
        const double x0 = p + (w - (8 * (k - 1) + b * k)) / 2;
        for (std::size_t i = 0; i < count; ++i)
            out.buttons[i] = {x0 + static_cast<double>(i) * (b + 8), 12, b, 26};
        break;
    }
    default:
        // The pill: one centred line across the whole panel.
        f[0] = {};
        f[1] = {};
        f[2] = {12, (h - 16) / 2, std::max(W - 24, 0.0), 16};
        out.centred = true;
        break;
    }
    return out;
}

Outline outline(const Shape& shape) {
    const double w = shape.inner_width;
    const double h = shape.inner_height;
    const double p = shape.pad;
    const double W = shape.panel_width();
    Outline path;
    if (p <= 0) {
        // Half of each side is the limit, so opposite corners meet at most and never overlap.
        const double q = std::min({shape.radius, h / 2, W / 2});
        path.push(move({q, 0}));
        path.push(line({W - q, 0}));
        path.push(corner({W - q, 0}, {W, 0}, {W, q}));
        path.push(line({W, h - q}));
        path.push(corner({W, h - q}, {W, h}, {W - q, h}));
        path.push(line({q, h}));
        path.push(corner({q, h}, {0, h}, {0, h - q}));
        path.push(line({0, q}));
        path.push(corner({0, q}, {0, 0}, {q, 0}));
        // This is the tenth segment, which fills Outline's capacity; one more would need a larger
        // Few.
        path.push(close());
        return path;
    }
    const double e = std::min(p, h / 2);
    // The lower corners get only the height the ears leave: with h = 40, p = 12 and a radius of
    // 30, e is 12 and u is 28.
    const double u = std::max(std::min({shape.radius, h - e, w / 2}), 0.0);
    // The ears curve inwards from the screen's top edge, so the card seems to grow out of it.
    path.push(move({0, h}));
    path.push(corner({0, h}, {e, h}, {e, h - e}));
    path.push(line({e, u}));
    path.push(corner({e, u}, {e, 0}, {e + u, 0}));
    path.push(line({W - e - u, 0}));
    path.push(corner({W - e - u, 0}, {W - e, 0}, {W - e, u}));
    path.push(line({W - e, h - e}));
    path.push(corner({W - e, h - e}, {W - e, h}, {W, h}));
    path.push(close());
    return path;
}

std::optional<std::size_t> press_at(const Layout& layout, std::size_t count, double x, double y) {
    const std::size_t n = std::min<std::size_t>(count, layout.buttons.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Rect& b = layout.buttons[i];
        // An absent button must be skipped, since with inclusive edges its empty rectangle would
        // still contain its own corner.
        if (b.width > 0 && x >= b.x && x <= b.x + b.width && y >= b.y && y <= b.y + b.height)
            return i;
    }
    return std::nullopt;
}

Rgb accent_ramp(double t) { return ramp(t); }

CardColours card_colours(const Clock& clock) {
    Rgb bg;
    switch (clock.style) {
    case ClockStyle::Block: {
        // NaN passes through std::clamp and would make ramp return its last stop, so it is mapped
        // to the start.
        const double progress = std::isnan(clock.progress) ? 0.0 : std::clamp(clock.progress, 0.0, 1.0);
        bg = ramp(progress);
        break;
    }
    case ClockStyle::Break: {
        // Starts at the ramp's lightest colour and, at progress 1, has gone a fifth of the way to
        // a paler one.
        const double s = 0.2 * clock.progress;
        bg = {0.929412 + 0.030588 * s, 0.733333 + 0.166667 * s, 0.572549 + 0.267451 * s};
        break;
    }
    case ClockStyle::CheckIn:
        bg = {237 / 255.0, 187 / 255.0, 146 / 255.0};
        break;
    }
    if (clock.paused) {
        const double grey = 0.3 * bg.r + 0.59 * bg.g + 0.11 * bg.b;
        // Keeps 35% of each channel's distance from grey, then darkens: 0.9 around a grey of 0.5
        // becomes 0.512.
        auto dull = [grey](double ch) { return (grey + 0.35 * (ch - grey)) * 0.8; };
        bg = {dull(bg.r), dull(bg.g), dull(bg.b)};
    }
    // Measured after the dulling, so the text contrasts with the background actually drawn.
    const double lum = 0.2126 * linear(bg.r) + 0.7152 * linear(bg.g) + 0.0722 * linear(bg.b);
    const Rgb fg = lum > 0.3 ? Rgb{0.305882, 0.101961, 0.141176} : Rgb{0.996, 0.957, 0.925};
    return {bg, fg};
}

} // namespace notch
