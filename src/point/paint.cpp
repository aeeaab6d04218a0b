/*
 * Paints one overlay frame with Cairo and Pango, and gives the window code what it needs around
 * that frame: text sizes, the area to erase and the pixels that are solid enough to show. draw
 * wraps the context, the state and the time in a Painter, which paints from back to front: hover,
 * lasso, marks, then ping, arrow, face and caption. Shapes go through fill or stroke_path, which
 * widen the shared bounds before painting. The bounds draw returns are what erase takes before the
 * next frame and what limits the scan in opaque_runs. Captions fit their bubble only while measure
 * and draw_caption use the same font sizes.
 */
#include "point/paint.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace point::paint {

namespace {

using flight::k_face;

// Channels run from 0 to 1, as Cairo takes them. The divisions below need 255.0, since 18 / 255 in
// integers would be 0.
struct Rgb {
    double r, g, b;
};
constexpr Rgb k_ink{0.847, 0.231, 0.306};
constexpr Rgb k_white{1, 1, 1};
constexpr Rgb k_black{0, 0, 0};
constexpr Rgb k_bubble{18 / 255.0, 17 / 255.0, 22 / 255.0};
constexpr Rgb k_label_bg{0.102, 0.098, 0.114};
constexpr Rgb k_glow{216 / 255.0, 59 / 255.0, 78 / 255.0};

void colour(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// The bounds of everything painted this frame, so the shape pass scans only there.
struct Bounds {
    // Starts inside out, so the first add replaces all four edges. If nothing is added, l stays
    // greater than r and rect() answers an empty rectangle.
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    void add(double x0, double y0, double x1, double y1) {
        l = std::min(l, x0);
        t = std::min(t, y0);
        r = std::max(r, x1);
        b = std::max(b, y1);
    }
    // Must run before the path is painted, because cairo_fill and cairo_stroke consume it. Stroke
    // extents also depend on the line width, cap and join, so those have to be set first. Cairo
    // ignores the surface's size here, so the bounds can reach past the screen.
    void extents(cairo_t* cr, bool stroke) {
        double x0, y0, x1, y1;
        if (stroke)
            cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
        else
            cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
        add(x0, y0, x1, y1);
    }
    Rect rect() const { return l > r ? Rect{} : Rect{l, t, r - l, b - t}; }
};

// Lives for one draw call and only borrows the context and the state. Coordinates stay in screen
// points until lx and ly subtract the covered screen's corner; mixing the two goes unnoticed on a
// screen at the origin and shifts shapes on any other.
struct Painter {
    cairo_t* cr;
    const overlay::State& s;
    double now;
    Bounds bounds;

    double lx(double x) const { return x - s.covered.x; }
    double ly(double y) const { return y - s.covered.y; }

    void fill(Rgb c, double a) {
        colour(cr, c, a);
        bounds.extents(cr, false);
        cairo_fill(cr);
    }
    void stroke_path(Rgb c, double a, double width) {
        colour(cr, c, a);
        cairo_set_line_width(cr, width);
        bounds.extents(cr, true);
        cairo_stroke(cr);
    }

    void rounded(double x, double y, double w, double h, double r) {
        // The radius is cut to half the shorter side so that opposite corners cannot overlap: 12
        // on a box 16 high becomes 8. A box with no width or height falls through to the plain
        // rectangle.
        r = std::min({r, w / 2, h / 2});
        if (r <= 0) {
            cairo_rectangle(cr, x, y, w, h);
            return;
        }
        // Without a new sub-path Cairo would join the first arc to whatever point came before. The
        // straight sides need no calls of their own, since each arc is linked to the end of the
        // last one.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
        cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
        cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
        cairo_close_path(cr);
    }

    // Needs at least one point and n no larger than the list; stroke ensures both, and draw_lasso
    // calls it directly only with more than four points.
    void polyline(const std::vector<Pointer>& pts, std::size_t n) {
        cairo_move_to(cr, pts[0].x, pts[0].y);
        for (std::size_t i = 1; i < n; ++i)
            cairo_line_to(cr, pts[i].x, pts[i].y);
    }

    // A mark line: a white halo under the ink so it reads on dark and light alike.
    void stroke(const std::vector<Pointer>& pts, double width, double alpha, std::size_t n) {
        n = std::min(n, pts.size());
        // One point makes no line, so a mark whose reveal has reached fewer than two points paints
        // nothing yet.
        if (n < 2)
            return;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        polyline(pts, n);
        // The halo is 3.5 wider than the ink, which leaves 1.75 showing on either side. The path
        // is laid again for the ink because stroking the halo used it up.
        stroke_path(k_white, alpha * 0.78, width + 3.5);
        polyline(pts, n);
        stroke_path(k_ink, alpha, width);
    }
    void stroke(const std::vector<Pointer>& pts, double width, double alpha) { stroke(pts, width, alpha, pts.size()); }

    void draw_hover(const Rect& h) {
        rounded(lx(h.x) - 2, ly(h.y) - 1, h.w + 4, h.h + 2, 3);
        fill(k_ink, 0.12);
        // The line lies 2 points below the box, while the wash above overhangs it by 2 at the
        // sides and 1 at top and bottom.
        double y = ly(h.y) + h.h + 2;
        stroke({{lx(h.x), y}, {lx(h.x) + h.w, y}}, 2, 0.85 / 1.0, 2);
    }

    void draw_lasso() {
        const auto& p = s.lasso_points;
        double a = s.answered ? 0.35 : 1;
        double extent = 0;
        // The farthest distance from the first point, not the length of the path, so a hand
        // trembling on one spot still counts as a click below. Indexing p[0] relies on draw
        // calling this only with points present.
        for (const auto& q : p)
            extent = std::max(extent, std::hypot(q.x - p[0].x, q.y - p[0].y));
        std::vector<Pointer> local;
        for (const auto& q : p)
            local.push_back({lx(q.x), ly(q.y)});
        // A closed lasso that never got 6 points away from its start is shown as a ring round that
        // start. The 18-point box has a half-width of 9 and ellipse adds 4, giving a radius of
        // about 13.
        if (extent < 6 && s.lasso_closed) {
            stroke(ellipse({local[0].x - 9, local[0].y - 9, 18, 18}), 2.5, a);
            return;
        }
        // The wash closes the shape back to its first point, but the stroke below follows only the
        // points that were drawn, so the gap between the ends stays visible.
        if (s.lasso_closed && local.size() > 4) {
            polyline(local, local.size());
            cairo_close_path(cr);
            fill(k_ink, a * 0.08);
        }
        stroke(local, 2.5, a * 0.9);
    }

    void draw_mark(const overlay::Drawn& d) {
        double p = overlay::reveal(now - d.started);
        double f = d.faded ? 0.32 : 1;
        const Rect& r = d.mark.rect;
        double x = lx(r.x), y = ly(r.y), w = r.w, h = r.h;
        // How many of n points the reveal has reached, rounded up. For the 81 points of an ellipse
        // at p = 0.5 this is ceil(40.5) = 41.
        auto shown = [&](std::size_t n) { return std::min<std::size_t>(static_cast<std::size_t>(std::ceil(p * double(n))), n); };
        const std::string& k = d.mark.kind;
        // A box is stroked whole from the first frame; it does not use the reveal.
        if (k == "box") {
            stroke(densify({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}, 24), 2.5, f);
        } else if (k == "circle") {
            auto pts = ellipse({x, y, w, h});
            stroke(pts, 3, f, shown(pts.size()));
        } else if (k == "bracket") {
            // A bracket down the left edge with 8-point arms turned to the right. Three segments
            // of 12 steps and the final corner make 37 points, so the reveal moves evenly along
            // each segment.
            auto pts = densify({{x + 8, y}, {x, y}, {x, y + h}, {x + 8, y + h}}, 12);
            stroke(pts, 3, f, shown(pts.size()));
        } else if (k == "underline") {
            // Runs through the middle of the rectangle's height, not its lower edge. The 30 steps
            // are what make it grow: with just its two ends, stroke would paint nothing until p
            // passed 0.5 and then the whole line.
            auto pts = densify({{x, y + h / 2}, {x + w, y + h / 2}}, 30);
            stroke(pts, 3.5, f, shown(pts.size()));
        } else if (k == "highlight") {
            rounded(x, y, w, h, 3);
            // A highlight has no line to draw out, so its reveal is a fade: the opacity rises with
            // p to 0.24, or to about 0.077 when the mark is faded.
            fill(k_ink, 0.24 * p * f);
        } else if (k == "arrow") {
            // An arrow is placed by its two ends alone and ignores the rectangle; without both
            // ends nothing is painted.
            if (!d.mark.from || !d.mark.to)
                return;
            Pointer a{lx(d.mark.from->x), ly(d.mark.from->y)};
            Pointer b{lx(d.mark.to->x), ly(d.mark.to->y)};
            auto pts = densify({a, b}, 40);
            stroke(pts, 3, f, shown(pts.size()));
            // The head waits until the shaft has nearly arrived. Each barb runs 13 points back
            // from the tip, 0.5 radians (about 29 degrees) to either side of the shaft.
            if (p > 0.85) {
                double th = std::atan2(b.y - a.y, b.x - a.x);
                for (double side : {-0.5, 0.5})
                    stroke({{b.x - 13 * std::cos(th + side), b.y - 13 * std::sin(th + side)}, b}, 3, f);
            }
        } else if (k == "label" && d.label) {
            draw_label(d);
        }
    }

    // The caller owns the returned layout and must g_object_unref it. The description can be freed
    // here because the layout keeps its own copy. An absolute size is used so that the font's
    // resolution setting does not scale the text away from the point sizes used for the boxes.
    PangoLayout* layout(const std::string& text, double size, PangoWeight weight) {
        PangoLayout* l = pango_cairo_create_layout(cr);
        PangoFontDescription* fd = pango_font_description_from_string("Sans");
        pango_font_description_set_absolute_size(fd, size * PANGO_SCALE);
        pango_font_description_set_weight(fd, weight);
        pango_layout_set_font_description(l, fd);
        pango_font_description_free(fd);
        pango_layout_set_text(l, text.c_str(), -1);
        return l;
    }

    void draw_label(const overlay::Drawn& d) {
        std::string text = caption::collapse(d.mark.text.value_or(""));
        if (text.empty() || d.label_alpha <= 0)
            return;
        PangoLayout* l = layout(text, 13, PANGO_WEIGHT_SEMIBOLD);
        int tw = 0, th = 0;
        pango_layout_get_pixel_size(l, &tw, &th);
        // The text gets 6 points at either side and 2 above and below. The box is centred over the
        // mark, its lower edge 6 points above it: text 50 wide over a mark at local x 100 and 80
        // wide gives a box 62 wide starting at 140 - 31 = 109.
        double w = tw + 12, h = th + 4;
        const Rect& r = d.mark.rect;
        double x = lx(r.x) + r.w / 2 - w / 2, y = ly(r.y) - 6 - h;
        cairo_rectangle(cr, x, y, w, h);
        fill(k_label_bg, 0.92 * d.label_alpha);
        colour(cr, k_white, d.label_alpha);
        cairo_move_to(cr, x + 6, y + 2);
        pango_cairo_show_layout(cr, l);
        g_object_unref(l);
    }

    void draw_ping(const flight::Park& park) {
        // Time since the flight ended, so the ring stays away while the face is still moving and
        // plays once over 420 ms.
        double t = now - park.started - park.duration_ms;
        if (t < 0 || t >= 420)
            return;
        double k = 1 - t / 420;
        // The ring grows from radius 6 to 22, fast at first, while its opacity falls evenly.
        // Halfway, at 210 ms, k is 0.5, the radius 18 and the opacity 0.25.
        double r = (1 - k * k) * 16 + 6;
        cairo_new_sub_path(cr);
        cairo_arc(cr, lx(park.target.x), ly(park.target.y), r, 0, 2 * std::numbers::pi);
        stroke_path(k_ink, k * 0.5, 2);
    }

    void draw_arrow(const flight::Park& park, const Pointer& o) {
        flight::Arrow a = park.pointer(now);
        if (a.alpha <= 0.01)
            return;
        // The tip lies a.length away from the point 15 in and 15 down from the face's corner, in
        // the direction of a.angle. It stays in screen points; lx and ly are applied once, when
        // the glyph's corners are placed.
        Pointer tip{o.x + 15 + std::cos(a.angle) * a.length, o.y + 15 + std::sin(a.angle) * a.length};
        static constexpr std::array<Pointer, 7> glyph = {
            Pointer{0, 0}, {0, 16.7}, {4.2, 13}, {7.9, 20}, {10.7, 18.8}, {7.2, 12.1}, {12.6, 12.1}};
        double dd = std::hypot(12.6, 12.1);
        // Finds the turn that makes the glyph point along a.angle. The unit vectors of the two
        // edges leaving the tip, (0, 1) and (12.6, 12.1) / dd, add up to the direction from the
        // tip into the body, about 67 degrees; adding pi gives the way the tip points, about 247.
        // For an arrow to the right the turn is -247 degrees, which puts the body on the left of
        // the tip.
        double rho = a.angle - (std::atan2(16.7 / 16.7 + 12.1 / dd, 0 + 12.6 / dd) + std::numbers::pi);
        std::array<Pointer, 7> pts;
        for (std::size_t i = 0; i < glyph.size(); ++i)
            pts[i] = {lx(tip.x + std::cos(rho) * glyph[i].x - std::sin(rho) * glyph[i].y),
                      ly(tip.y + std::sin(rho) * glyph[i].x + std::cos(rho) * glyph[i].y)};
        // The offset is added after the turn, so the shadows fall straight down whatever way the
        // arrow points. Each fill or stroke consumes the path, hence a fresh call before every
        // one.
        auto path = [&](double dy) {
            cairo_move_to(cr, pts[0].x, pts[0].y + dy);
            for (std::size_t i = 1; i < pts.size(); ++i)
                cairo_line_to(cr, pts[i].x, pts[i].y + dy);
            cairo_close_path(cr);
        };
        // Shadows fall below the glyph.
        path(2);
        fill(k_black, a.alpha * 0.16);
        path(1);
        fill(k_black, a.alpha * 0.14);
        path(0);
        fill(k_ink, a.alpha);
        path(0);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        stroke_path(k_white, a.alpha, 1.5);
    }

    void draw_face(const Pointer& o) {
        double L = lx(o.x), T = ly(o.y);
        auto P = [&](double bx, double by) { return Pointer{L + bx, T + by}; };
        // A unit circle stretched into shape. The scale is undone before anything is painted,
        // since the path keeps its place through cairo_restore while a later stroke's width would
        // otherwise be stretched too.
        auto oval = [&](double x, double y, double w, double h) {
            cairo_save(cr);
            cairo_translate(cr, L + x + w / 2, T + y + h / 2);
            cairo_scale(cr, w / 2, h / 2);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_restore(cr);
        };
        oval(5.625, 25.3125, 18.75, 3.75);
        fill(k_black, 0.22);
        // The outline is needed twice, for the fill and for the rim over the highlight, and
        // painting uses it up, so it is built by a function. Its last curve must end where the
        // first began.
        auto body = [&] {
            auto m = P(14.625, 4.125);
            cairo_move_to(cr, m.x, m.y);
            auto curve = [&](Pointer c1, Pointer c2, Pointer e) {
                auto a = P(c1.x, c1.y), b = P(c2.x, c2.y), c = P(e.x, e.y);
                cairo_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
            };
            curve({21, 3.9375}, {24.9375, 9}, {25.875, 15});
            curve({26.71875, 20.4375}, {26.625, 24.75}, {22.3125, 26.0625});
            curve({18.375, 27.1875}, {11.625, 27.1875}, {7.6875, 26.0625});
            curve({3.375, 24.75}, {3.28125, 20.4375}, {4.125, 15});
            curve({5.0625, 9.1875}, {8.4375, 4.3125}, {14.625, 4.125});
            cairo_close_path(cr);
        };
        body();
        fill({0.718, 0.176, 0.243}, 1);
        oval(7.5, 5.625, 11.25, 6.5625);
        fill({0.914, 0.639, 0.514}, 0.32);
        body();
        stroke_path(k_white, 0.5, 0.8);
        auto s0 = P(18.375, 4.875), s1 = P(20.8125, 2.4375);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, s0.x, s0.y);
        cairo_line_to(cr, s1.x, s1.y);
        stroke_path({0.761, 0.29, 0.361}, 1, 2.625);
        // Seconds since the state's born time, which drives both the listening pulse and the
        // thinking dots.
        double t = (now - s.born) / 1000;
        // Scales the dot at the end of the stalk. Listening swells it by up to 28 % in a steady
        // pulse; speaking follows the loudness, so a LEVEL of 500 gives 1.3. A relaxed load is
        // enough because no other data is read on the strength of this number.
        double k = 1;
        if (s.face == Face::Listening)
            k = 1 + 0.28 * std::abs(std::sin(5 * t));
        else if (s.face == Face::Speaking)
            k = 1 + 0.6 * overlay::LEVEL.load(std::memory_order_relaxed) / 1000.0;
        auto tip = P(21.46875, 1.828125);
        cairo_new_sub_path(cr);
        cairo_arc(cr, tip.x, tip.y, 0.9375 * 1.45 * k, 0, 2 * std::numbers::pi);
        fill({0.949, 0.769, 0.643}, 1);
        if (s.face == Face::Thinking) {
            double u = 3 * t;
            for (int j = 0; j < 3; ++j) {
                // Each dot runs a third of a cycle behind the one to its left and is bright for
                // the first half of its own cycle. At t = 0.1 s the phases are 0.3, 0.97 and 0.64,
                // so only the left dot is bright.
                double ph = u - 0.33 * j;
                ph -= std::floor(ph);
                oval(10.125 + 3.65625 * j, 14.34375, 2.4375, 2.4375);
                fill(k_white, ph < 0.5 ? 1 : 0.45);
            }
            // The dots take the place of the eyes.
            return;
        }
        // The eyes look slightly up and to the left unless the face is parked, when they shift
        // along park->toward. By default they sit at 9.79 and 15.98 across and 12.6 down from the
        // face's corner.
        double dx = -0.66, dy = -0.66;
        if (s.park) {
            dx = 1.1 * s.park->toward.x;
            dy = 1.1 * s.park->toward.y;
        }
        double top = (dy + 19.1) * 0.9375 - 4.6875;
        for (double left : {(dx + 11.1) * 0.9375, (dx + 17.7) * 0.9375}) {
            oval(left, top, 3, 4.6875);
            fill(k_white, 1);
        }
    }

    void draw_caption(const Pointer& o) {
        const caption::Caption& c = *s.caption;
        double a = c.alpha(now);
        if (a <= 0.001)
            return;
        double W = c.bubble_width, H = c.bubble_height;
        Rect b = bubble_rect(s, o, W, H);
        double x = lx(b.x), y = ly(b.y);
        // The soft shadow is 24 faint layers, each one point larger all round and all dropped by
        // 8. Where they all overlap they add up to about 23 % black at full opacity. The largest
        // reaches 23 points out at the sides and 31 below, and fill counts it into the bounds so
        // that erase removes it.
        for (int i = 0; i < 24; ++i) {
            rounded(x - i, y - i + 8, W + 2 * i, H + 2 * i, 12 + i);
            fill(k_black, a * 0.011);
        }
        rounded(x, y, W, H, 12);
        fill(k_bubble, a * 0.94);
        cairo_save(cr);
        rounded(x, y, W, H, 12);
        cairo_clip(cr);
        // The glow is centred on the bubble's nearest point to the middle of the face, so it
        // appears on the side the face is on.
        double gx = std::clamp(o.x + 15, b.x, b.x + W), gy = std::clamp(o.y + 15, b.y, b.y + H);
        for (int r = 60; r >= 5; r -= 5) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, lx(gx), ly(gy), r, 0, 2 * std::numbers::pi);
            // These discs skip the bounds on purpose: the clip keeps them inside the bubble, which
            // is already counted, while their own extents would stretch the area to erase and
            // scan.
            colour(cr, k_glow, a * 0.016401583188387914);
            cairo_fill(cr);
        }
        cairo_restore(cr);
        // Half a point inwards puts the one-point line on whole pixels instead of smearing it over
        // two.
        rounded(x + 0.5, y + 0.5, W - 1, H - 1, 11.5);
        stroke_path(k_white, a * 0.07, 1);
        cairo_move_to(cr, x + 12, y + 1.5);
        cairo_line_to(cr, x + W - 12, y + 1.5);
        stroke_path(k_white, a * 0.06, 1);
        static constexpr std::array<Rgb, 3> tones = {Rgb{242 / 255.0, 241 / 255.0, 243 / 255.0},
                                                     Rgb{201 / 255.0, 200 / 255.0, 206 / 255.0},
                                                     Rgb{163 / 255.0, 162 / 255.0, 169 / 255.0}};
        // These sizes must match the ones in measure, or text would no longer fit the bubble laid
        // out for it.
        double size = c.tone == caption::Status ? 12.5 : 14;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            PangoLayout* l = layout(c.lines[k], size, PANGO_WEIGHT_NORMAL);
            int tw = 0, th = 0;
            pango_layout_get_pixel_size(l, &tw, &th);
            colour(cr, tones[std::min<std::size_t>(c.tone, 2)], a);
            // Each line is centred in its own slot of line_height. With a line height of 20 and
            // text 17 high, the second line starts at y + 9 + 20 + 1.5.
            cairo_move_to(cr, x + 12, y + 9 + c.line_height * double(k) + (c.line_height - th) / 2);
            pango_cairo_show_layout(cr, l);
            g_object_unref(l);
        }
    }

    // Splits each segment into n steps and adds the last corner once, so k corners give (k - 1) *
    // n + 1 points; an arrow's two ends with n = 40 give 41. The list must not be empty.
    static std::vector<Pointer> densify(const std::vector<Pointer>& corners, int n) {
        std::vector<Pointer> out;
        for (std::size_t i = 0; i + 1 < corners.size(); ++i)
            for (int j = 0; j < n; ++j) {
                double t = double(j) / n;
                out.push_back({corners[i].x + (corners[i + 1].x - corners[i].x) * t, corners[i].y + (corners[i + 1].y - corners[i].y) * t});
            }
        out.push_back(corners.back());
        return out;
    }

    // A hand-drawn loop one and 8 % turns round the rectangle, starting upper left and turning as
    // it does on screen.
    static std::vector<Pointer> ellipse(const Rect& r) {
        std::vector<Pointer> out;
        double cx = r.x + r.w / 2, cy = r.y + r.h / 2, rx = r.w / 2 + 4, ry = r.h / 2 + 4;
        for (int i = 0; i <= 80; ++i) {
            double t = i / 80.0;
            // Changes the radius a little along the way so the overlapping end does not retrace
            // the start. One full turn in, at t of about 0.93, the factor is near 1.03, so the
            // line passes just outside where it began.
            double wobble = 1 + 0.035 * std::sin(9 * t);
            double angle = -(2.4 - 2 * std::numbers::pi * 1.08 * t);
            out.push_back({cx + std::cos(angle) * rx * wobble, cy + std::sin(angle) * ry * wobble});
        }
        return out;
    }
};

} // namespace

// Tries places round the face in order of preference and then forces the result onto the covered
// screen. The bubble keeps 8 points from a face taken as 30 wide, 4 points from the left, right
// and bottom edges and 28 from the top.
Rect bubble_rect(const overlay::State& s, const Pointer& o, double W, double H) {
    const Rect& c = s.covered;
    double left = c.x, top = c.y, right = c.x + c.w, bottom = c.y + c.h;
    double rx = o.x + 38, lx = o.x - 8 - W, below = o.y + 38, above = o.y - 8 - H;
    auto col = [&](double x) { return x >= left + 4 && x + W <= right - 4; };
    auto row = [&](double y) { return y >= top + 28 && y + H <= bottom - 4; };
    // Right of the face if it fits, else left, else right again for the clamp to pull in. With a
    // screen from 0 to 1440, W = 200 and the face at 1300, the right side would end at 1538, so
    // the bubble goes to 1300 - 208 = 1092.
    auto side = [&] { return col(rx) ? rx : col(lx) ? lx : rx; };
    double x = 0, y = 0;
    if (!s.park) {
        x = side();
        y = o.y + 13.5;
    } else {
        double tx = s.park->toward.x, ty = s.park->toward.y;
        // When parked, the bubble goes to the side facing away from park->toward, judged by its
        // larger component, so it does not cover what the face points at.
        if (std::abs(tx) >= std::abs(ty)) {
            x = tx < 0 ? rx : lx;
            if (col(x))
                y = o.y + 15 - H / 2;
            else {
                // No room on the far side, so the bubble moves below or above the face and lines
                // up with the face's left or right edge, still extending away from the target.
                y = row(below) ? below : row(above) ? above : below;
                x = tx < 0 ? o.x : o.x + 30 - W;
            }
        } else {
            y = ty < 0 ? below : above;
            if (row(y))
                x = o.x + 15 - W / 2;
            else {
                x = side();
                y = o.y + 15 - H / 2;
            }
        }
    }
    // std::clamp needs its lower limit not to exceed the upper one. The max keeps that true for a
    // bubble larger than the screen, which then starts at the left or top margin and runs over the
    // other side.
    x = std::clamp(x, left + 4, std::max(right - 4 - W, left + 4));
    y = std::clamp(y, top + 28, std::max(bottom - 4 - H, top + 28));
    return {std::round(x), std::round(y), W, H};
}

Rect draw(cairo_t* cr, const overlay::State& s, double now) {
    Painter p{cr, s, now, {}};
    cairo_save(cr);
    if (s.hover)
        p.draw_hover(*s.hover);
    if (!s.lasso_points.empty())
        p.draw_lasso();
    for (const auto& d : s.drawn)
        p.draw_mark(d);
    if (s.face != Face::Hidden) {
        Pointer o = flight::face_origin(s.park, s.pointer_at, now);
        // Tests only the face's top-left corner. While that is on another screen, the ping, arrow
        // and caption are left out along with the face; a hidden face does the same.
        if (overlay::contains(s.covered, o)) {
            if (s.park) {
                p.draw_ping(*s.park);
                p.draw_arrow(*s.park, o);
            }
            p.draw_face(o);
            // Counts the face's whole square, whatever its shapes happened to cover this frame.
            p.bounds.add(p.lx(o.x), p.ly(o.y), p.lx(o.x) + k_face, p.ly(o.y) + k_face);
            if (s.caption)
                p.draw_caption(o);
        }
    }
    cairo_restore(cr);
    return p.bounds.rect();
}

// CLEAR makes the pixels transparent, where painting a transparent colour would change nothing.
// Whole-number edges and the spare margin catch the soft rims: bounds from 10.6 to 15.8 are
// cleared from 9 to 18.
void erase(cairo_t* cr, const Rect& last) {
    if (last.w <= 0 || last.h <= 0)
        return;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, std::floor(last.x) - 1, std::floor(last.y) - 1, std::ceil(last.w) + 3, std::ceil(last.h) + 3);
    cairo_fill(cr);
    cairo_restore(cr);
}

caption::Extent measure(std::string_view text, caption::Tone tone) {
    // Made once, on the first call, and kept for the life of the process, so measuring many pieces
    // of text costs no setup. The surface must come first because the context is built from it.
    // Both calls and layouts share this one context, so measuring must not run on two threads at
    // once.
    static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    static PangoContext* context = [] {
        cairo_t* cr = cairo_create(surface);
        PangoContext* c = pango_cairo_create_context(cr);
        cairo_destroy(cr);
        return c;
    }();
    PangoLayout* l = pango_layout_new(context);
    PangoFontDescription* fd = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(fd, (tone == caption::Status ? 12.5 : 14) * PANGO_SCALE);
    pango_layout_set_font_description(l, fd);
    pango_font_description_free(fd);
    // The length is passed because a string_view need not end in a zero byte.
    pango_layout_set_text(l, text.data(), static_cast<int>(text.size()));
    PangoRectangle logical{};
    pango_layout_get_extents(l, nullptr, &logical);
    g_object_unref(l);
    return {double(logical.width) / PANGO_SCALE, double(logical.height) / PANGO_SCALE};
}

std::vector<cairo_rectangle_int_t> opaque_runs(cairo_surface_t* surface, const Rect& bounds) {
    std::vector<cairo_rectangle_int_t> out;
    // Cairo may still hold drawing back; without the flush the bytes read below could be out of
    // date.
    cairo_surface_flush(surface);
    int sw = cairo_image_surface_get_width(surface), sh = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data || bounds.w <= 0 || bounds.h <= 0)
        return out;
    // The bounds can reach past the surface on any side, so they are widened to whole pixels and
    // then cut to it; otherwise the loops would read outside the pixel data.
    int x0 = std::max(0, int(std::floor(bounds.x))), y0 = std::max(0, int(std::floor(bounds.y)));
    int x1 = std::min(sw, int(std::ceil(bounds.x + bounds.w))), y1 = std::min(sh, int(std::ceil(bounds.y + bounds.h)));
    for (int y = y0; y < y1; ++y) {
        // Rows are found by stride, which may be more than four bytes per pixel. Read as a native
        // 32-bit number, an ARGB32 pixel has its alpha in the top byte on either byte order.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        int x = x0;
        while (x < x1) {
            while (x < x1 && (row[x] >> 24) < 128)
                ++x;
            int start = x;
            while (x < x1 && (row[x] >> 24) >= 128)
                ++x;
            if (x > start) {
                // Runs that continue the row above grow that rectangle instead of adding one.
                if (!out.empty() && out.back().x == start && out.back().width == x - start && out.back().y + out.back().height == y)
                    out.back().height += 1;
                else
                    out.push_back({start, y, x - start, 1});
            }
        }
    }
    return out;
}

} // namespace point::paint
