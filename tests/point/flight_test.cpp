#include "point/flight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace point;
using namespace point::flight;

namespace {

const Rect k_screen{0, 0, 1440, 900};

TEST(Landing, PlacesTheFaceBesideTheRectangle) {
    struct Case {
        std::string name;
        Rect near;
        Rect screen;
        Pointer origin;
        Pointer target;
    };
    const Case cases[] = {
        // A small word: the face 6 + 15 beyond its right edge, level with its centre, aimed at the centre.
        {"word on the right", {100, 200, 40, 20}, k_screen, {146, 195}, {120, 210}},
        // At the right edge the face goes to the left.
        {"word at the right edge", {1380, 200, 40, 20}, k_screen, {1344, 195}, {1400, 210}},
        // A big figure: the arrow aims at the nearest point of its edge.
        {"figure", {100, 100, 300, 200}, k_screen, {415, 185}, {400, 200}},
        // Too close to both edges and the top: clamped 19 inside, 43 below the top.
        {"cramped", {0, 0, 20, 10}, {0, 0, 50, 900}, {4, 28}, {10, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Landing l = landing(c.near, c.screen);
        EXPECT_NEAR(l.origin.x, c.origin.x, 1e-9);
        EXPECT_NEAR(l.origin.y, c.origin.y, 1e-9);
        EXPECT_NEAR(l.target.x, c.target.x, 1e-9);
        EXPECT_NEAR(l.target.y, c.target.y, 1e-9);
        EXPECT_NEAR(l.reach, std::hypot(l.target.x - l.origin.x - 15, l.target.y - l.origin.y - 15), 1e-9);
        EXPECT_NEAR(std::hypot(l.toward.x, l.toward.y), 1, 1e-9);
    }
}

TEST(Flight, DurationFollowsTheDistance) {
    struct Case {
        std::string name;
        double distance;
        double duration;
    };
    const Case cases[] = {{"jump", 0.5, 0}, {"short", 100, 325}, {"long", 1000, 650}, {"tiny", 1, 280.45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Landing beside (500, 400, 40, 20) puts the face origin at (546, 395); start the face c.distance left of it.
        Rect near{500, 400, 40, 20};
        std::optional<Park> none;
        Pointer pointer{546 - c.distance - 14, 395 - 16};
        Park p = make_park(near, k_screen, true, none, pointer, 1000);
        EXPECT_NEAR(p.duration_ms, c.duration, 1e-9);
        EXPECT_FALSE(p.from_arrow);
        Pointer landed = p.origin(1000 + p.duration_ms + 1);
        EXPECT_NEAR(landed.x, 546, 1e-9);
        EXPECT_NEAR(landed.y, 395, 1e-9);
    }
}

TEST(Flight, ArrowFadesInAndSettlesOnTheTarget) {
    Rect near{500, 400, 40, 20};
    std::optional<Park> none;
    // Hidden: the face appears where it lands, the arrow has its full length and only fades in.
    Park p = make_park(near, k_screen, false, none, {0, 0}, 0);
    EXPECT_EQ(p.duration_ms, 0);
    struct Case {
        double at;
        double alpha;
    };
    for (Case c : {Case{0, 0}, Case{60, 0.5}, Case{120, 1}, Case{500, 1}}) {
        SCOPED_TRACE(c.at);
        Arrow a = p.pointer(c.at);
        EXPECT_NEAR(a.alpha, c.alpha, 1e-9);
        EXPECT_NEAR(a.length, p.reach, 1e-9);
        EXPECT_NEAR(a.angle, p.aim, 1e-9);
    }
    // The arrow's tip, from the face centre, ends on the target.
    Arrow a = p.pointer(500);
    Pointer o = p.origin(500);
    EXPECT_NEAR(o.x + 15 + std::cos(a.angle) * a.length, p.target.x, 1e-9);
    EXPECT_NEAR(o.y + 15 + std::sin(a.angle) * a.length, p.target.y, 1e-9);
}

TEST(Flight, LandingAgainTurnsTheExistingArrow) {
    std::optional<Park> first = make_park({500, 400, 40, 20}, k_screen, false, std::nullopt, {0, 0}, 0);
    Park second = make_park({100, 100, 40, 20}, k_screen, true, first, {0, 0}, 1000);
    ASSERT_TRUE(second.from_arrow);
    EXPECT_NEAR(second.from_arrow->first, first->aim, 1e-9);
    EXPECT_NEAR(second.flight_start.x, first->flight_end.x, 1e-9);
    Arrow start = second.pointer(1000);
    EXPECT_EQ(start.alpha, 1);
    EXPECT_NEAR(start.angle, first->aim, 1e-9);
    EXPECT_NEAR(start.length, first->reach, 1e-9);
}

TEST(Flight, FollowsThePointerWithoutAPark) {
    Pointer o = face_origin(std::nullopt, {200, 300}, 0);
    EXPECT_EQ(o, (Pointer{214, 316}));
}

TEST(Flight, Helpers) {
    EXPECT_DOUBLE_EQ(ease(0.25), 0.0625);
    EXPECT_DOUBLE_EQ(ease(0.75), 0.9375);
    EXPECT_DOUBLE_EQ(smooth(0.5), 0.5);
    EXPECT_NEAR(wrap(3 * std::numbers::pi / 2), -std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(wrap(-3 * std::numbers::pi / 2), std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(wrap(std::numbers::pi), -std::numbers::pi, 1e-12);
}

} // namespace
