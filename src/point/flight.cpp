/*
 * Computes where the face rests beside a rectangle and how it gets there. landing picks the
 * resting place and the point the arrow touches; make_park wraps that in a timed curve that starts
 * from wherever the face is now. Park::origin and Park::pointer then derive position and arrow
 * purely from the stored values and the time passed in, so they can be asked in any order and
 * change nothing.
 */
#include "point/flight.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace point::flight {

namespace {

constexpr double k_tiny = 1e-9;
constexpr double k_inf = std::numeric_limits<double>::infinity();

Pointer centre(const Rect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
double length(double x, double y) { return std::hypot(x, y); }

// How far the flight has come: 1 once landed (and at once for a jump).
double progress(const Park& p, double now) {
    if (p.duration_ms <= 0)
        return 1;
    double u = (now - p.started) / p.duration_ms;
    return u > 1 ? 1 : std::max(u, 0.0);
}

} // namespace

// Slow at both ends: ease(0.25) is 0.0625 and ease(0.5) is 0.5.
double ease(double u) { return u < 0.5 ? 4 * u * u * u : 1 - std::pow(2 - 2 * u, 3) / 2; }
double smooth(double u) { return u * u * (3 - 2 * u); }
// Brings an angle difference into -pi up to, not including, pi, so turns take the short way: 3pi/2
// becomes -pi/2. fmod keeps the sign of its input, hence the correction below.
double wrap(double delta) {
    double two_pi = 2 * std::numbers::pi;
    double r = std::fmod(delta + std::numbers::pi, two_pi);
    if (r < 0)
        r += two_pi;
    return r - std::numbers::pi;
}

Landing landing(const Rect& near, const Rect& screen) {
    Pointer c = centre(near);
    Pointer f{near.x + near.w + 25, c.y};
    // 40 is the 25-point gap plus half the face; without that room before the screen's right edge,
    // the left side is tried.
    if (near.x + near.w + 40 > screen.x + screen.w - 4)
        f.x = near.x - 25;
    Pointer t = c;
    // A small rectangle is pointed at in its centre, a larger one at its edge point nearest the
    // face.
    if (!(near.w <= 56 && near.h <= 56))
        t = {std::clamp(f.x, near.x, near.x + near.w), std::clamp(f.y, near.y, near.y + near.h)};
    double dx = f.x - t.x, dy = f.y - t.y;
    double dl = length(dx, dy);
    Pointer dir = dl > k_tiny ? Pointer{dx / dl, dy / dl} : (f.x < c.x ? Pointer{-1, 0} : Pointer{1, 0});
    double sx = dir.x > k_tiny ? (near.x + near.w - t.x) / dir.x : dir.x < -k_tiny ? (near.x - t.x) / dir.x : k_inf;
    double sy = dir.y > k_tiny ? (near.y + near.h - t.y) / dir.y : dir.y < -k_tiny ? (near.y - t.y) / dir.y : k_inf;
    double s = std::min(sx, sy);
    // s is the distance from the target to the rectangle's edge; 6 points of gap and half a face
    // follow. A 40-point square gives 20 + 21 = 41 from its centre; a target already on the edge
    // gives 21, raised to 30.
    double k = std::isfinite(s) ? std::max(std::max(s, 0.0) + 6 + 15, 30.0) : 30;
    double left = screen.x, right = screen.x + screen.w, top = screen.y, bottom = screen.y + screen.h;
    // The inner max keeps the upper bound from falling below the lower one on a tiny screen, as
    // std::clamp requires.
    Pointer p{std::clamp(t.x + dir.x * k, left + 19, std::max(right - 19, left + 19)),
              std::clamp(t.y + dir.y * k, top + 43, std::max(bottom - 19, top + 43))};
    Landing out;
    out.origin = {p.x - 15, p.y - 15};
    out.target = t;
    double cl = length(c.x - p.x, c.y - p.y);
    double tl = length(t.x - p.x, t.y - p.y);
    if (cl > k_tiny)
        out.toward = {(c.x - p.x) / cl, (c.y - p.y) / cl};
    else if (tl > k_tiny)
        out.toward = {(t.x - p.x) / tl, (t.y - p.y) / tl};
    else
        out.toward = {-dir.x, -dir.y};
    out.reach = tl;
    out.aim = tl > k_tiny ? std::atan2((t.y - p.y) / tl, (t.x - p.x) / tl) : std::atan2(-dir.y, -dir.x);
    return out;
}

Pointer Park::origin(double now) const {
    double e = ease(progress(*this, now));
    double a = (1 - e) * (1 - e), b = 2 * e * (1 - e), c = e * e;
    return {a * flight_start.x + b * flight_control.x + c * flight_end.x,
            a * flight_start.y + b * flight_control.y + c * flight_end.y};
}

Arrow Park::pointer(double now) const {
    double u = progress(*this, now);
    double e = ease(u);
    // The curve's derivative gives the direction of travel, which the arrow follows early in the
    // flight.
    double vx = 2 * (1 - e) * (flight_control.x - flight_start.x) + 2 * e * (flight_end.x - flight_control.x);
    double vy = 2 * (1 - e) * (flight_control.y - flight_start.y) + 2 * e * (flight_end.y - flight_control.y);
    double vl = length(vx, vy);
    double r0 = vl > k_tiny ? std::atan2(vy / vl, vx / vl) : aim;
    // Over the last 45% of the time the arrow turns from the travel direction to its final aim,
    // and its length moves to `reach`.
    double sigma = smooth(std::clamp((u - 0.55) / 0.45, 0.0, 1.0));
    double r = r0 + sigma * wrap(aim - r0);
    Arrow out;
    double l0 = 30;
    if (from_arrow) {
        auto [a0, len0] = *from_arrow;
        // Over the first 30% the arrow swings out of the replaced arrow's angle, so a change of
        // target shows no jump.
        double kappa = smooth(std::clamp(u / 0.3, 0.0, 1.0));
        r = a0 + kappa * wrap(r - a0);
        out.alpha = 1;
        l0 = len0;
    } else {
        out.alpha = smooth(std::min((now - started) / 120, 1.0));
    }
    out.angle = r;
    out.length = l0 + sigma * (reach - l0);
    return out;
}

Pointer face_origin(const std::optional<Park>& park, const Pointer& pointer_at, double now) {
    if (!park)
        return {pointer_at.x + 14, pointer_at.y + 16};
    return park->origin(now);
}

Park make_park(const Rect& near, const Rect& screen, bool visible, const std::optional<Park>& current,
               const Pointer& pointer_at, double now) {
    Landing l = landing(near, screen);
    Park p;
    // A hidden face starts at its landing place, which makes the distance and duration 0.
    p.flight_start = visible ? face_origin(current, pointer_at, now) : l.origin;
    if (visible && current) {
        Arrow a = current->pointer(now);
        p.from_arrow = std::make_pair(a.angle, a.length);
    }
    Pointer s = p.flight_start, e = l.origin;
    double d = length(e.x - s.x, e.y - s.y);
    // The midpoint pushed sideways by a quarter of the distance: from (0, 0) to (400, 0) the
    // control point is (200, -100), an upward bow.
    p.flight_control = {(s.x + e.x) / 2 + (e.y - s.y) * 0.25, (s.y + e.y) / 2 - (e.x - s.x) * 0.25};
    // 400 points take 460 ms; from about 822 points on, the cap of 650 ms applies.
    p.duration_ms = d < 1 ? 0 : std::clamp(0.45 * d + 280, 280.0, 650.0);
    p.started = now;
    p.parked_pointer = pointer_at;
    p.flight_end = l.origin;
    p.toward = l.toward;
    p.target = l.target;
    p.reach = l.reach;
    p.aim = l.aim;
    return p;
}

} // namespace point::flight
