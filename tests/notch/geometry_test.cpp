/*
 * Pins the card's geometry and colours to worked numbers, on a y axis that grows upwards from the
 * card's bottom edge. Layout cases start from one shared set of rectangles, patch what a look
 * changes and compare rectangles within 1e-9. Outline cases spell out the expected path segment by
 * segment. The hit tests use a hand-made button row, so they don't depend on the layout rules, and
 * the colour cases go through a clock's style, progress and pause flag. No test changes state that
 * another one reads.
 */
#include "notch/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

using notch::Dot;
using notch::Layout;
using notch::Point;
using notch::Rect;
using notch::Segment;
using notch::SegmentKind;
using notch::Shape;

namespace notch {
// GoogleTest finds PrintTo by argument-dependent lookup, so both overloads have to live in the
// namespace of Rect and Point to be used in failure messages.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
} // namespace notch

namespace {

// A peek-sized card under a 200-point notch with a 32-point top inset: w 400, h 104, pad 10.
// So W = 420, d = 72, m = 185, o = 185, r = 54, v = 364, c = 310.
const Shape k_card{400, 104, 10, 22};
// With W = 420 the notch spans x from (420 - 200) / 2 = 110 to 310.
constexpr double N = 200;
constexpr double T = 32;

// The parts every look starts from, for that card.
Layout defaults() {
    // Parts not set below keep the type's defaults, and the comparisons cover them too, so a stray
    // third frame or button fails a case.
    Layout l;
    // y = 80 centres a 16-high frame on 88, the middle of the top inset (104 - 32 / 2). The left
    // frame ends at 36 + 68 = 104 and the right one starts at 316, both 6 points clear of the
    // notch.
    l.frames[0] = {36, 80, 68, 16};
    l.frames[1] = {316, 80, 80, 16};
    l.dots[0] = {27, 88, 7};
    l.dots[1] = {360, 88, 6};
    // Two halves with a gap of 10: (400 - 20 - 10) / 2 = 185, and the second starts at 20 + 185 +
    // 10 = 215.
    l.targets[0] = {20, 10, 185, 54};
    l.targets[1] = {215, 10, 185, 54};
    return l;
}

// Patches a fresh copy of the defaults, so one case's change can't leak into the next.
Layout with(const std::function<void(Layout&)>& change) {
    Layout l = defaults();
    change(l);
    return l;
}

void expect_near(const Rect& got, const Rect& expected) {
    EXPECT_NEAR(got.x, expected.x, 1e-9);
    EXPECT_NEAR(got.y, expected.y, 1e-9);
    EXPECT_NEAR(got.width, expected.width, 1e-9);
    EXPECT_NEAR(got.height, expected.height, 1e-9);
}

Segment move(double x, double y) {
    return {SegmentKind::Move, {x, y}, {}, {}};
}
Segment line(double x, double y) {
    return {SegmentKind::Line, {x, y}, {}, {}};
}
// Only a curve ends in its third point; a move or line has its end in the first and leaves the
// other two at their defaults.
Segment curve(Point c1, Point c2, Point end) {
    return {SegmentKind::Curve, c1, c2, end};
}
Segment close() {
    return {SegmentKind::Close, {}, {}, {}};
}

void expect_path(const notch::Outline& got, const std::vector<Segment>& expected) {
    // The loop indexes got by expected's length, so a shorter path must stop here. The assertion
    // returns from this helper only; the calling test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].kind, expected[i].kind);
        // Points that a kind doesn't use are compared as well, so a line must leave p2 and p3 as
        // the helper above does.
        for (auto [a, b] : {std::pair{got[i].p1, expected[i].p1}, std::pair{got[i].p2, expected[i].p2},
                            std::pair{got[i].p3, expected[i].p3}}) {
            EXPECT_NEAR(a.x, b.x, 1e-9);
            EXPECT_NEAR(a.y, b.y, 1e-9);
        }
    }
}

// Cubic control points two thirds of the way from each end to the corner draw the same curve as a
// quadratic whose control point is that corner.
constexpr double third = 1.0 / 3.0;

} // namespace

// The meaning of sub depends on the look: for 3 it tells one target from two, for 6 it is the
// number of buttons, and for 7 a value of 0 still gives three buttons.
TEST(CardLayout, EveryLook) {
    struct Case {
        const char* name;
        std::uint8_t look;
        std::uint8_t sub;
        Layout expected;
    };
    const Case cases[] = {
        {"resting", 0, 2, defaults()},
        {"open", 4, 0, defaults()},
        {"said", 1, 0, with([](Layout& l) {
             // (72 - 18) / 2 = 27 centres a single line in the space below the inset.
             l.frames[2] = {28, 27, 364, 18};
             l.centred = true;
         })},
        {"peek", 2, 0, with([](Layout& l) {
             l.frames[2] = {28, 44, 364, 18};
             l.frames[3] = {28, 20, 364, 18};
         })},
        {"drag with asking: two halves", 3, 1, with([](Layout& l) {
             // Text sits 8 points inside its target: x = 20 + 8, width 185 - 16 = 169, and y = 10
             // + (54 - 18) / 2 = 28.
             l.frames[2] = {28, 28, 169, 18};
             l.frames[3] = {223, 28, 169, 18};
             l.centred = true;
         })},
        {"drag without asking: one target", 3, 0, with([](Layout& l) {
             l.targets[0] = {20, 10, 380, 54};
             l.targets[1] = {};
             l.frames[2] = {28, 28, 364, 18};
             l.centred = true;
         })},
        {"block peek without buttons", 6, 0, with([](Layout& l) {
             l.frames[2] = {28, 42, 364, 18};
             l.frames[3] = {28, 22, 364, 18};
         })},
        {"block peek with one button, at most 116 wide and centred", 6, 1, with([](Layout& l) {
             l.frames[2] = {28, 42, 364, 18};
             l.frames[3] = {28, 22, 364, 18};
             // The cap leaves room over, so the button moves to 28 + (364 - 116) / 2 = 152.
             l.buttons[0] = {152, 12, 116, 26};
         })},
        {"block peek with three buttons", 6, 3, with([](Layout& l) {
             l.frames[2] = {28, 42, 364, 18};
             l.frames[3] = {28, 22, 364, 18};
             l.buttons = {Rect{28, 12, 116, 26}, Rect{152, 12, 116, 26}, Rect{276, 12, 116, 26}, Rect{}};
         })},
        {"more than four buttons make four", 6, 9, with([](Layout& l) {
             l.frames[2] = {28, 42, 364, 18};
             l.frames[3] = {28, 22, 364, 18};
             // Four buttons share 364 less three gaps of 8: 340 / 4 = 85, in steps of 93.
             l.buttons = {Rect{28, 12, 85, 26}, Rect{121, 12, 85, 26}, Rect{214, 12, 85, 26},
                          Rect{307, 12, 85, 26}};
         })},
        {"check-in always has three", 7, 0, with([](Layout& l) {
             l.frames[2] = {28, 42, 364, 18};
             l.frames[3] = {28, 22, 364, 18};
             l.buttons = {Rect{28, 12, 116, 26}, Rect{152, 12, 116, 26}, Rect{276, 12, 116, 26}, Rect{}};
         })},
        {"the pill and any other look", 5, 0, with([](Layout& l) {
             l.frames[0] = {};
             l.frames[1] = {};
             // Centred in the full height of the card, not just below the inset: (104 - 16) / 2 =
             // 44.
             l.frames[2] = {12, 44, 396, 16};
             l.centred = true;
         })},
        {"an unknown look is drawn as the pill", 9, 0, with([](Layout& l) {
             l.frames[0] = {};
             l.frames[1] = {};
             l.frames[2] = {12, 44, 396, 16};
             l.centred = true;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout got = notch::layout(c.look, c.sub, k_card, N, T);
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            expect_near(got.frames[i], c.expected.frames[i]);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE("button " + std::to_string(i));
            expect_near(got.buttons[i], c.expected.buttons[i]);
        }
        expect_near(got.targets[0], c.expected.targets[0]);
        expect_near(got.targets[1], c.expected.targets[1]);
        // Dots are compared with ==, unlike the rectangles, so they must come out exactly.
        EXPECT_EQ(got.dots, c.expected.dots);
        EXPECT_EQ(got.centred, c.expected.centred);
    }
}

TEST(CardLayout, ButtonsShareANarrowRowAndEmptyFramesAreClamped) {
    // Three buttons in a row of v = 200: each (200 - 16) / 3 wide, gaps of 8, centred.
    const Layout three = notch::layout(7, 0, Shape{236, 104, 10, 22}, N, T);
    const double b = 184.0 / 3.0;
    expect_near(three.buttons[0], {28, 12, b, 26});
    expect_near(three.buttons[1], {28 + b + 8, 12, b, 26});
    expect_near(three.buttons[2], {28 + 2 * (b + 8), 12, b, 26});

    // A card no wider than the notch leaves no room beside it: the wings' frames have width 0.
    const Layout tight = notch::layout(0, 0, Shape{200, 32, 6, 10}, 212, 32);
    // W = 200 + 2 * 6 = 212 equals the notch width, so taking off margins would make the widths
    // negative without the clamp.
    EXPECT_FALSE(tight.frames[0].present());
    EXPECT_FALSE(tight.frames[1].present());
    const Layout tiny = notch::layout(6, 2, Shape{20, 40, 0, 10}, N, T);
    EXPECT_FALSE(tiny.buttons[0].present());
}

// Pad 0 gives a plain rounded rectangle. Since 28 = 2 * 14 the vertical sides have no length, yet
// the path still holds a line for each.
TEST(CardOutline, PillIsARoundedRectangle) {
    // 220 x 28 with radius 14: q = 14, a full capsule.
    const double k = 14 * third; // a control point sits a third of the radius from its corner
    expect_path(notch::outline(Shape{220, 28, 0, 14}),
                {
                    move(14, 0),
                    line(206, 0),
                    curve({206 + 2 * k, 0}, {220, 14 - 2 * k + 0}, {220, 14}),
                    line(220, 14),
                    curve({220, 14 + 2 * k}, {206 + 2 * k, 28}, {206, 28}),
                    line(14, 28),
                    curve({14 - 2 * k, 28}, {0, 14 + 2 * k}, {0, 14}),
                    line(0, 14),
                    curve({0, 14 - 2 * k}, {14 - 2 * k, 0}, {14, 0}),
                    close(),
                });
}

TEST(CardOutline, NotchCardHasConcaveEarsAndRoundedFeet) {
    // Pad 10, height 40: ears of radius 10, body corners min(50, 30, 150) = 30; W = 320.
    expect_path(notch::outline(Shape{300, 40, 10, 50}),
                {
                    move(0, 40),
                    curve({10 * 2 * third, 40}, {10, 30 + 10 * 2 * third}, {10, 30}),
                    line(10, 30),
                    curve({10, 10}, {20, 0}, {40, 0}),
                    line(280, 0),
                    curve({300, 0}, {310, 10}, {310, 30}),
                    line(310, 30),
                    curve({310, 30 + 10 * 2 * third}, {310 + 10 * third, 40}, {320, 40}),
                    close(),
                });
    // A small radius keeps the sides straight between ears and feet.
    const auto small = notch::outline(Shape{300, 40, 10, 4});
    // The ears end at y = 40 - 10 = 30, so a corner of 4 leaves a side from 30 down to 4 and a
    // foot ending at x = 14.
    ASSERT_EQ(small.size(), 9u);
    EXPECT_EQ(small[2], line(10, 4));
    EXPECT_EQ(small[3].p3, (Point{14, 0}));
}

TEST(CardPress, ButtonsAreHitEdgesIncluded) {
    Layout l;
    // The third button has no width and shares its left edge with the fourth, so x = 126 lies on
    // both and only skipping the empty one gives index 3.
    l.buttons = {Rect{10, 12, 50, 26}, Rect{68, 12, 50, 26}, Rect{126, 12, 0, 26}, Rect{126, 12, 50, 26}};
    struct Case {
        const char* name;
        std::size_t count;
        double x, y;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"inside the first", 3, 30, 20, 0},
        {"on the first's right edge", 3, 60, 20, 0},
        {"on the first's top edge", 3, 10, 38, 0},
        {"in the gap", 3, 64, 20, std::nullopt},
        {"the second", 3, 118, 12, 1},
        {"a button of width 0 never counts", 4, 126, 20, 3},
        {"beyond the number of actions", 3, 150, 20, std::nullopt},
        {"no actions", 0, 30, 20, std::nullopt},
        {"more actions than buttons", 9, 150, 20, 3},
        {"below the row", 3, 30, 11.9, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notch::press_at(l, c.count, c.x, c.y), c.expected);
    }
}

TEST(CardColours, RampsDullingAndReadableText) {
    const notch::Rgb light{0.996, 0.957, 0.925};
    const notch::Rgb dark{0.305882, 0.101961, 0.141176};
    auto clock = [](notch::ClockStyle style, double progress, bool paused = false) {
        notch::Clock c;
        c.style = style;
        c.progress = progress;
        c.paused = paused;
        return c;
    };
    auto grey = [](double r, double g, double b) { return 0.3 * r + 0.59 * g + 0.11 * b; };
    struct Case {
        const char* name;
        notch::Clock clock;
        notch::Rgb background;
        notch::Rgb foreground;
    };
    const double dg = grey(78 / 255.0, 26 / 255.0, 36 / 255.0);
    // Keeps 35% of the distance from grey, then darkens to 80%: with grey at about 0.167, a red of
    // 0.306 becomes about 0.173.
    auto dull = [&](double ch) { return (dg + 0.35 * (ch - dg)) * 0.8; };
    // A block ends on the colour that a break starts with and a check-in shows, so the background
    // doesn't jump between them. NaN needs its own rule because it passes through an ordinary
    // clamp unchanged.
    const Case cases[] = {
        {"a block just begun",
         clock(notch::ClockStyle::Block, 0),
         {78 / 255.0, 26 / 255.0, 36 / 255.0},
         light},
        {"halfway between the 0.34 and 0.62 stops",
         clock(notch::ClockStyle::Block, 0.48),
         {163.5 / 255.0, 58 / 255.0, 75.5 / 255.0},
         light},
        {"at a stop", clock(notch::ClockStyle::Block, 0.86), {217 / 255.0, 143 / 255.0, 120 / 255.0}, dark},
        {"a block at its end",
         clock(notch::ClockStyle::Block, 1),
         {237 / 255.0, 187 / 255.0, 146 / 255.0},
         dark},
        {"past the end is clamped",
         clock(notch::ClockStyle::Block, 7),
         {237 / 255.0, 187 / 255.0, 146 / 255.0},
         dark},
        {"not a number counts as 0",
         clock(notch::ClockStyle::Block, std::numeric_limits<double>::quiet_NaN()),
         {78 / 255.0, 26 / 255.0, 36 / 255.0},
         light},
        {"a break just begun", clock(notch::ClockStyle::Break, 0), {0.929412, 0.733333, 0.572549}, dark},
        {"a break at its end", clock(notch::ClockStyle::Break, 1), {0.935530, 0.766666, 0.626039}, dark},
        {"a check-in", clock(notch::ClockStyle::CheckIn, 0), {237 / 255.0, 187 / 255.0, 146 / 255.0}, dark},
        {"a paused block is dulled",
         clock(notch::ClockStyle::Block, 0, true),
         {dull(78 / 255.0), dull(26 / 255.0), dull(36 / 255.0)},
         light},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = notch::card_colours(c.clock);
        // The tolerance is wider than for geometry because some colours are written to six
        // decimals: 0.929412 is about 2e-7 away from 237 / 255.
        EXPECT_NEAR(got.background.r, c.background.r, 1e-6);
        EXPECT_NEAR(got.background.g, c.background.g, 1e-6);
        EXPECT_NEAR(got.background.b, c.background.b, 1e-6);
        EXPECT_EQ(got.foreground, c.foreground);
    }
}
