// Painting into image surfaces: pixel samples of the overlay's marks, lasso, face and caption.
#include "point/paint.h"

#include "support/fontconfig_leaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace point;
using namespace point::overlay;

namespace {

// A new cairo image surface starts fully transparent, so an opacity of 0 means that nothing was
// painted at that pixel. Tests take a new surface for each moment they sample, which keeps one
// painting from showing in the next.
struct Surface {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
    ~Surface() { cairo_surface_destroy(s); }
    // Returns the bounds that draw reports; tests read a width of 0 as "nothing painted". The
    // flush must come before the pixels are read directly, since cairo may still hold pending
    // drawing.
    Rect paint(const State& st, double now) {
        cairo_t* cr = cairo_create(s);
        Rect r = paint::draw(cr, st, now);
        cairo_destroy(cr);
        cairo_surface_flush(s);
        return r;
    }
    // Opacity 0..255 at a pixel.
    int alpha(int x, int y) const {
        // The stride is in bytes, so the row offset is added to the byte pointer before the cast.
        // ARGB32 keeps each pixel as one native-endian 32-bit value with alpha in the top 8 bits.
        // There is no bounds check here; near() does its own.
        auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        return int(row[x] >> 24);
    }
    // The strongest opacity in a small square round a point.
    int near(double x, double y, int r = 2) const {
        int best = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                // The centre is rounded to a pixel first, and samples outside the 400 by 300
                // surface are skipped.
                int px = int(std::lround(x)) + dx, py = int(std::lround(y)) + dy;
                if (px >= 0 && py >= 0 && px < 400 && py < 300)
                    best = std::max(best, alpha(px, py));
            }
        return best;
    }
};

// The covered screen starts at (1000, 500) and is as large as the surface, so a screen point minus
// that corner is its pixel: a mark at (1050, 550) appears at (50, 50).
State base() {
    State s;
    s.covered = {1000, 500, 400, 300};
    return s;
}

Drawn drawn(const std::string& kind, Rect r, double started = 0, bool faded = false) {
    Drawn d;
    d.mark = MarkGeom{kind, r, std::nullopt, std::nullopt, std::nullopt};
    d.started = started;
    d.faded = faded;
    return d;
}

TEST(Paint, BoxIsWholeAtOnceWhileACircleDrawsItself) {
    State s = base();
    s.drawn = {drawn("box", {1050, 550, 100, 50}), drawn("circle", {1250, 550, 100, 50})};
    Surface at0;
    at0.paint(s, 0);
    EXPECT_GT(at0.near(50, 75), 200) << "the box's left edge";
    EXPECT_GT(at0.near(150, 50), 200) << "the box's top right";
    // The circle's rectangle is centred on pixel (300, 75) with half its width 50. The loop runs 4
    // points outside it, so its left side crosses x = 300 - 54 = 246.
    EXPECT_EQ(at0.near(300 - 54, 75, 6), 0) << "no circle yet";
    Surface later;
    later.paint(s, 400);
    EXPECT_GT(later.near(300 - 54, 75, 3), 200) << "the whole loop after 320 ms";
    // Part way, the loop has started at the upper left and not yet reached the lower left.
    Surface part;
    part.paint(s, 40);
    // Half the rectangle plus the same 4 points: 50 + 4 = 54 and 25 + 4 = 29. At 2.4 rad this puts
    // the start near (260, 55), and the mirrored sample near (260, 95).
    double cx = 300, cy = 75, rx = 54, ry = 29;
    EXPECT_GT(part.near(cx + std::cos(2.4) * rx, cy - std::sin(2.4) * ry, 3), 100) << "starts upper left (y down)";
    EXPECT_EQ(part.near(cx + std::cos(2.4) * rx, cy + std::sin(2.4) * ry, 2), 0);
}

TEST(Paint, ArrowHeadOnlyAfterEightyFivePercent) {
    State s = base();
    Drawn d = drawn("arrow", {1050, 550, 200, 100});
    d.mark.from = Pointer{1050, 600};
    d.mark.to = Pointer{1250, 600};
    s.drawn = {d};
    // The head's barbs run 13 points back from the tip at ±0.5 rad.
    double bx = 250 - 13 * std::cos(0.5), by = 100 - 13 * std::sin(0.5);
    Surface early;
    early.paint(s, 147); // progress 0.83
    EXPECT_EQ(early.near(bx, by, 1), 0);
    Surface late;
    late.paint(s, 200);
    EXPECT_GT(late.near(bx, by, 1), 150);
    Drawn broken = drawn("arrow", {1050, 550, 200, 100});
    s.drawn = {broken};
    Surface none;
    EXPECT_EQ(none.paint(s, 500).w, 0) << "an arrow without ends paints nothing";
}

TEST(Paint, FadedMarksAtAThirdAndHighlightsUnderTheWord) {
    State s = base();
    s.drawn = {drawn("highlight", {1050, 550, 100, 50}, 0, true), drawn("underline", {1200, 560, 100, 3})};
    Surface out;
    out.paint(s, 1000);
    // A highlight fills at 0.24 and a faded mark is scaled by 0.32, so 255 * 0.24 * 0.32 = 19.6,
    // which rounds to 20. The sample is the middle of the highlight.
    EXPECT_NEAR(out.alpha(100, 75), std::lround(255 * 0.24 * 0.32), 2);
    EXPECT_GT(out.near(250, 61.5, 1), 200) << "the underline runs through its band";
}

TEST(Paint, AClickDrawsALoopOfRadiusThirteen) {
    State s = base();
    // Two points one apart stand for a click. The stroke is expected 13 from the press, at x =
    // 113, with nothing at 124 or in the centre.
    s.lasso_points = {{1100, 600}, {1101, 600}};
    s.lasso_closed = true;
    Surface out;
    out.paint(s, 0);
    EXPECT_GT(out.near(100 + 13, 100, 2), 150);
    EXPECT_EQ(out.near(100 + 24, 100, 2), 0);
    EXPECT_EQ(out.alpha(100, 100), 0) << "a loop, not a dot";
}

TEST(Paint, LabelSitsSixAboveItsMark) {
    State s = base();
    Drawn d = drawn("label", {1100, 650, 80, 20});
    d.mark.text = "Beta";
    // These flags are set by hand because no overlay step runs here to work them out from the text
    // and the clock.
    d.label = true;
    d.label_alpha = 1;
    s.drawn = {d};
    Surface out;
    out.paint(s, 1000);
    // The mark's top is at pixel row 150, so the label ends at 144: row 143 is inside it, 147
    // falls in the gap and 160 lies on the mark.
    EXPECT_GT(out.alpha(140, 150 - 7), 200) << "the label's background just above the mark";
    EXPECT_EQ(out.alpha(140, 150 - 3), 0) << "6 points clear of the mark";
    EXPECT_EQ(out.alpha(140, 160), 0) << "nothing on the mark";
}

TEST(Paint, CaptionOnlyBesideAShownFaceOnTheCoveredScreen) {
    State s = base();
    s.caption = caption::make_caption("Hello there", caption::Plain, 1, 0, paint::measure);
    s.pointer_at = {1050, 600};
    Surface hidden;
    EXPECT_EQ(hidden.paint(s, 500).w, 0);
    s.face = Face::Resting;
    // The face sits 14 right of and 16 below the pointer, so 900 puts its corner at 914, left of
    // the screen's edge at 1000.
    s.pointer_at = {900, 600};
    Surface off;
    EXPECT_EQ(off.paint(s, 500).w, 0) << "the face's corner lies off the covered screen";
    s.pointer_at = {1050, 600};
    Surface shown;
    Rect b = shown.paint(s, 500);
    EXPECT_GT(b.w, 0);
    // Face at (1064, 616): the bubble goes right of it, 38 along, its top 13.5 below the face's top.
    Rect bubble = paint::bubble_rect(s, {1064, 616}, s.caption->bubble_width, s.caption->bubble_height);
    EXPECT_EQ(bubble.x, 1102);
    // 616 + 13.5 is 629.5, and the expected value is the whole number 630. Along the other axis,
    // 1064 + 38 gives 1102.
    EXPECT_EQ(bubble.y, 630);
    EXPECT_GT(shown.alpha(int(bubble.x - 1000 + 20), int(bubble.y - 500 + 2)), 200);
    // Shadows fall below the bubble, not above it.
    EXPECT_GT(shown.alpha(int(bubble.x - 1000 + 20), int(bubble.y - 500 + bubble.h + 6)), shown.alpha(int(bubble.x - 1000 + 20), int(bubble.y - 500 - 6)));
}

TEST(Paint, CaptionFittingNeitherSideIsClampedInsideTheRightEdge) {
    State s = base();
    Rect r = paint::bubble_rect(s, {1200, 600}, 300, 40);
    // To the right, 1200 + 38 + 300 passes the edge at 1400; to the left, 1200 - 300 is already
    // short of 1000. The bubble is then held 4 points inside the right edge, at x = 1096.
    EXPECT_EQ(r.x, 1400 - 4 - 300);
}

TEST(Paint, CaptionMeasureUsesAbsoluteSizes) {
    // The checks are ranges and a comparison, since exact text sizes depend on the installed
    // fonts.
    caption::Extent plain = paint::measure("Ag", caption::Plain);
    caption::Extent status = paint::measure("Ag", caption::Status);
    EXPECT_GT(plain.h, 10);
    EXPECT_LT(plain.h, 24);
    EXPECT_LT(status.w, plain.w);
}

TEST(Paint, OpaqueRunsKeepFaintFillsOut) {
    State s = base();
    s.drawn = {drawn("highlight", {1050, 550, 100, 50}), drawn("box", {1250, 650, 40, 40})};
    Surface out;
    Rect bounds = out.paint(s, 1000);
    auto runs = paint::opaque_runs(out.s, bounds);
    // Without this check, an empty list would pass the loop below untested. The highlight covers
    // pixels 50 to 150 and the box starts at 250, so x = 200 separates them.
    ASSERT_FALSE(runs.empty());
    for (const auto& r : runs)
        EXPECT_GT(r.x, 200) << "the 0.24 highlight stays out of the shape";
}

} // namespace
