/*
 * Draws notch cards into an in-memory image and checks single pixels. A test builds a view with
 * its shape and layout, sets the state it cares about, and constructs a Canvas, which draws at
 * once and keeps just the pixels; a later change to the view needs a new Canvas. Sample points are
 * mostly taken from the layout, so they move with it. Most tests run at scale 1 and 2 to catch
 * mix-ups between points and pixels.
 */
#include "notch/draw.h"
#include "support/fontconfig_leaks.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace notch;
using namespace notch::gtk;

namespace {

// The notch hangs centred from the top of the screen below: 656 + 200 / 2 = 756 is half of 1512,
// and 950 + 32 = 982 is the screen's height with y counted upward.
constexpr NotchRect k_notch{656, 950, 200, 32};
constexpr Frame k_screen{0, 0, 1512, 982};

// Channels run from 0 to 1, with the colour already divided by its alpha.
struct Pixel {
    double r, g, b, a;
};

// The card drawn at `scale` into an image; pixels are read in the card's upward points.
class Canvas {
  public:
    // The time is a fixed default, so the drawing does not depend on the clock of the machine.
    Canvas(const CardView& view, int scale, double now = 100) : m_scale(scale), m_height(view.shape.inner_height) {
        // Rounding up gives a fractional size a whole last pixel, so the card's edge is not cut
        // off.
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(std::ceil(view.shape.panel_width() * scale)),
                                               int(std::ceil(view.shape.inner_height * scale)));
        cairo_t* cr = cairo_create(m_surface);
        cairo_scale(cr, scale, scale);
        draw(cr, view, now);
        cairo_destroy(cr);
        // Cairo asks for a flush before the pixels are read directly, since drawing may still be
        // pending.
        cairo_surface_flush(m_surface);
    }
    ~Canvas() { cairo_surface_destroy(m_surface); }

    // Image rows run downward, so y is flipped: with a height of 32 at scale 2, y_up 16 reads row
    // 32. There is no bounds check; the point must lie inside the card with y_up above 0, as 0
    // would give the row after the last.
    Pixel at(double x, double y_up) const {
        const int px = int(x * m_scale);
        const int py = int((m_height - y_up) * m_scale);
        // The stride counts bytes and may include padding, so the row is found by byte before it
        // is read as 32-bit words.
        const auto* row = cairo_image_surface_get_data(m_surface) + py * cairo_image_surface_get_stride(m_surface);
        const std::uint32_t v = reinterpret_cast<const std::uint32_t*>(row)[px];
        const double a = double(v >> 24) / 255;
        // Cairo stores colours multiplied by alpha. A word of 0x80400000 has alpha 128/255 and red
        // 64/255, which divides back to 0.5. A clear pixel has no colour to recover and gives 0.
        auto ch = [&](int shift) { return a > 0 ? double((v >> shift) & 0xff) / 255 / a : 0.0; };
        return {ch(16), ch(8), ch(0), a};
    }

  private:
    cairo_surface_t* m_surface;
    int m_scale;
    double m_height;
};

// Shape and layout must come from the same look and sub, or the sample points would not match what
// is drawn.
CardView view_for(std::uint8_t look, std::uint8_t sub) {
    CardView v;
    const Extent e = extent_for(look, sub, k_notch, k_screen);
    v.shape = e.shape;
    v.layout = notch::layout(look, sub, e.shape, k_notch.width, k_notch.top_inset);
    return v;
}

// Alpha must be near 1 as well, so a half-clear pixel of the right colour fails.
void expect_colour(const Pixel& p, const Rgb& c, double tolerance = 0.03) {
    EXPECT_NEAR(p.r, c.r, tolerance);
    EXPECT_NEAR(p.g, c.g, tolerance);
    EXPECT_NEAR(p.b, c.b, tolerance);
    EXPECT_NEAR(p.a, 1, tolerance);
}

Face face_of(std::u32string digits, bool paused = false, ClockStyle style = ClockStyle::Block) {
    Clock c;
    c.digits = std::move(digits);
    c.paused = paused;
    c.style = style;
    c.progress = 0.5;
    return make_face(c, std::nullopt, true, true, 0);
}

TEST(NotchDraw, SilhouetteFillsTheCardAndLeavesTheEarsClear) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const CardView v = view_for(0, 0);
        const Canvas c(v, scale);
        const double w = v.shape.panel_width();
        expect_colour(c.at(w / 2, 16), {0, 0, 0});
        expect_colour(c.at(w / 2, 1), {0, 0, 0});
        // The ears curve up into the top edge: clear below them at the panel's sides.
        EXPECT_EQ(c.at(1, 2).a, 0);
        EXPECT_EQ(c.at(w - 1.5, 2).a, 0);
        // Inside the card's body near its top corners it is black.
        expect_colour(c.at(v.shape.pad + 2, 28), {0, 0, 0});
    }
}

TEST(NotchDraw, PrimaryButtonsTakeTheAccentAndOthersStayDark) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        // Actions and layout buttons pair up by index, so the first button here is Done and the
        // second is More.
        CardView v = view_for(6, 3);
        v.actions = {Action::Done, Action::More, Action::Pause};
        const Canvas c(v, scale);
        const Rect& first = v.layout->buttons[0];
        ASSERT_TRUE(first.present());
        expect_colour(c.at(first.x + first.height / 2, first.y + first.height / 2), accent_ramp(0.62));
        const Rect& second = v.layout->buttons[1];
        const Pixel other = c.at(second.x + second.height / 2, second.y + second.height / 2);
        EXPECT_LT(other.r, 0.2);
        // The hovered primary button is lighter.
        v.hovered = 0;
        const Canvas hovered(v, scale);
        expect_colour(hovered.at(first.x + first.height / 2, first.y + first.height / 2), accent_ramp(0.74));
    }
}

TEST(NotchDraw, FacesDimWhenPausedAndStrokeTheCheckMark) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        CardView v = view_for(0, 2);
        v.face = face_of(U"42");
        const Canvas running(v, scale);
        v.face = face_of(U"42", true);
        const Canvas paused(v, scale);
        // The first card's lower left corner area, away from the digit.
        const Rect& area = v.layout->frames[1];
        // Two digits are two cards 15 wide with a gap of 2, 32 in all. Their left edge is that far
        // from the area's right side, and 2.5 steps inside the first card.
        const double x = area.x + area.width - (15 * 2 + 2) + 2.5; // right-aligned, no caption
        const double y = area.y + area.height / 2 - 11 + 2.5;
        const Pixel a = running.at(x, y), b = paused.at(x, y);
        // This makes sure the sample is on a lit card; the next check then needs pausing to take
        // away more than 30% of the light.
        EXPECT_GT(a.r + a.g + a.b, 0.3);
        EXPECT_LT(b.r + b.g + b.b, (a.r + a.g + a.b) * 0.7);

        v.face = face_of(U"\u2713", false, ClockStyle::CheckIn);
        const Canvas check(v, scale);
        // A single mark is one card 15 wide, so its centre is 7.5 in from its left edge.
        const double cx = area.x + area.width - 15 + 7.5;
        const double middle = area.y + area.height / 2;
        const CardColours colours = card_colours(v.face->clock);
        // On the stroke's corner, and beside it on the card's own background.
        expect_colour(check.at(cx - 1.2, middle - 3), colours.foreground, 0.15);
        // The point is within 7.5 across and 11 down of the centre, so it is still on the card but
        // off the stroke.
        expect_colour(check.at(cx + 5.5, middle - 7), colours.background, 0.1);
    }
}

TEST(NotchDraw, BreakGlyphIsACup) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        CardView v = view_for(0, 2);
        v.glyph = Glyph::Break;
        const Canvas c(v, scale);
        const Dot& d = v.layout->dots[0];
        expect_colour(c.at(d.x - 1, d.y + 1), {0.929, 0.733, 0.573}, 0.05);
    }
}

TEST(NotchDraw, DropTargetsLightTheChosenSide) {
    CardView v = view_for(3, 1);
    v.options_look = true;
    // Both sides are read from one drawing, so the lit one is judged beside its unlit neighbour.
    v.side = DropSide::Ask;
    const Canvas c(v, 1);
    const Rect& file = v.layout->targets[0];
    const Rect& ask = v.layout->targets[1];
    const Pixel f = c.at(file.x + 12, file.y + 6), a = c.at(ask.x + 12, ask.y + 6);
    EXPECT_LT(f.r, 0.02);
    EXPECT_GT(a.r, 0.05);
}

TEST(NotchDraw, SilhouetteRegionCoversTheCardOnly) {
    const Shape s{200, 32, 6, 10};
    cairo_region_t* r = silhouette_region(s);
    // Across, 106 is 6 + 200 / 2, the middle of the card; 16 is half its height. The next point is
    // at the far left edge, outside the outline.
    EXPECT_TRUE(cairo_region_contains_point(r, 106, 16));
    EXPECT_FALSE(cairo_region_contains_point(r, 0, 30));
    cairo_region_destroy(r);
}

} // namespace
