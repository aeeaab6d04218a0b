/*
 * Paints one frame of the notch card from a CardView and the current time, keeping nothing between
 * calls: animations are worked out afresh from `now`. draw clears the context, fills the
 * silhouette, then layers drop targets, clock face, buttons, celebration, status glyph and labels,
 * so later steps cover earlier ones. Geometry arrives with y growing upwards and goes through one
 * Flip on its way to Cairo. The helpers share the context's current path, clip and colour, so a
 * path has to be filled or stroked before the next is begun. silhouette_region reuses the same
 * outline to build a window region.
 */
#include "notch/draw.h"

#include <cairo.h>
#include <gdk/gdk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace notch::gtk {
namespace {

// Colour channels run from 0 to 1, as cairo_set_source_rgba expects.
constexpr Rgb k_text{0.949, 0.953, 0.969};
constexpr Rgb k_value{0.788, 0.8, 0.855};
constexpr Rgb k_value2{0.639, 0.651, 0.706};
constexpr Rgb k_peach{0.929, 0.733, 0.573};
constexpr Rgb k_target_edge{0.227, 0.239, 0.306};

// The card's upward y, flipped once for Cairo.
struct Flip {
    // The card's height in points. With a height of 32, a rectangle at y 5 that is 22 high gets
    // its top at 32 - 5 - 22 = 5.
    double height;
    double y(double up) const { return height - up; }
    // A rectangle's top edge in Cairo's coordinates.
    double top(const Rect& r) const { return height - r.y - r.height; }
};

void colour(cairo_t* cr, const Rgb& c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Adds a rounded rectangle to the path without painting it, so the caller chooses between fill,
// stroke or both. Cairo joins each arc to the previous one with a straight line, which gives the
// sides.
void rounded(cairo_t* cr, const Flip& f, const Rect& r, double radius) {
    // A radius above half the shorter side would make the corner arcs overlap. Passing half the
    // height, as the buttons do, gives a pill.
    radius = std::min({radius, r.width / 2, r.height / 2});
    const double x = r.x, y = f.top(r), w = r.width, h = r.height;
    // Without a new sub-path, cairo_arc would draw a line from whatever current point was left
    // behind.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void oval(cairo_t* cr, const Flip& f, const Dot& d) {
    // A dot without a size adds nothing to the path, so a fill that follows paints nothing for it.
    if (d.diameter <= 0)
        return;
    cairo_new_sub_path(cr);
    cairo_arc(cr, d.x, f.y(d.y), d.diameter / 2, 0, 2 * M_PI);
}

// Turns the shape's segments into a Cairo path and leaves the painting to the caller. draw and
// silhouette_region both use it, which keeps the visible card and the window region the same
// shape.
void outline_path(cairo_t* cr, const Flip& f, const Shape& shape) {
    for (const Segment& s : outline(shape)) {
        switch (s.kind) {
        case SegmentKind::Move: cairo_move_to(cr, s.p1.x, f.y(s.p1.y)); break;
        case SegmentKind::Line: cairo_line_to(cr, s.p1.x, f.y(s.p1.y)); break;
        case SegmentKind::Curve:
            // p1 and p2 are the control points and p3 is the end of the curve.
            cairo_curve_to(cr, s.p1.x, f.y(s.p1.y), s.p2.x, f.y(s.p2.y), s.p3.x, f.y(s.p3.y));
            break;
        case SegmentKind::Close: cairo_close_path(cr); break;
        }
    }
}

struct Font {
    double size;
    PangoWeight weight;
    // Asks for tabular figures: digits of equal width, so changing numbers don't shift the text
    // around them.
    bool tnum;
};

// Builds a one-line layout for both measuring and drawing, so the two agree on size. The caller
// owns the returned reference and must release it with g_object_unref.
PangoLayout* text_layout(cairo_t* cr, const std::string& family, const std::string& text, const Font& font) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, family.c_str());
    pango_font_description_set_weight(desc, font.weight);
    // Sizes are the card's points, which are the context's units.
    pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    // The layout keeps its own copy of the description, so this one can be freed at once.
    pango_font_description_free(desc);
    if (font.tnum) {
        PangoAttrList* attrs = pango_attr_list_new();
        // The list takes ownership of the attribute; the layout then holds its own reference to
        // the list, which is why only the list is released here.
        pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum"));
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
    }
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    // Line breaks in the text are kept from starting a new line, which would upset the vertical
    // centring.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return layout;
}

double text_width(cairo_t* cr, const std::string& family, const std::string& text, const Font& font) {
    PangoLayout* layout = text_layout(cr, family, text, font);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    // Pango measures in units of 1/PANGO_SCALE point. The logical width is used, which covers the
    // advance of the text and not just its ink.
    return double(logical.width) / PANGO_SCALE;
}

// Draws the text centred vertically in the rectangle (Cairo coordinates), aligned and cut with an
// ellipsis when it is wider.
void draw_text(cairo_t* cr, const std::string& family, const std::string& text, const Font& font, double x,
               double y, double w, double h, Align align, const Rgb& c) {
    PangoLayout* layout = text_layout(cr, family, text, font);
    // Ellipsis and alignment both depend on this width; without it Pango would neither shorten the
    // text nor align it within the rectangle.
    pango_layout_set_width(layout, int(w * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    pango_layout_set_alignment(layout, align == Align::Left     ? PANGO_ALIGN_LEFT
                                       : align == Align::Centre ? PANGO_ALIGN_CENTER
                                                                : PANGO_ALIGN_RIGHT);
    PangoRectangle logical{};
    pango_layout_get_extents(layout, nullptr, &logical);
    colour(cr, c);
    cairo_move_to(cr, x, y + (h - double(logical.height) / PANGO_SCALE) / 2);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// Indexed by label position, in step with k_label_colours and CardView::labels. The second and
// fourth use tabular figures.
constexpr Font k_label_fonts[4] = {
    {12, PANGO_WEIGHT_MEDIUM, false},
    {12, PANGO_WEIGHT_NORMAL, true},
    {13, PANGO_WEIGHT_MEDIUM, false},
    {13, PANGO_WEIGHT_NORMAL, true},
};
constexpr Rgb k_label_colours[4] = {k_text, k_value, k_text, k_value2};
constexpr Font k_caption_font{10.5, PANGO_WEIGHT_MEDIUM, false};
constexpr Font k_card_font{15, PANGO_WEIGHT_SEMIBOLD, true};
constexpr Font k_button_font{12.5, PANGO_WEIGHT_MEDIUM, false};

// A face's rectangles in the card's upward coordinates.
struct FaceGeometry {
    std::optional<Rect> colon;
    std::optional<Rect> caption;
    // In the same order as Face::cards, one rectangle for each card.
    std::vector<Rect> cards;
};

// Lays the cards out from left to right, then the caption, within the area. It needs the context
// only to measure the caption, and draw_celebration calls it too so that its burst starts from the
// real place of the first card.
FaceGeometry face_geometry(cairo_t* cr, const std::string& family, const Face& face, const Rect& area) {
    FaceGeometry g;
    const auto& caption = face.clock.caption;
    const double caption_width =
        caption && !caption->empty() ? std::ceil(text_width(cr, family, *caption, k_caption_font)) : 0;
    const std::size_t n = face.cards.size();
    const bool colon = face.clock.split.has_value();
    // Cards are 15 wide with gaps of 2, and a caption adds a gap of 4. Two cards without a colon
    // and a caption 20 wide need 24 + 30 + 2 = 56, so the row starts 56 left of the area's right
    // edge.
    const double total = (caption_width > 0 ? caption_width + 4 : 0) + 15.0 * double(n)
                         + 2.0 * double(n > 0 ? n - 1 : 0) + (colon ? 6 : 0);
    // Cards are 22 high, so starting 11 below the area's middle centres them.
    const double bottom = area.y + area.height / 2 - 11;
    double x = area.x + area.width - total;
    for (std::size_t i = 0; i < n; ++i) {
        g.cards.push_back(Rect{x, bottom, 15, 22});
        // The colon follows the card at index `split` and takes the place of the usual gap. With
        // four cards and a split of 1, the cards start at offsets 0, 17, 38 and 55.
        if (colon && *face.clock.split == i) {
            g.colon = Rect{x + 15, bottom, 6, 22};
            x += 15 + 6;
        } else {
            x += 15 + 2;
        }
    }
    if (caption_width > 0) {
        const double after = n > 0 ? g.cards.back().x + 15 + 4 : area.x + area.width - total;
        g.caption = Rect{after, bottom, caption_width, 22};
    }
    return g;
}

enum class Part : std::uint8_t { Lower = 0, Upper = 1, Whole = 2 };

// Limits drawing to one half of a card. The clip narrows whatever clip is already set and can only
// be undone by cairo_restore, so callers save the context first.
void clip_half(cairo_t* cr, const Flip& f, const Rect& r, Part part) {
    if (part == Part::Whole)
        return;
    // The clip reaches one unit past the outer edges so that it doesn't trim their antialiasing,
    // while the cut at the middle stays exact.
    const Rect half = part == Part::Upper ? Rect{r.x - 1, r.y + r.height / 2, r.width + 2, r.height / 2 + 1}
                                          : Rect{r.x - 1, r.y - 1, r.width + 2, r.height / 2 + 1};
    cairo_rectangle(cr, half.x, f.top(half), half.width, half.height);
    cairo_clip(cr);
}

// Paints a card, or just its upper or lower half, from back to front: background, sheen, glyph,
// hinge line. The halves of a flip are the same full drawing seen through a clip, so they line up
// at the hinge.
void draw_card(cairo_t* cr, const Flip& f, const std::string& family, const Rect& r, char32_t glyph,
               const CardColours& c, Part part) {
    cairo_save(cr);
    clip_half(cr, f, r, part);
    rounded(cr, f, r, 3.5);
    colour(cr, c.background);
    cairo_fill(cr);
    cairo_save(cr);
    // The rectangle is narrowed by 1 on each side because clip_half widens it by 1, so the sheen's
    // clip ends at the card's own sides. Under a Lower clip nothing of the sheen is left.
    clip_half(cr, f, Rect{r.x + 1, r.y, r.width - 2, r.height}, Part::Upper);
    rounded(cr, f, r, 3.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
    cairo_fill(cr);
    cairo_restore(cr);
    const double cx = r.x + r.width / 2;
    const double middle = r.y + r.height / 2;
    // The check mark is stroked by hand, so it doesn't depend on the chosen font having that
    // character.
    if (glyph == U'\u2713') {
        cairo_move_to(cr, cx - 4.2, f.y(middle + 0.2));
        cairo_line_to(cr, cx - 1.2, f.y(middle - 3));
        cairo_line_to(cr, cx + 4.4, f.y(middle + 3.6));
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        colour(cr, c.foreground);
        cairo_stroke(cr);
    } else if (glyph != U' ') {
        std::string text;
        gchar buf[8] = {};
        // g_unichar_to_utf8 doesn't write a terminator, so the returned length decides how much of
        // the buffer is text.
        const int len = g_unichar_to_utf8(gunichar(glyph), buf);
        text.assign(buf, std::size_t(len));
        draw_text(cr, family, text, k_card_font, r.x, f.top(r), r.width, r.height, Align::Centre, c.foreground);
    }
    // The hinge line is 1 high and straddles the middle, so each half of a flipping card shows its
    // own half of the line.
    cairo_rectangle(cr, r.x, f.y(middle + 0.5), r.width, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.42);
    cairo_fill(cr);
    cairo_restore(cr);
}

// Draws the cards with any flip in progress, then the colon and the caption. A flip is two still
// halves with a moving flap over them.
void draw_face(cairo_t* cr, const Flip& f, const CardView& v, const Face& face, const Rect& area, double now) {
    const FaceGeometry g = face_geometry(cr, v.font, face, area);
    const CardColours face_colours = card_colours(face.clock);
    for (std::size_t i = 0; i < face.cards.size() && i < g.cards.size(); ++i) {
        const FaceCard& card = face.cards[i];
        const Rect& r = g.cards[i];
        // A card without a flip time counts as having finished its flip.
        const double age = card.flip ? now - *card.flip : k_flip_s;
        if (age >= k_flip_s) {
            draw_card(cr, f, v.font, r, card.glyph, card.colours, Part::Whole);
        } else if (age < 0) {
            // The flip's start still lies ahead of `now`, so the old glyph stays up until then.
            draw_card(cr, f, v.font, r, card.from, card.colours, Part::Whole);
        } else {
            const double q = age / k_flip_s;
            // Behind the flap, the upper half already shows the new glyph and the lower half still
            // shows the old one. The flap hides the new upper half at first and covers the old
            // lower half at the end.
            draw_card(cr, f, v.font, r, card.glyph, face_colours, Part::Upper);
            draw_card(cr, f, v.font, r, card.from, card.colours, Part::Lower);
            const bool first_half = q < 0.5;
            // The flap's height as a share of its full height: it falls from 1 to 0 in the first
            // half and grows back in the second. At q 0.25 and at q 0.75 it is about 0.71.
            const double c = first_half ? std::cos(q * M_PI) : -std::cos(q * M_PI);
            const Part flap = first_half ? Part::Upper : Part::Lower;
            const double middle = f.y(r.y + r.height / 2);
            cairo_save(cr);
            // Moving the middle to the origin before scaling, and back after, squashes the flap
            // towards the hinge and not towards the top of the card.
            cairo_translate(cr, 0, middle);
            // At the halfway point c is about 0, and a scale of 0 would put the Cairo context into
            // an error state; 0.02 keeps the matrix invertible.
            cairo_scale(cr, 1, std::max(c, 0.02));
            cairo_translate(cr, 0, -middle);
            if (first_half)
                draw_card(cr, f, v.font, r, card.from, card.colours, flap);
            else
                draw_card(cr, f, v.font, r, card.glyph, face_colours, flap);
            cairo_save(cr);
            clip_half(cr, f, r, flap);
            rounded(cr, f, r, 3.5);
            // The shadow on the flap deepens as it turns edge-on, from nothing when flat to almost
            // half black at the middle of the flip.
            cairo_set_source_rgba(cr, 0, 0, 0, (1 - c) * 0.5);
            cairo_fill(cr);
            cairo_restore(cr);
            cairo_restore(cr);
        }
        // Pausing dims a card by laying translucent black over the finished drawing, flips
        // included.
        if (face.clock.paused) {
            rounded(cr, f, r, 3.5);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
            cairo_fill(cr);
        }
    }
    if (g.colon) {
        const Rect& c = *g.colon;
        const double cx = c.x + c.width / 2;
        const double middle = c.y + c.height / 2;
        oval(cr, f, Dot{cx, middle + 3.2, 2.6});
        oval(cr, f, Dot{cx, middle - 3.2, 2.6});
        colour(cr, face_colours.background, face.clock.paused ? 0.5 : 0.95);
        cairo_fill(cr);
    }
    if (g.caption && face.clock.caption) {
        const Rgb c = face.clock.style == ClockStyle::CheckIn ? k_peach : k_value;
        // The extra unit of width gives the measured caption some slack, so rounding doesn't cut
        // it with an ellipsis.
        draw_text(cr, v.font, *face.clock.caption, k_caption_font, g.caption->x, f.top(*g.caption),
                  g.caption->width + 1, g.caption->height, Align::Left, c);
    }
}

void draw_buttons(cairo_t* cr, const Flip& f, const CardView& v, const Layout& layout) {
    // Buttons and actions are matched by index, and the shorter list sets the limit.
    for (std::size_t i = 0; i < layout.buttons.size() && i < v.actions.size(); ++i) {
        const Rect& r = layout.buttons[i];
        if (r.width <= 0)
            continue;
        const Action a = v.actions[i];
        const bool primary = a == Action::Start || a == Action::Done || a == Action::Yes;
        const bool hovered = v.hovered == i;
        rounded(cr, f, r, r.height / 2);
        if (primary) {
            colour(cr, accent_ramp(hovered ? 0.74 : 0.62));
            cairo_fill(cr);
        } else {
            cairo_set_source_rgba(cr, 1, 1, 1, hovered ? 0.16 : 0.07);
            // The path is kept after the fill because the border is stroked along it.
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.2);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        draw_text(cr, v.font, button_label(a), k_button_font, r.x, f.top(r), r.width, r.height, Align::Centre,
                  primary ? Rgb{1.0, 0.97, 0.94} : k_text);
    }
}

void draw_celebration(cairo_t* cr, const Flip& f, const CardView& v, const Layout& layout, double now) {
    const double t = (now - *v.celebration) / k_celebration_s;
    if (t < 0 || t >= 1)
        return;
    const double u = 1 - t;
    // Cubic ease-out: fast at first, then slowing. At t 0.5, e is 1 - 0.125 = 0.875, so the ring's
    // radius is already 6 + 26.25 = 32.25.
    const double e = 1 - u * u * u;
    // The middle of the face's frame serves when there is no card to start from.
    Point centre{layout.frames[1].x + layout.frames[1].width / 2, layout.frames[1].y + layout.frames[1].height / 2};
    if (v.face && !v.face->cards.empty()) {
        cairo_save(cr);
        const FaceGeometry g = face_geometry(cr, v.font, *v.face, layout.frames[1]);
        cairo_restore(cr);
        if (!g.cards.empty())
            centre = {g.cards[0].x + 7.5, g.cards[0].y + 11};
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, centre.x, f.y(centre.y), 6 + 30 * e, 0, 2 * M_PI);
    colour(cr, k_peach, 0.85 * u);
    cairo_set_line_width(cr, 2.2 * u + 0.4);
    cairo_stroke(cr);
    constexpr double k_stops[4] = {0.34, 0.62, 0.86, 1.0};
    for (int j = 0; j < 14; ++j) {
        // The scatter comes from remainders of j and not from random numbers, because a triangle
        // must keep its course from frame to frame and no state is stored. For j 1 the offset is 4
        // / 30 radian and the full distance is 9 + 30 = 39.
        const double a = 2 * M_PI * j / 14 + double((37 * j) % 11) / 30;
        const double distance = double((53 * j) % 22 + 30) * e;
        const double cx = centre.x + distance * std::cos(a);
        // y grows upwards here, so subtracting 10 * t * t makes the triangles sink faster as time
        // passes.
        const double cy = centre.y + distance * std::sin(a) - 10 * t * t;
        const double s = 0.9 * (j % 4) + 3;
        const double rot = a + double((97 * j) % 7 - 3) * t;
        for (int k = 0; k < 3; ++k) {
            const double ang = rot + 2 * M_PI * k / 3;
            const double px = cx + s * std::cos(ang), py = cy + s * std::sin(ang);
            if (k == 0)
                cairo_move_to(cr, px, f.y(py));
            else
                cairo_line_to(cr, px, f.y(py));
        }
        cairo_close_path(cr);
        colour(cr, accent_ramp(k_stops[j % 4]), std::pow(u, 1.5));
        cairo_fill(cr);
    }
}

// The dot cases only set a path and a colour and share the fill at the end; Break needs several
// fills and strokes, so it paints for itself and returns.
void draw_glyph(cairo_t* cr, const Flip& f, const CardView& v, const Layout& layout) {
    const Dot& d = layout.dots[0];
    switch (v.glyph) {
    case Glyph::None: return;
    case Glyph::ClassOrBlock: oval(cr, f, d); colour(cr, v.accent.value_or(k_text)); break;
    case Glyph::Due: oval(cr, f, d); colour(cr, Rgb{0.941, 0.639, 0.353}); break;
    case Glyph::Fresh: oval(cr, f, layout.dots[1]); colour(cr, k_text); break;
    case Glyph::Recording: oval(cr, f, d); colour(cr, Rgb{0.847, 0.231, 0.306}); break;
    // A cup drawn around the dot's centre: a tapering body, a half-circle handle on the right and
    // two wavy strokes of steam above. Its size is fixed and ignores the dot's diameter.
    case Glyph::Break: {
        const double X = d.x, Y = d.y;
        colour(cr, k_peach);
        cairo_move_to(cr, X - 5, f.y(Y + 2.6));
        cairo_line_to(cr, X + 3, f.y(Y + 2.6));
        cairo_line_to(cr, X + 2.3, f.y(Y - 2.4));
        cairo_curve_to(cr, X + 2, f.y(Y - 4.4), X - 4, f.y(Y - 4.4), X - 4.3, f.y(Y - 2.4));
        cairo_close_path(cr);
        cairo_fill(cr);
        // From 90° to 270° clockwise in upward coordinates is the right-hand half in Cairo's.
        cairo_new_sub_path(cr);
        cairo_arc(cr, X + 3, f.y(Y + 0.4), 1.9, -M_PI / 2, M_PI / 2);
        cairo_set_line_width(cr, 1.3);
        cairo_stroke(cr);
        colour(cr, k_peach, 0.7);
        cairo_set_line_width(cr, 1);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        for (const double sx : {X - 2.8, X - 0.2}) {
            cairo_move_to(cr, sx, f.y(Y + 4.2));
            cairo_curve_to(cr, sx + 1.4, f.y(Y + 5.3), sx - 1.4, f.y(Y + 6.5), sx, f.y(Y + 7.6));
            cairo_stroke(cr);
        }
        return;
    }
    }
    cairo_fill(cr);
}

} // namespace

const char* button_label(Action action) {
    switch (action) {
    case Action::Start: return "Start";
    case Action::More: return "+5 min";
    case Action::Pause: return "Pause";
    case Action::Resume: return "Resume";
    case Action::Done: return "I'm done";
    case Action::Yes: return "Yes";
    case Action::Partly: return "Partly";
    case Action::Missed: return "Not yet";
    }
    // Reached just for a value outside the enumerators; callers build a std::string from the
    // result, which must not be null.
    return "";
}

void draw(cairo_t* cr, const CardView& v, double now) {
    const Flip f{v.shape.inner_height};
    cairo_save(cr);
    // With the default operator, painting full transparency would change nothing. SOURCE replaces
    // the old pixels, and the restore brings the previous operator back for the drawing that
    // follows.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);

    outline_path(cr, f, v.shape);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_fill(cr);

    // Without a layout, just the silhouette and the labels are drawn.
    if (v.layout) {
        const Layout& layout = *v.layout;
        if (v.options_look) {
            for (std::size_t i = 0; i < 2; ++i) {
                const Rect& r = layout.targets[i];
                if (!r.present())
                    continue;
                rounded(cr, f, r, 10);
                // The first target is the File side and the second the Ask side. An unset side
                // equals neither, so no target is filled.
                if (v.side == (i == 0 ? DropSide::File : DropSide::Ask)) {
                    cairo_set_source_rgba(cr, 1, 1, 1, 0.1);
                    cairo_fill_preserve(cr);
                }
                colour(cr, k_target_edge);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
            }
        }
        if (v.face)
            draw_face(cr, f, v, *v.face, layout.frames[1], now);
        draw_buttons(cr, f, v, layout);
        // Comes after the face so that the burst lies over the cards.
        if (v.celebration)
            draw_celebration(cr, f, v, layout, now);
        draw_glyph(cr, f, v, layout);
    }

    for (std::size_t i = 0; i < 4; ++i) {
        const LabelView& l = v.labels[i];
        if (l.text.empty() || l.frame.width <= 0)
            continue;
        draw_text(cr, v.font, l.text, k_label_fonts[i], l.frame.x, f.top(l.frame), l.frame.width, l.frame.height,
                  l.align, k_label_colours[i]);
    }
}

cairo_region_t* silhouette_region(const Shape& shape) {
    // Rounding up keeps a partly covered last column or row, so 180.4 becomes 181, and the minimum
    // of 1 gives an empty shape a usable surface.
    const int w = std::max(1, int(std::ceil(shape.panel_width())));
    const int h = std::max(1, int(std::ceil(shape.inner_height)));
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, w, h);
    cairo_t* cr = cairo_create(mask);
    // The mask has one bit per pixel, so a pixel is either in the region or out of it.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    outline_path(cr, Flip{shape.inner_height}, shape);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The region holds its own rectangles, so the mask can be destroyed straight after.
    cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
    cairo_surface_destroy(mask);
    return region;
}

} // namespace notch::gtk
