/*
 * Paints a widget from its view model with Cairo and Pango. draw_widget paints the ground, clips
 * to the padded content box and passes the model to draw_next_up or draw_due. These build lists of
 * Piece values whose heights are measured up front and whose closures do the painting; stack then
 * works out the vertical positions and runs the closures from top to bottom. The closures hold the
 * Painter by reference and their text layouts by shared pointer, so a stack has to be drawn while
 * the Painter in draw_widget is alive. render_png sends the same drawing into an image surface.
 */
#include "draw.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>

namespace widgets {

namespace {

// Content sits this far inside the widget's edge, as on the desktop the widgets were designed for.
constexpr double kPadding = 16;
constexpr double kCorner = 20;
// Distance from the corner, in user units, at which the glow reaches zero. It falls off linearly,
// so at 110 units half its strength is left.
constexpr double kGradientRadius = 220;

// The null check matters because shared() gives this type to a shared_ptr, which runs its deleter
// even for a null pointer; unique_ptr would skip it.
struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};
using Layout = std::unique_ptr<PangoLayout, GObjectUnref>;

struct FontDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct AttrListUnref {
    void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

enum class Face { Regular, Medium, Semibold };
enum class Lines { One, Wrap };

// Sizes are in user units, since Painter::text sets them as absolute sizes. Callers fill the
// members by position, as in Font{11, Face::Medium, false, true} for tabular digits, so their
// order must not change.
struct Font {
    double size;
    Face face = Face::Regular;
    bool mono = false;
    bool tabular = false; // digits of equal width, so countdowns do not jitter
    // Extra space between letters, in the same units as size. Zero adds no attribute and leaves
    // the font's own spacing.
    double tracking = 0;
};

// One piece of a vertical stack: a fixed height, or a spacer whose height is its minimum length and
// which takes an equal share of whatever height is left over.
struct Piece {
    double height = 0;
    bool spacer = false;
    // Called by stack with the top edge of the piece, and left empty for spacers. It runs after
    // the function that built the piece has returned, so it must own or outlive whatever it uses.
    std::function<void(double y)> draw;
};

Piece spacer(double min_length) {
    return Piece{min_length, true, {}};
}

// Works in two passes: the first adds up the fixed heights and gaps, the second places and draws.
// With height 100, spacing 6 and pieces of 20, spacer(0), 30 and 10, the used height is 78, the
// spacer grows by 22, the pieces start at 0, 26, 54 and 90, and the last one ends at exactly 100.
void stack(const std::vector<Piece>& pieces, double top, double height, double spacing) {
    if (pieces.empty())
        return;
    // A spacer has gaps on both sides like any other piece. The early return above keeps size() -
    // 1 from wrapping round on an empty list.
    double used = spacing * static_cast<double>(pieces.size() - 1);
    int spacers = 0;
    for (const Piece& p : pieces) {
        used += p.height;
        spacers += p.spacer ? 1 : 0;
    }
    // Content taller than the space gives the spacers nothing rather than a negative share, which
    // would pull later pieces up over earlier ones. The excess runs past the bottom, where the
    // clip set in draw_widget cuts it.
    double extra = spacers > 0 ? std::max(0.0, height - used) / spacers : 0;
    double y = top;
    for (const Piece& p : pieces) {
        if (p.draw)
            p.draw(y);
        y += p.height + (p.spacer ? extra : 0) + spacing;
    }
}

// Bundles the Cairo context with the look. It owns neither, so both must outlive it and any Piece
// built from it.
class Painter {
  public:
    Painter(cairo_t* cr, const Look& look) : m_cr(cr), m_look(look) {}

    Scheme scheme() const { return m_look.scheme; }

    // Builds a layout that can be measured before it is drawn. A max_width of zero or less leaves
    // the line unbounded, which shrinking_piece uses to learn the natural width; callers that
    // compute a width therefore keep it at 1 or more. The colour is not part of the layout and is
    // given to show().
    Layout text(std::string_view content, const Font& font, double max_width,
                Lines lines = Lines::One) const {
        Layout layout(pango_cairo_create_layout(m_cr));
        std::unique_ptr<PangoFontDescription, FontDescriptionFree> desc(pango_font_description_new());
        pango_font_description_set_family(desc.get(), font.mono ? m_look.mono.c_str() : m_look.font.c_str());
        pango_font_description_set_absolute_size(desc.get(), font.size * PANGO_SCALE);
        pango_font_description_set_weight(desc.get(), font.face == Face::Semibold ? PANGO_WEIGHT_SEMIBOLD
                                                      : font.face == Face::Medium ? PANGO_WEIGHT_MEDIUM
                                                                                  : PANGO_WEIGHT_NORMAL);
        pango_layout_set_font_description(layout.get(), desc.get());
        // Inserting an attribute hands it over to the list, and the layout takes its own reference
        // to the list, so releasing ours at the end of the function is right.
        std::unique_ptr<PangoAttrList, AttrListUnref> attrs(pango_attr_list_new());
        if (font.tabular)
            pango_attr_list_insert(attrs.get(), pango_attr_font_features_new("tnum=1"));
        if (font.tracking > 0)
            pango_attr_list_insert(
                attrs.get(), pango_attr_letter_spacing_new(static_cast<int>(font.tracking * PANGO_SCALE)));
        pango_layout_set_attributes(layout.get(), attrs.get());
        // The length is passed along because a string_view need not end in a zero byte.
        pango_layout_set_text(layout.get(), content.data(), static_cast<int>(content.size()));
        if (max_width > 0)
            pango_layout_set_width(layout.get(), static_cast<int>(max_width * PANGO_SCALE));
        if (lines == Lines::One) {
            // Keeps a line break inside the text from starting a second line, so a row keeps the
            // height of one line. The ellipsis takes effect only when a width was set above.
            pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
            pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
        } else {
            // Breaks between words, and inside a word only when it is too long for a line of its
            // own.
            pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        }
        return layout;
    }

    // Uses the logical rectangle rather than the inked one, so the result depends on the font's
    // line metrics and advances and not on which letters happen to have descenders. Pango counts
    // in units of 1/PANGO_SCALE, and dividing as doubles keeps the fraction.
    static double width(PangoLayout* layout) {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        return static_cast<double>(logical.width) / PANGO_SCALE;
    }
    static double height(PangoLayout* layout) {
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        return static_cast<double>(logical.height) / PANGO_SCALE;
    }

    // The point is the top left corner of the layout, not its baseline, so a piece can pass its
    // own top edge straight through.
    void show(PangoLayout* layout, double x, double y, Rgba color) const {
        set(color);
        cairo_move_to(m_cr, x, y);
        pango_cairo_show_layout(m_cr, layout);
    }

    void set(Rgba c) const { cairo_set_source_rgba(m_cr, c.r, c.g, c.b, c.a); }

    // Only adds the path; the caller fills it or clips to it. The radius is capped at half the
    // shorter side so that the corner arcs cannot overlap.
    void rounded_rect(double x, double y, double w, double h, double r) const {
        r = std::min({r, w / 2, h / 2});
        // Without a fresh sub-path the first arc would be joined by a straight line to any current
        // point left on the context.
        cairo_new_sub_path(m_cr);
        cairo_arc(m_cr, x + w - r, y + r, r, -G_PI / 2, 0);
        cairo_arc(m_cr, x + w - r, y + h - r, r, 0, G_PI / 2);
        cairo_arc(m_cr, x + r, y + h - r, r, G_PI / 2, G_PI);
        cairo_arc(m_cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
        cairo_close_path(m_cr);
    }

    void dot(double cx, double cy, double diameter, Rgba color) const {
        set(color);
        cairo_arc(m_cr, cx, cy, diameter / 2, 0, 2 * G_PI);
        cairo_fill(m_cr);
    }

    void line(double x0, double y0, double x1, double y1, Rgba color) const {
        set(color);
        cairo_set_line_width(m_cr, 1);
        cairo_move_to(m_cr, x0, y0);
        cairo_line_to(m_cr, x1, y1);
        cairo_stroke(m_cr);
    }

    cairo_t* cr() const { return m_cr; }

  private:
    cairo_t* m_cr;
    const Look& m_look;
};

// The ground every widget sits on: a plain base with a soft crimson glow from the top trailing corner.
// The glow is computed per pixel with ordered dithering: spread over so few levels of an 8-bit channel,
// a plain gradient shows rings.
void ground(const Painter& p, double w, double h, bool rounded) {
    cairo_t* cr = p.cr();
    // This clip is still in force when the function returns, so it also bounds what is drawn
    // afterwards. The cairo_restore at the end of draw_widget lifts it.
    if (rounded) {
        p.rounded_rect(0, 0, w, h, kCorner);
        cairo_clip(cr);
    }
    // Measures how many device pixels one user unit covers, so that the glow can be computed at
    // the output's own resolution. The clamp bounds the size of the image: at most 8 pixels per
    // unit in either direction.
    double dx = 1;
    double dy = 0;
    cairo_user_to_device_distance(cr, &dx, &dy);
    double scale = std::clamp(std::hypot(dx, dy), 1.0, 8.0);
    int pw = static_cast<int>(std::ceil(w * scale));
    int ph = static_cast<int>(std::ceil(h * scale));
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> image(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph));
    // If the image cannot be made, the ground stays unpainted and the content is still drawn.
    if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS)
        return;

    const Rgba base = p.scheme() == Scheme::Dark ? Rgba{0.07, 0.07, 0.086, 1} : Rgba{0.98, 0.976, 0.969, 1};
    const Rgba glow = palette::crimson();
    const double opacity = p.scheme() == Scheme::Dark ? 0.32 : 0.12;
    static constexpr double kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // Cairo requires a flush before the pixels are touched directly and a mark_dirty afterwards;
    // otherwise pending drawing or cached copies may disagree with the buffer.
    cairo_surface_flush(image.get());
    unsigned char* data = cairo_image_surface_get_data(image.get());
    int stride = cairo_image_surface_get_stride(image.get());
    for (int j = 0; j < ph; ++j) {
        // The stride is in bytes and may be larger than four times the width, so the row is found
        // in bytes before the cast. Widening to ptrdiff_t keeps the product from overflowing an
        // int.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(j) * stride);
        // The half samples the centre of the pixel, and the division brings it back to user units.
        double y = (j + 0.5) / scale;
        for (int i = 0; i < pw; ++i) {
            double x = (i + 0.5) / scale;
            // Distance from the top right corner (w, 0) as a fraction of the radius. In the dark
            // scheme a point 110 units away has t = 0.5 and so a = 0.16.
            double t = std::hypot(w - x, y) / kGradientRadius;
            double a = t < 1 ? opacity * (1 - t) : 0;
            // Runs from -0.46875 to +0.46875 and averages zero over a 4 by 4 tile, so the dither
            // does not shift the overall colour. A channel value of 18.25 rounds up to 19 where
            // the matrix holds 12 to 15, which is 4 pixels in 16, and the tile still averages
            // 18.25.
            double noise = (kBayer[j & 3][i & 3] + 0.5) / 16 - 0.5;
            auto channel = [&](double from, double to) {
                double v = (from * (1 - a) + to * a) * 255 + noise;
                // The clamp stops the noise from pushing a value outside 0 to 255, where it would
                // spill into the neighbouring channel of the packed pixel.
                return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L));
            };
            // RGB24 pixels are 32-bit words in native byte order with red in bits 16 to 23, so
            // shifting is correct on any machine. Cairo ignores the top byte.
            row[i] = 0xff000000u | channel(base.r, glow.r) << 16 | channel(base.g, glow.g) << 8 |
                     channel(base.b, glow.b);
        }
    }
    cairo_surface_mark_dirty(image.get());
    cairo_save(cr);
    // Undoes the enlargement. While the scale was inside the clamp this cancels the context's own
    // scale, so image pixels are not stretched and the dither pattern survives.
    cairo_scale(cr, 1 / scale, 1 / scale);
    cairo_set_source_surface(cr, image.get(), 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Piece::draw is a std::function, which needs a copyable closure, and a unique_ptr cannot be
// copied. Ownership moves into the shared pointer, and the layout lives as long as the last copy
// of the closure.
std::shared_ptr<PangoLayout> shared(Layout layout) {
    return std::shared_ptr<PangoLayout>(layout.release(), GObjectUnref{});
}

// The trailing text is measured first, capped at 60 percent of the width, and the heading gets
// what is left and is cut with an ellipsis if it does not fit.
Piece heading(const Painter& p, const HeadingModel& h, double x, double width) {
    Rgba ink = palette::secondary(p.scheme());
    std::shared_ptr<PangoLayout> trailing;
    double trailing_width = 0;
    if (h.trailing) {
        trailing = shared(p.text(*h.trailing, Font{10, Face::Medium}, width * 0.6));
        trailing_width = Painter::width(trailing.get());
    }
    // The dot's diameter plus the gap after it.
    double text_left = 5 + 5;
    // With a width of 200 and a trailing text 50 wide, the heading gets 200 - 10 - 54 = 136. The
    // floor of 1 matters because text() takes zero or less as unlimited.
    double text_room = std::max(1.0, width - text_left - (trailing ? 4 + trailing_width : 0));
    auto text = shared(p.text(h.text, Font{10, Face::Semibold, false, false, 0.6}, text_room));
    double height =
        std::max({Painter::height(text.get()), trailing ? Painter::height(trailing.get()) : 0.0, 5.0});
    return Piece{height, false, [=, &p](double y) {
                     p.dot(x + 2.5, y + height / 2, 5, palette::crimson());
                     p.show(text.get(), x + text_left, y + (height - Painter::height(text.get())) / 2, ink);
                     if (trailing)
                         p.show(trailing.get(), x + width - trailing_width,
                                y + (height - Painter::height(trailing.get())) / 2, ink);
                 }};
}

// The height is measured on the layout already wrapped to the width, so a wrapped text reserves
// room for all its lines.
Piece text_piece(const Painter& p, std::string_view content, const Font& font, double x, double width,
                 Rgba ink, Lines lines = Lines::One) {
    auto layout = shared(p.text(content, font, width, lines));
    return Piece{Painter::height(layout.get()), false,
                 [=, &p](double y) { p.show(layout.get(), x, y, ink); }};
}

Layout code_text(const Painter& p, const CodeModel& code, double max_width) {
    return p.text(code.unit, Font{code.size, Face::Medium, true}, max_width);
}

// A line of 20-point text that shrinks to 0.7 of its size before it is cut. Text does not scale
// linearly with its size, so each step is measured rather than worked out.
Piece shrinking_piece(const Painter& p, const std::string& content, double x, double width, Rgba ink) {
    const double full = 20;
    auto natural = p.text(content, Font{full, Face::Medium, false, true}, 0);
    // Taken at full size and kept for the piece, so the column does not move when the text has to
    // shrink.
    double line_height = Painter::height(natural.get());
    double size = full;
    // Goes from 20 down to 14 in steps of 0.5 and stops at the first size that fits. If 14 is
    // still too wide, the layout made after the loop is cut with an ellipsis.
    while (size > full * 0.7 &&
           Painter::width(p.text(content, Font{size, Face::Medium, false, true}, 0).get()) > width)
        size = std::max(full * 0.7, size - 0.5);
    auto layout = shared(p.text(content, Font{size, Face::Medium, false, true}, width));
    return Piece{line_height, false, [=, &p](double y) {
                     // Sets shrunken text at the bottom of the reserved line, so the slack is
                     // above it.
                     p.show(layout.get(), x, y + (line_height - Painter::height(layout.get())), ink);
                 }};
}

// The spacer after the heading takes all the free height, which holds the heading at the top and
// pushes the title and body to the bottom.
void draw_note(const Painter& p, const NoteModel& note, double x, double y, double w, double h) {
    Rgba primary = palette::primary(p.scheme());
    Rgba secondary = palette::secondary(p.scheme());
    stack({heading(p, note.heading, x, w), spacer(0),
           text_piece(p, note.title, Font{13, Face::Semibold}, x, w, primary, Lines::Wrap),
           text_piece(p, note.body, Font{11}, x, w, secondary, Lines::Wrap)},
          y, h, 6);
}

void draw_main_column(const Painter& p, const std::variant<NoClassModel, ClassModel>& main, double x,
                      double y, double w, double h) {
    Rgba primary = palette::primary(p.scheme());
    Rgba secondary = palette::secondary(p.scheme());
    std::vector<Piece> pieces;
    if (const auto* none = std::get_if<NoClassModel>(&main)) {
        pieces.push_back(heading(p, none->heading, x, w));
        pieces.push_back(spacer(0));
        pieces.push_back(text_piece(p, none->message, Font{13, Face::Semibold}, x, w, primary, Lines::Wrap));
        if (none->week)
            pieces.push_back(text_piece(p, *none->week, Font{11}, x, w, secondary, Lines::Wrap));
    } else {
        // The variant has two alternatives and the first is ruled out, so this get finds its type.
        const auto& cls = std::get<ClassModel>(main);
        pieces.push_back(heading(p, cls.heading, x, w));
        pieces.push_back(spacer(2));
        pieces.push_back(
            text_piece(p, cls.code.unit, Font{cls.code.size, Face::Medium, true}, x, w, cls.code.color));
        pieces.push_back(text_piece(p, cls.title, Font{15, Face::Semibold}, x, w, primary));
        // The one line in this column that gives up size before it is cut; the other single lines
        // are cut at once.
        pieces.push_back(shrinking_piece(p, cls.time_line, x, w, primary));
        if (cls.where)
            pieces.push_back(text_piece(p, *cls.where, Font{10}, x, w, secondary));
    }
    stack(pieces, y, h, 3);
}

void draw_later_column(const Painter& p, const LaterModel& later, double x, double y, double w, double h) {
    Rgba primary = palette::primary(p.scheme());
    Rgba secondary = palette::secondary(p.scheme());
    std::vector<Piece> pieces{heading(p, later.heading, x, w)};
    for (const LaterRow& row : later.rows) {
        // The code is capped at 60 percent of the column so that a long one still leaves room for
        // the title beside it.
        auto code = shared(code_text(p, row.code, w * 0.6));
        double code_width = Painter::width(code.get());
        auto title = shared(p.text(row.title, Font{11, Face::Medium}, std::max(1.0, w - code_width - 5)));
        auto starts = shared(p.text(row.starts, Font{10}, w));
        double top_height = std::max(Painter::height(code.get()), Painter::height(title.get()));
        double height = top_height + 1 + Painter::height(starts.get());
        // Copied out so that the closure captures just the colour; naming row inside it would copy
        // the whole row.
        Rgba code_color = row.code.color;
        pieces.push_back(Piece{height, false, [=, &p](double y0) {
                                   p.show(code.get(), x, y0 + (top_height - Painter::height(code.get())) / 2,
                                          code_color);
                                   p.show(title.get(), x + code_width + 5,
                                          y0 + (top_height - Painter::height(title.get())) / 2, primary);
                                   p.show(starts.get(), x, y0 + top_height + 1, secondary);
                               }});
    }
    pieces.push_back(spacer(0));
    stack(pieces, y, h, 8);
}

void draw_next_up(const Painter& p, const NextUpModel& model, double x, double y, double w, double h) {
    if (const auto* note = std::get_if<NoteModel>(&model)) {
        draw_note(p, *note, x, y, w, h);
        return;
    }
    const auto& content = std::get<NextUpContent>(model);
    if (!content.later) {
        draw_main_column(p, content.main, x, y, w, h);
        return;
    }
    // Two columns of equal width either side of a hairline, 14 points apart.
    double column = (w - 2 * 14 - 1) / 2;
    // For w = 297 the columns are 134 wide: the first spans 0 to 134, the second 163 to 297, both
    // counted from x.
    draw_main_column(p, content.main, x, y, column, h);
    // A stroke is centred on its path, so the extra half puts the one-unit line exactly in the
    // one-unit slot between the two margins.
    double divider = x + column + 14 + 0.5;
    p.line(divider, y, divider, y + h, palette::separator(p.scheme()));
    draw_later_column(p, *content.later, x + column + 14 + 1 + 14, y, column, h);
}

// A coloured bar, then the name above a line with the code and an optional weight, with the time
// flush right. The time is measured first because the middle column gets only what it leaves.
Piece due_row(const Painter& p, const DueRow& row, double x, double w) {
    Rgba primary = palette::primary(p.scheme());
    Rgba secondary = palette::secondary(p.scheme());
    auto when = shared(p.text(row.when, Font{11, Face::Medium, false, true}, w * 0.45));
    double when_width = Painter::width(when.get());
    double column_left = x + 3 + 8;
    // Takes off the bar and its gap (3 + 8), the space before the time (8 + 6) and the time
    // itself: 300 wide with a time of 60 leaves 215.
    double column_width = std::max(1.0, w - (3 + 8) - 8 - 6 - when_width);
    auto name = shared(p.text(row.name, Font{12, Face::Semibold}, column_width));
    auto code = shared(code_text(p, row.code, column_width));
    double code_width = Painter::width(code.get());
    std::shared_ptr<PangoLayout> weight;
    if (row.weight)
        weight = shared(p.text(*row.weight, Font{10}, std::max(1.0, column_width - code_width - 4)));
    double code_line = std::max(Painter::height(code.get()), weight ? Painter::height(weight.get()) : 0.0);
    double column_height = Painter::height(name.get()) + 1 + code_line;
    // The row is never shorter than the 28-unit bar; a taller text column stretches the row while
    // the bar keeps its length and is centred.
    double height = std::max(28.0, column_height);
    Rgba bar = row.bar;
    Rgba code_color = row.code.color;
    Rgba when_color = row.when_color;
    return Piece{height, false, [=, &p](double y) {
                     p.set(bar);
                     p.rounded_rect(x, y + (height - 28) / 2, 3, 28, 1.5);
                     cairo_fill(p.cr());
                     double top = y + (height - column_height) / 2;
                     p.show(name.get(), column_left, top, primary);
                     double line_top = top + Painter::height(name.get()) + 1;
                     p.show(code.get(), column_left, line_top + (code_line - Painter::height(code.get())) / 2,
                            code_color);
                     if (weight)
                         p.show(weight.get(), column_left + code_width + 4,
                                line_top + (code_line - Painter::height(weight.get())) / 2, secondary);
                     p.show(when.get(), x + w - when_width, y + (height - Painter::height(when.get())) / 2,
                            when_color);
                 }};
}

// Code and time are measured first, capped at 40 and 45 percent, and the title gets the rest. At w
// = 60 with both at their caps the remainder would be 60 - 24 - 27 - 12 = -3, which the floor
// raises to 1.
Piece class_row(const Painter& p, const ClassRow& row, double x, double w) {
    Rgba primary = palette::primary(p.scheme());
    Rgba secondary = palette::secondary(p.scheme());
    auto code = shared(code_text(p, row.code, w * 0.4));
    double code_width = Painter::width(code.get());
    auto when = shared(p.text(row.when, Font{11, Face::Medium, false, true}, w * 0.45));
    double when_width = Painter::width(when.get());
    auto title =
        shared(p.text(row.title, Font{12, Face::Medium}, std::max(1.0, w - code_width - 6 - 6 - when_width)));
    double height =
        std::max({Painter::height(code.get()), Painter::height(title.get()), Painter::height(when.get())});
    Rgba code_color = row.code.color;
    return Piece{
        height, false, [=, &p](double y) {
            p.show(code.get(), x, y + (height - Painter::height(code.get())) / 2, code_color);
            p.show(title.get(), x + code_width + 6, y + (height - Painter::height(title.get())) / 2, primary);
            p.show(when.get(), x + w - when_width, y + (height - Painter::height(when.get())) / 2, secondary);
        }};
}

void draw_due(const Painter& p, const DueModel& model, double x, double y, double w, double h) {
    if (const auto* note = std::get_if<NoteModel>(&model)) {
        draw_note(p, *note, x, y, w, h);
        return;
    }
    const auto& content = std::get<DueContent>(model);
    std::vector<Piece> pieces{heading(p, content.heading, x, w)};
    // With the closing spacer below, this branch has three equal spacers, so a third of the free
    // height goes above the message rather than half.
    if (content.empty) {
        pieces.push_back(spacer(0));
        pieces.push_back(text_piece(p, *content.empty, Font{13, Face::Semibold}, x, w,
                                    palette::primary(p.scheme()), Lines::Wrap));
        pieces.push_back(spacer(0));
    }
    for (const DueRow& row : content.rows)
        pieces.push_back(due_row(p, row, x, w));
    // The classes are listed only under this heading; without it they are left out even if the
    // model has some.
    if (content.next_heading) {
        Rgba separator = palette::separator(p.scheme());
        pieces.push_back(
            Piece{5, false, [=, &p](double y0) { p.line(x, y0 + 2.5, x + w, y0 + 2.5, separator); }});
        pieces.push_back(heading(p, *content.next_heading, x, w));
        for (const ClassRow& row : content.classes)
            pieces.push_back(class_row(p, row, x, w));
    }
    pieces.push_back(spacer(0));
    stack(pieces, y, h, 8);
}

} // namespace

// The save and restore bracket everything, so the caller gets its context back with the clips,
// colours and line width undone.
void draw_widget(cairo_t* cr, Kind kind, Size size, const Entry& entry, const Look& look,
                 const LocalTime& local) {
    Extent e = extent(size);
    double w = e.width;
    double h = e.height;
    cairo_save(cr);
    Painter p(cr, look);
    ground(p, w, h, look.rounded);
    double cx = kPadding;
    double cy = kPadding;
    double cw = w - 2 * kPadding;
    double ch = h - 2 * kPadding;
    // Set after the ground is painted, so the ground fills the padding while content that is too
    // long is cut at the content box.
    cairo_rectangle(cr, cx, cy, cw, ch);
    cairo_clip(cr);
    // The model is a temporary that lasts until the draw call returns. That is long enough, since
    // the stacks are both built and drawn inside the call.
    if (kind == Kind::NextUp)
        draw_next_up(p, next_up_model(entry, size, look.scheme, local), cx, cy, cw, ch);
    else
        draw_due(p, due_model(entry, size, look.scheme, local), cx, cy, cw, ch);
    cairo_restore(cr);
}

util::Result<void> render_png(const std::filesystem::path& file, Kind kind, Size size, const Entry& entry,
                              const Look& look, const LocalTime& local, double scale) {
    Extent e = extent(size);
    // Fractions of a pixel are dropped: 155 units at a scale of 1.5 give 232 pixels, not 232.5.
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, static_cast<int>(e.width * scale), static_cast<int>(e.height * scale)));
    // Cairo reports a failed creation through the surface's status rather than a null pointer, so
    // the status has to be asked for.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return util::err(cairo_status_to_string(cairo_surface_status(surface.get())));
    {
        // The inner scope ends the context, and its hold on the surface, before the pixels are
        // written out.
        std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), scale, scale);
        draw_widget(cr.get(), kind, size, entry, look, local);
    }
    cairo_surface_flush(surface.get());
    cairo_status_t status = cairo_surface_write_to_png(surface.get(), file.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        return util::err(cairo_status_to_string(status));
    return {};
}

} // namespace widgets
