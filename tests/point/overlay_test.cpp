// The overlay's steps run headless: two fake monitors side by side, the clock handed in, and a
// caption measure of 10 points a character.
#include "point/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace point;
using namespace point::overlay;

namespace {

// The width counts bytes, so "Hello there" measures 110 by 16 and a non-ASCII letter counts more
// than once. The tone is ignored, so changing it never changes a size here.
caption::Extent fixed(std::string_view s, caption::Tone) { return {double(s.size()) * 10, 16}; }

const Rect k_first{0, 0, 1440, 900};
const Rect k_second{1440, 0, 1920, 1080};

MarkGeom mark(const std::string& kind, Rect r, std::optional<std::string> text = std::nullopt) {
    return MarkGeom{kind, r, std::nullopt, std::nullopt, std::move(text)};
}

class OverlaySteps : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so every test starts from an untouched
    // overlay with its clock at 0.
    Overlay o{Env{[] { return std::vector<Rect>{k_first, k_second}; }, fixed}, 0};
    const State& s() { return o.state(); }
};

TEST_F(OverlaySteps, FaceShowsAndHidingGoesIdle) {
    o.face_at({100, 100}, 0);
    o.face(Face::Listening, 10);
    EXPECT_TRUE(s().visible);
    EXPECT_TRUE(s().timer);
    EXPECT_EQ(s().covered, k_first);
    o.caption("Hello there", caption::Plain, 20);
    ASSERT_TRUE(s().caption);
    o.face(Face::Hidden, 30);
    EXPECT_FALSE(s().caption) << "hiding drops the caption at once";
    EXPECT_FALSE(s().visible);
    EXPECT_FALSE(s().timer);
    o.face(Face::Speaking, 40);
    EXPECT_FALSE(s().caption) << "a later face brings no caption back";
}

TEST_F(OverlaySteps, MarksKeepDrawableKindsAndFadeOlderOnes) {
    o.marks({}, true, 0);
    EXPECT_FALSE(s().visible) << "an empty list changes nothing";
    // Only "point" is dropped. The blank label still counts as a drawn mark, but its label flag
    // stays false because its text is a single space.
    o.marks({mark("circle", {10, 10, 50, 20}), mark("point", {0, 0, 1, 1}), mark("label", {10, 40, 50, 20}, "Beta"),
             mark("label", {1, 1, 1, 1}, " ")},
            false, 100);
    ASSERT_EQ(s().drawn.size(), 3u);
    EXPECT_TRUE(s().drawn[1].label);
    EXPECT_FALSE(s().drawn[2].label);
    EXPECT_TRUE(s().answered);
    EXPECT_TRUE(s().visible);
    // The flag is cleared by hand so that a true value afterwards could only come from the next
    // marks call.
    State& st = o.state();
    st.dirty = false;
    // Neither mark is kept: "point" is not drawable and "Box" has the wrong case. The older marks
    // are faded all the same, and the three drawn ones stay.
    o.marks({mark("point", {0, 0, 1, 1}), mark("Box", {0, 0, 1, 1})}, true, 200);
    EXPECT_TRUE(s().drawn[0].faded);
    EXPECT_EQ(s().drawn.size(), 3u);
    EXPECT_FALSE(s().dirty) << "nothing kept asks for no repaint";
    // Marks on the second screen move the panel there; it stays until a cover point lies outside.
    o.clear();
    o.marks({mark("box", {2000, 500, 40, 20})}, false, 300);
    EXPECT_EQ(s().covered, k_second);
    // The second screen spans x 1440 to 3360, so 1500 lies inside it and the panel has no reason
    // to move.
    o.face_at({1500, 100}, 310);
    o.face(Face::Speaking, 320);
    EXPECT_EQ(s().covered, k_second);
    o.clear();
    o.face_at({100, 100}, 330);
    EXPECT_EQ(s().covered, k_first);
}

TEST_F(OverlaySteps, CaptionsRepeatFadeAndDrop) {
    o.face(Face::Speaking, 0);
    o.caption("Same", caption::Plain, 0);
    // A copy, because the later calls change the caption held in the state.
    const caption::Caption first = *s().caption;
    o.caption("Same", caption::Plain, 70);
    EXPECT_EQ(s().caption->started, first.started) << "the same text and tone change nothing";
    // The text is the same but the tone differs, so this counts as a new caption. A fade lasts 140
    // ms, as the ticks below show, so at 70 ms the first one stands at 0.5 and the new one
    // continues from there without a jump.
    o.caption("Same", caption::Heard, 70);
    EXPECT_EQ(s().caption->started, 70);
    EXPECT_DOUBLE_EQ(s().caption->alpha_from, 0.5) << "fades in from the current opacity";
    // Passing no text starts a fade to 0 and leaves the caption in place. The tick at 1140, 140 ms
    // later, is what removes it.
    o.caption(std::nullopt, caption::Plain, 1000);
    EXPECT_EQ(s().caption->alpha_to, 0);
    EXPECT_EQ(s().caption->alpha_from, 1);
    o.tick(1100);
    EXPECT_TRUE(s().caption);
    o.tick(1140);
    EXPECT_FALSE(s().caption);
}

TEST_F(OverlaySteps, ParkHoldsUntilThePointerWandersSixtyPoints) {
    o.face_at({100, 100}, 0);
    o.face_near({500, 400, 40, 20}, 0);
    EXPECT_EQ(s().face, Face::Resting) << "a hidden face comes back resting";
    ASSERT_TRUE(s().park);
    // The distance counts from where the pointer was when the face parked, (100, 100), not from
    // the rectangle it parked beside. A move of 59.9 keeps the park; exactly 60 ends it.
    o.face_at({159.9, 100}, 10);
    EXPECT_TRUE(s().park);
    o.face_at({160, 100}, 20);
    EXPECT_FALSE(s().park);
}

TEST_F(OverlaySteps, LassoSamplesAndCatching) {
    o.lasso_down({10, 10});
    EXPECT_TRUE(s().lasso_points.empty()) << "not catching: ignored";
    o.catching(true);
    EXPECT_TRUE(s().visible);
    EXPECT_FALSE(s().timer);
    o.hover(Rect{1, 2, 3, 4});
    o.lasso_down({10, 10});
    o.lasso_drag({12.4, 10});
    o.lasso_drag({13, 10});
    // The press, two drags and the release hand in four positions, yet three points come back, so
    // one of them adds no sample.
    auto done = o.lasso_up({13, 10});
    ASSERT_TRUE(done);
    EXPECT_EQ(done->size(), 3u);
    EXPECT_TRUE(s().lasso_closed);
    // Ending the catch drops the hover but not the closed lasso, which keeps the overlay visible
    // until lasso_reset and clear have both run.
    o.catching(false);
    EXPECT_FALSE(s().hover);
    EXPECT_TRUE(s().visible) << "the lasso is still on screen";
    o.lasso_reset();
    o.clear();
    EXPECT_FALSE(s().visible);
}

TEST_F(OverlaySteps, TimerStopsWhenNothingMoves) {
    o.marks({mark("label", {10, 10, 50, 20}, "Beta")}, false, 0);
    o.tick(160);
    EXPECT_TRUE(s().timer);
    // 0.875 is 1 - 0.5³, what a cubic ease-out gives at its half-way point. The tolerance covers
    // rounding here, while the finished label must reach exactly 1.
    EXPECT_NEAR(s().drawn[0].label_alpha, 0.875, 1e-12);
    o.tick(400);
    EXPECT_FALSE(s().timer);
    EXPECT_EQ(s().drawn[0].label_alpha, 1);
    o.face(Face::Resting, 500);
    EXPECT_TRUE(s().timer);
    o.tick(501);
    EXPECT_FALSE(s().timer);
    o.face(Face::Thinking, 600);
    o.tick(10000);
    EXPECT_TRUE(s().timer) << "thinking animates continuously";
}

TEST(CardPlace, BesideTheWordOnItsMonitor) {
    struct Case {
        std::string name;
        Rect near;
        std::vector<Rect> monitors;
        Pointer at;
    };
    // The gap beside the word is 56 points and the card is 380 by 220. Right: 100 + 60 + 56 = 216.
    // Left, as 1260 + 56 + 380 passes 1440: 1200 - 56 - 380 = 764. Below: 300 + 20 + 56 = 376.
    // Above: 700 - 56 - 220 = 424. Clamping leaves 36 points at the top and 12 at the bottom: 1080
    // - 12 - 220 = 848.
    const std::vector<Case> cases = {
        {"right of the word", {100, 300, 60, 20}, {k_first}, {216, 300}},
        {"near the right edge: left of it", {1200, 300, 60, 20}, {k_first}, {764, 300}},
        {"no room beside: below", {300, 300, 840, 20}, {{0, 0, 1300, 900}}, {300, 376}},
        {"no room below either: above", {300, 700, 840, 20}, {{0, 0, 1300, 900}}, {300, 424}},
        {"second monitor, clamped to its top", {2000, 10, 60, 20}, {k_first, k_second}, {2116, 36}},
        {"second monitor, clamped to its bottom", {2000, 1060, 60, 10}, {k_first, k_second}, {2116, 848}},
        {"no monitor holds it: the default screen", {100, 300, 60, 20}, {}, {216, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pointer p = card_place(c.near, 380, 220, c.monitors);
        EXPECT_DOUBLE_EQ(p.x, c.at.x);
        EXPECT_DOUBLE_EQ(p.y, c.at.y);
    }
}

} // namespace
