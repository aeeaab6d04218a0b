/*
 * Pins down the decisions behind the notch card: where it lives, how large each look is, how it
 * moves, and how pointer, scroll, drag and block actions are read. The functions under test get
 * the time, the screens and the earlier state as arguments, so the numbers are fixed and no
 * display or clock is needed. Several tests walk a table of named rows, and the trace or message
 * names the row that failed. Tests that span several calls hand the earlier result back in, or
 * keep one PointerWatch or ScrollGesture alive and feed it in time order.
 */
#include "notch/chassis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace notch;

namespace {

// A 1512 × 982 screen whose notch is 200 × 32 at its top centre; y grows upwards.
ScreenInfo notched_screen(bool mirrored = false) {
    ScreenInfo s;
    s.frame = {0, 0, 1512, 982};
    s.visible = {0, 0, 1512, 950};
    // The two 656s are the widths left free beside the notch: 1512 - 656 - 656 = 200 wide,
    // starting at x = 656. Its lower edge is 982 - 32 = 950, the same height at which the visible
    // frame ends.
    s.notch = notch_of(s.frame, 656, 656, 32);
    s.top_inset = 32;
    s.built_in = true;
    s.mirrored = mirrored;
    return s;
}

// Leaves notch and top_inset at their defaults, which is what makes this a screen without a notch.
// The top 30 points still lie outside the visible frame, and the pill hangs from that lower top.
ScreenInfo plain_screen(bool mirrored = false) {
    ScreenInfo s;
    s.frame = {0, 0, 1920, 1080};
    s.visible = {0, 0, 1920, 1050};
    s.mirrored = mirrored;
    return s;
}

TEST(NotchChassis, NotchIsTakenOnlyWithinItsBounds) {
    const Frame f{0, 0, 1512, 982};
    EXPECT_EQ(notch_of(f, 656, 656, 32), (NotchRect{656, 950, 200, 32}));
    // With 0 free on the left the notch would be 1512 - 656 = 856 wide, and the answer is empty.
    EXPECT_FALSE(notch_of(f, 0, 656, 32));
    // The inset must be above 0 and at most 60: 0 and 61 give no notch, while 60 passes in the
    // last check.
    EXPECT_FALSE(notch_of(f, 656, 656, 0));
    EXPECT_FALSE(notch_of(f, 656, 656, 61));
    EXPECT_FALSE(notch_of(f, 500, 500, 32)); // 512 wide
    EXPECT_FALSE(notch_of(f, 700, 700, 32)); // 112 wide
    EXPECT_TRUE(notch_of(f, 576, 576, 60));  // 360 wide, inset 60
}

TEST(NotchChassis, ApplyTable) {
    const std::int64_t now = 1'000'000;
    struct Case {
        const char* name;
        Home home;
        NoNotch no_notch;
        std::vector<ScreenInfo> screens;
        bool full_screen;
        std::optional<std::int64_t> hidden_until;
        // placement is the home that the preferences and screens choose, effective what is shown
        // of it right now. They part while a card is hidden: full screen gives placement Notch
        // with effective Nothing.
        Placement placement;
        Placement effective;
        bool hidden;
        // A hidden notch keeps its Notch mount, but a hidden pill, or a pill without a screen, has
        // mount Off. The mount therefore cannot be worked out from hidden alone.
        MountKind mount;
        bool orb;
        // The hide time that is still ahead. A hide until now + 1 comes back unchanged; one that
        // ends exactly at now has run out and comes back empty.
        std::optional<std::int64_t> remaining;
    };
    // A mirrored second screen leaves the notch up but takes the pill away. An orb that stands in
    // for a missing notch goes away in full screen, whereas an orb chosen as home stays: its row
    // sets a mirrored screen, full screen and a hide time at once, and hidden becomes true while
    // effective remains Orb.
    const std::vector<Case> cases = {
        {"notch shows", Home::Notch, NoNotch::Nothing, {notched_screen()}, false, {}, Placement::Notch,
         Placement::Notch, false, MountKind::Notch, false, {}},
        {"full screen hides the notch", Home::Notch, NoNotch::Nothing, {notched_screen()}, true, {},
         Placement::Notch, Placement::Nothing, true, MountKind::Notch, false, {}},
        {"mirrored notch hides", Home::Notch, NoNotch::Nothing, {notched_screen(true)}, false, {}, Placement::Notch,
         Placement::Nothing, true, MountKind::Notch, false, {}},
        {"a mirrored other screen leaves the notch", Home::Notch, NoNotch::Nothing,
         {notched_screen(), plain_screen(true)}, false, {}, Placement::Notch, Placement::Notch, false,
         MountKind::Notch, false, {}},
        {"hidden for an hour", Home::Notch, NoNotch::Pill, {notched_screen()}, false, now + 1, Placement::Notch,
         Placement::Nothing, true, MountKind::Notch, false, now + 1},
        {"the hour is over", Home::Notch, NoNotch::Pill, {notched_screen()}, false, now, Placement::Notch,
         Placement::Notch, false, MountKind::Notch, false, {}},
        {"no notch, nothing", Home::Notch, NoNotch::Nothing, {plain_screen()}, false, {}, Placement::Nothing,
         Placement::Nothing, false, MountKind::Off, false, {}},
        {"no notch, pill", Home::Notch, NoNotch::Pill, {plain_screen()}, false, {}, Placement::Pill,
         Placement::Pill, false, MountKind::Pill, false, {}},
        {"no notch, pill, mirrored", Home::Notch, NoNotch::Pill, {plain_screen(), plain_screen(true)}, false, {},
         Placement::Pill, Placement::Nothing, true, MountKind::Off, false, {}},
        {"no notch, pill, full screen", Home::Notch, NoNotch::Pill, {plain_screen()}, true, {}, Placement::Pill,
         Placement::Nothing, true, MountKind::Off, false, {}},
        {"no notch, pill, no screens", Home::Notch, NoNotch::Pill, {}, false, {}, Placement::Pill, Placement::Pill,
         false, MountKind::Off, false, {}},
        {"no notch, orb", Home::Notch, NoNotch::Orb, {plain_screen()}, false, {}, Placement::Orb, Placement::Orb,
         false, MountKind::Off, true, {}},
        {"no notch, orb, full screen hides it", Home::Notch, NoNotch::Orb, {plain_screen()}, true, {},
         Placement::Orb, Placement::Nothing, true, MountKind::Off, false, {}},
        {"orb is never forced away", Home::Orb, NoNotch::Nothing, {notched_screen(true)}, true, now + 5,
         Placement::Orb, Placement::Orb, true, MountKind::Off, true, now + 5},
        {"menu bar", Home::Menubar, NoNotch::Pill, {notched_screen()}, false, {}, Placement::Nothing,
         Placement::Nothing, false, MountKind::Off, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyInput in;
        in.prefs.home = c.home;
        in.prefs.no_notch = c.no_notch;
        in.screens = c.screens;
        in.full_screen = c.full_screen;
        in.hidden_until = c.hidden_until;
        in.now = now;
        const ApplyDecision first = decide_apply(in);
        EXPECT_EQ(first.placement, c.placement);
        EXPECT_EQ(first.effective, c.effective);
        EXPECT_EQ(first.hidden, c.hidden);
        EXPECT_EQ(first.mount.kind, c.mount);
        EXPECT_EQ(first.hidden_until, c.remaining);
        // The first apply tells both the orb and the page; a second, unforced one with nothing changed
        // tells neither.
        EXPECT_EQ(first.set_orb, c.orb);
        EXPECT_TRUE(first.home_changed);
        // The first decision is fed back as the known state. Without these three fields the second
        // call would get the same input as the first, which reported a change.
        in.orb_on = first.set_orb;
        in.placement = first.placement;
        in.notch_found = first.notch_found;
        const ApplyDecision again = decide_apply(in);
        EXPECT_FALSE(again.set_orb);
        EXPECT_FALSE(again.home_changed);
        // Forcing repeats the orb's setting although orb_on already agrees with it; the unforced
        // call just before left it out.
        in.forced = true;
        EXPECT_EQ(decide_apply(in).set_orb, c.orb);
    }
}

TEST(NotchChassis, ApplyNoticesAChangedScreen) {
    ApplyInput in;
    in.screens = {notched_screen()};
    const ApplyDecision d = decide_apply(in);
    EXPECT_EQ(d.mount.notch, (NotchRect{656, 950, 200, 32}));
    EXPECT_EQ(d.mount.frame, (Frame{0, 0, 1512, 982}));
    in.placement = d.placement;
    in.notch_found = d.notch_found;
    in.orb_on = false;
    in.screens = {plain_screen()};
    in.prefs.no_notch = NoNotch::Orb;
    const ApplyDecision moved = decide_apply(in);
    EXPECT_TRUE(moved.home_changed);
    EXPECT_EQ(moved.set_orb, true);
}

TEST(NotchChassis, LookExtents) {
    const NotchRect notch{656, 950, 200, 32};
    struct Case {
        const char* name;
        // look picks the size of the card and sub a variant of it: at look 0 the shape grows from
        // 200 to 244 and 384 wide as sub goes from 0 to 2.
        std::uint8_t look, sub;
        Frame screen;
        NotchRect notch;
        Extent want;
    };
    // The extent is the shape plus its third number on both sides, centred on the notch and hung
    // from the screen's top: resting is 200 + 2 × 6 = 212 wide, at x = 756 - 106 = 650. The open
    // look shrinks to fit, leaving 108 below it on the 300-high screen and 10 on each side of the
    // 600-wide one. The block peek would start at 1170 and run to 1630, so it is pushed left to
    // 1512 - 460 = 1052.
    const std::vector<Case> cases = {
        {"resting", 0, 0, {0, 0, 1512, 982}, notch, {650, 950, 212, 32, {200, 32, 6, 10}}},
        {"resting with a line", 0, 1, {0, 0, 1512, 982}, notch, {628, 950, 256, 32, {244, 32, 6, 11}}},
        {"resting with an activity", 0, 2, {0, 0, 1512, 982}, notch, {558, 950, 396, 32, {384, 32, 6, 12}}},
        {"said", 1, 0, {0, 0, 1512, 982}, notch, {556, 920, 400, 62, {384, 62, 8, 18}}},
        {"peek", 2, 0, {0, 0, 1512, 982}, notch, {536, 878, 440, 104, {420, 104, 10, 22}}},
        {"open on 1512", 4, 0, {0, 0, 1512, 982}, notch, {422, 542, 668, 440, {640, 440, 14, 26}}},
        {"open, short screen", 4, 0, {0, 0, 1512, 300}, {656, 268, 200, 32}, {422, 108, 668, 192, {640, 192, 14, 26}}},
        {"open, narrow screen", 4, 0, {0, 0, 600, 982}, {200, 950, 200, 32}, {10, 542, 580, 440, {552, 440, 14, 26}}},
        {"block peek kept on screen", 6, 3, {0, 0, 1512, 982}, {1300, 950, 200, 32},
         {1052, 854, 460, 128, {440, 128, 10, 22}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extent_for(c.look, c.sub, c.notch, c.screen), c.want);
    }
}

TEST(NotchChassis, PillSitsUnderTheVisibleTopAndShowsFromTheTopCentre) {
    ScreenInfo s = plain_screen();
    // Centred, x is (1920 - 220) / 2 = 850. The pill's top is 1016 + 28 = 1044, which is 6 below
    // the visible top at 1050, not below the full frame's 1080.
    EXPECT_EQ(pill_extent(s), (Extent{850, 1016, 220, 28, {220, 28, 0, 14}}));
    struct Case {
        const char* name;
        double x, y;
        bool shown;
        PillMove want;
    };
    // Showing and hiding use different zones. While hidden, the pointer must be within 160 of the
    // centre at x = 960 and at most 6 below the full frame's top at 1080. While shown, a margin of
    // 48 around the pill still counts: x = 850 - 48 = 802 stays and 801 hides. The pointer can
    // thus travel from the edge down to the pill without losing it.
    const std::vector<Case> cases = {
        {"top centre reveals", 960, 1079, false, PillMove::Reveal},
        {"top edge, 6 points down", 960, 1074, false, PillMove::Reveal},
        {"7 points down does not", 960, 1073, false, PillMove::Stay},
        {"too far from the centre", 1121, 1079, false, PillMove::Stay},
        {"within 160 of the centre", 1120, 1079, false, PillMove::Reveal},
        {"over the pill stays", 960, 1030, true, PillMove::Stay},
        {"48 around the pill stays", 850 - 48, 1016 - 34 - 14, true, PillMove::Stay},
        {"left of the zone hides", 850 - 49, 1030, true, PillMove::Hide},
        {"below the zone hides", 960, 1016 - 34 - 15 - 48, true, PillMove::Hide},
        {"right of the pill by 49 hides", 850 + 220 + 49, 1030, true, PillMove::Hide},
        {"elsewhere while hidden", 100, 100, false, PillMove::Stay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pill_pointer(s, c.x, c.y, c.shown), c.want);
    }
}

// The pill's watch reads the pointer only from a movement until the pointer has rested for half a
// second; each step is a wake or a run of reads at one place, with whether the watch reads on afterwards.
TEST(NotchChassis, ThePillReadsThePointerOnlyUntilItRests) {
    // The steps below are counted in this constant, so they follow along when the length of the
    // rest is changed.
    constexpr int rest = PointerWatch::k_rest_reads;
    struct Step {
        bool wake = false;
        double x = 0, y = 0;
        int reads = 0;
        bool reading = false; // after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Step wake{true, 0, 0, 0, true};
    // The first read of a new watch has no earlier place to compare with, so it counts as a
    // movement and sleep comes after rest + 1 reads. A move to another place costs the same again.
    // wake() restarts the count but keeps the last place, so at an unchanged spot rest reads are
    // enough: rest - 1 still reading, one more asleep.
    const std::vector<Case> cases = {
        {"asleep until a movement wakes it", {{false, 0, 0, 0, false}, wake}},
        {"the first read sees where the pointer is, then the rest reads put it to sleep",
         {wake, {false, 5, 5, 1, true}, {false, 5, 5, rest - 1, true}, {false, 5, 5, 1, false}}},
        {"a move during the rest starts the count again",
         {wake, {false, 5, 5, rest, true}, {false, 6, 5, 1, true}, {false, 6, 5, rest - 1, true},
          {false, 6, 5, 1, false}}},
        {"a wake during the rest starts the count again",
         {wake, {false, 5, 5, rest, true}, wake, {false, 5, 5, rest - 1, true}, {false, 5, 5, 1, false}}},
        {"woken again where it fell asleep, it rests a full spell",
         {wake, {false, 5, 5, rest + 1, false}, wake, {false, 5, 5, rest - 1, true}, {false, 5, 5, 1, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PointerWatch w;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            if (s.wake)
                w.wake();
            // A step without reads is judged by reading() alone; otherwise the answer of the last
            // read() counts. The two must agree, so a caller may rely on either.
            bool answer = w.reading();
            for (int r = 0; r < s.reads; ++r)
                answer = w.read(s.x, s.y);
            EXPECT_EQ(answer, s.reading);
            EXPECT_EQ(w.reading(), s.reading);
        }
    }
    // The look after falling asleep: only a pointer that is no longer where the last read found it moved.
    PointerWatch w;
    EXPECT_TRUE(w.moved(5, 5)) << "no read yet";
    w.wake();
    // The <= makes rest + 1 reads: one to learn the place and rest more to fall asleep there.
    for (int r = 0; r <= rest; ++r)
        w.read(5, 5);
    ASSERT_FALSE(w.reading());
    EXPECT_FALSE(w.moved(5, 5));
    EXPECT_TRUE(w.moved(5, 6));
}

TEST(NotchChassis, MorphStartsAndInterpolates) {
    const Extent a{0, 0, 100, 30, {88, 30, 6, 10}};
    const Extent b{0, 0, 300, 60, {280, 60, 10, 22}};
    // A running morph holds its start time, its origin, its target and whether it fades. Both runs
    // start at 10.0, so 10.05 further down lies 0.05 into them.
    const MorphNow spring_run{10.0, a, b, false};
    const MorphNow fade_run{10.0, a, b, true};
    // What is shown and what is already running decide the start. With the first argument false,
    // or with nothing shown yet, the change is immediate. A run already heading for the wanted
    // extent gives ReplacePending instead of a second Start, while a run heading elsewhere gives
    // Start.
    EXPECT_EQ(morph_start(false, a, std::nullopt, b), MorphStart::Immediate);
    EXPECT_EQ(morph_start(true, std::nullopt, std::nullopt, b), MorphStart::Immediate);
    EXPECT_EQ(morph_start(true, a, spring_run, b), MorphStart::ReplacePending);
    EXPECT_EQ(morph_start(true, b, std::nullopt, b), MorphStart::SameLabels);
    EXPECT_EQ(morph_start(true, a, std::nullopt, b), MorphStart::Start);
    EXPECT_EQ(morph_start(true, b, spring_run, a), MorphStart::Start);

    EXPECT_EQ(spring(0), 0);
    EXPECT_EQ(spring(-1), 0);
    EXPECT_NEAR(spring(k_morph_s), 1, 0.01); // the panel then settles on the target
    double last = 0;
    // The samples must not fall on the way, so a growing card does not shrink back before it
    // arrives.
    for (double t = 0.01; t < k_morph_s; t += 0.01) {
        EXPECT_GE(spring(t), last);
        last = spring(t);
    }
    EXPECT_EQ(morph_from(a, std::nullopt, 0), a);
    // A fade has no size in between: soon after its start it already answers with the target b,
    // and a following morph sets out from there. The spring run at the same moment gives a width
    // strictly between 100 and 300.
    EXPECT_EQ(morph_from(a, fade_run, 10.05), b);
    const Extent mid = morph_from(a, spring_run, 10.05);
    EXPECT_GT(mid.width, a.width);
    EXPECT_LT(mid.width, b.width);
    // Each number of the shape is halved between the two: (88 + 280) / 2 = 184, (30 + 60) / 2 =
    // 45, then 8 and 16.
    EXPECT_EQ(interpolate(a, b, 0.5).shape, (Shape{184, 45, 8, 16}));
}

TEST(NotchChassis, ScrollSendsOncePerGesture) {
    struct Case {
        const char* name;
        bool natural;
        double delta; // per event, the toolkit's sign: positive is downwards
        // false opens and true closes. The value is optional, so a bare EXPECT_FALSE on feed()
        // below asks whether anything was sent, not which way.
        std::optional<bool> want;
    };
    // The same finger movement gives the same input with natural scrolling on or off: the desktop
    // inverts the deltas and the flag together.
    const std::vector<Case> cases = {
        {"wheel down opens", false, 6, false},
        {"wheel up closes", false, -6, true},
        {"natural, fingers down", true, -6, false},
        {"natural, fingers up", true, 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScrollGesture g;
        std::vector<bool> sent;
        // Twenty events, 10 apart in time, form one gesture of 120 in total. Three of them are
        // enough to send, so the others show that a gesture is spent after its first answer.
        for (int i = 0; i < 20; ++i)
            if (auto out = g.feed(1000 + 10.0 * i, c.delta, c.natural, false))
                sent.push_back(*out);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], *c.want);
        // After a quiet spell a new gesture sends again.
        EXPECT_FALSE(g.feed(2000, c.delta, c.natural, false));
        EXPECT_FALSE(g.feed(2010, c.delta, c.natural, false));
        // Two events of 6 make 12, which is too little; the third brings 18 and sends. The sum
        // therefore began at 0 again after the gap.
        EXPECT_EQ(g.feed(2020, c.delta, c.natural, false), c.want);
        // A stop event ends a gesture at once.
        EXPECT_FALSE(g.feed(2030, 0, c.natural, true));
        // A single event of 18 is enough by itself. It comes just 20 after the last send, so it is
        // the stop event, not a pause, that lets it through.
        EXPECT_EQ(g.feed(2040, 3 * c.delta, c.natural, false), c.want);
    }
}

TEST(NotchChassis, DragGateSidesAndEightFiles) {
    // The gate opens for a card mounted in the notch that rests or is already in a drag. An open
    // card, the phase Off and a pill are turned down.
    EXPECT_TRUE(drag_gate(MountKind::Notch, PhaseKind::Rest));
    EXPECT_TRUE(drag_gate(MountKind::Notch, PhaseKind::Drag));
    EXPECT_FALSE(drag_gate(MountKind::Notch, PhaseKind::Off));
    EXPECT_FALSE(drag_gate(MountKind::Notch, PhaseKind::Open));
    EXPECT_FALSE(drag_gate(MountKind::Pill, PhaseKind::Rest));
    // The middle belongs to the Ask side: 49 of 100 gives File and 50 gives Ask. With the last
    // argument false, even 90 gives File.
    EXPECT_EQ(card_side(49, 100, true), DropSide::File);
    EXPECT_EQ(card_side(50, 100, true), DropSide::Ask);
    EXPECT_EQ(card_side(90, 100, false), DropSide::File);
    std::vector<std::string> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back("/f" + std::to_string(i));
    const auto taken = first_paths(nine);
    ASSERT_EQ(taken.size(), 8u);
    // The paths keep their order and the surplus is cut from the end, so /f8 is the one dropped.
    EXPECT_EQ(taken.back(), "/f7");
}

// A press that began off the open card and ended: over the card the body stays only after a drag.
TEST(NotchChassis, AReleaseClosesTheBodyUnlessADragEndedOnTheCard) {
    const Extent card{400, 600, 300, 200, {}}; // spans x 400..700, y 600..800 (upwards)
    struct Case {
        const char* name;
        double x, y;
        bool dragged;
        bool closes;
    };
    // The edges belong to the card: x = 700 and y = 600 or 800 keep the body open, while 701, 599
    // and 801 close it. The first row lies inside as well but closes, because nothing was dragged.
    const Case cases[] = {
        {"over the card, no drag", 550, 700, false, true},
        {"over the card after a drag", 550, 700, true, false},
        {"on the card's bottom edge after a drag", 550, 600, true, false},
        {"on the card's top edge after a drag", 550, 800, true, false},
        {"above the card after a drag", 550, 801, true, true},
        {"just below the card after a drag", 550, 599, true, true},
        {"left of the card after a drag", 399, 700, true, true},
        {"right of the card after a drag", 701, 700, true, true},
        {"on the card's right edge after a drag", 700, 700, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(release_closes(card, c.x, c.y, c.dragged), c.closes);
    }
}

TEST(NotchChassis, BlockActionsAtALocalOffset) {
    const std::int32_t tz = 600; // local = UTC + 10 h
    const std::int64_t local_midnight = 20 * k_day_ms;
    // In UTC this local day ends ten hours before the UTC day does, so a limit worked out without
    // the offset would give a different end below.
    const std::int64_t utc_midnight = local_midnight - tz * k_minute_ms;
    auto content_with = [&](std::int64_t end) {
        NotchContent c;
        c.tz_offset_min = tz;
        Slot b;
        b.id = "b1";
        b.start = end - k_hour_ms;
        b.end = end;
        c.blocks.push_back(b);
        return c;
    };
    const std::int64_t end = utc_midnight - 2 * k_minute_ms; // 23:58 local
    NotchContent c = content_with(end);
    // More adds five minutes but stops at local midnight: from 23:58 it would reach 00:03, so the
    // end becomes 00:00.
    EXPECT_TRUE(record_action(c, "b1", Action::More, end - 1000));
    EXPECT_EQ(c.blocks[0].end, utc_midnight);
    // An id that matches no block answers false, which is how a caller can tell it from an
    // accepted action.
    EXPECT_FALSE(record_action(c, "other", Action::More, end));

    c = content_with(end - k_hour_ms);
    // The new block runs from end - 2 h to end - 1 h, so t0 is one second after its start and far
    // from midnight.
    const std::int64_t t0 = end - 2 * k_hour_ms + 1000;
    EXPECT_TRUE(record_action(c, "b1", Action::Start, t0));
    // A repeated Start is accepted but keeps the first time, so a double press does not move it.
    EXPECT_TRUE(record_action(c, "b1", Action::Start, t0 + 5));
    EXPECT_EQ(c.blocks[0].started, t0);
    EXPECT_TRUE(record_action(c, "b1", Action::More, t0));
    EXPECT_EQ(c.blocks[0].end, end - k_hour_ms + 5 * k_minute_ms);
    EXPECT_TRUE(record_action(c, "b1", Action::Pause, t0 + 1000));
    // The second Pause must not replace the first time either, or the pause measured at Resume
    // would come out too short.
    EXPECT_TRUE(record_action(c, "b1", Action::Pause, t0 + 2000));
    EXPECT_EQ(c.blocks[0].paused, t0 + 1000);
    // The pause lasted 61 s and counts as 2 whole minutes, rounded up. Together with the 5 from
    // More the end has moved by 7.
    EXPECT_TRUE(record_action(c, "b1", Action::Resume, t0 + 1000 + 61'000));
    EXPECT_FALSE(c.blocks[0].paused);
    EXPECT_EQ(c.blocks[0].end, end - k_hour_ms + 7 * k_minute_ms);
    EXPECT_TRUE(record_action(c, "b1", Action::Resume, t0 + 100'000)); // not paused: no change
    EXPECT_EQ(c.blocks[0].end, end - k_hour_ms + 7 * k_minute_ms);
    EXPECT_FALSE(c.blocks[0].answered);
    EXPECT_TRUE(record_action(c, "b1", Action::Partly, t0));
    EXPECT_TRUE(c.blocks[0].answered);
}

// split is the index of the card after which the separator stands: 959 with 0 is 9:59, and 1000
// with 1 is 10:00. Left empty, the digits are a plain number.
Clock clock_of(std::u32string digits, std::optional<std::size_t> split = {}) {
    Clock c;
    c.digits = std::move(digits);
    c.split = split;
    c.caption = "min";
    return c;
}

TEST(NotchChassis, FacesFlipOnlyWhatChanged) {
    // With no earlier face both cards flip from blank, the second one stagger after the first.
    const Face first = make_face(clock_of(U"12"), std::nullopt, false, false, 1.0);
    ASSERT_EQ(first.cards.size(), 2u);
    EXPECT_EQ(first.cards[0].flip, 1.0);
    EXPECT_EQ(first.cards[1].flip, 1.0 + k_flip_stagger_s);
    EXPECT_EQ(first.cards[0].from, U' ');

    const Face same = make_face(clock_of(U"12"), first, false, false, 5.0);
    EXPECT_FALSE(same.cards[0].flip);
    EXPECT_FALSE(same.cards[1].flip);

    // Just the second digit changes, from 2 to 1. It starts at 6.0 at once, with no stagger for
    // its position in the row.
    const Face next = make_face(clock_of(U"11"), same, false, false, 6.0);
    EXPECT_FALSE(next.cards[0].flip);
    EXPECT_EQ(next.cards[1].flip, 6.0);
    EXPECT_EQ(next.cards[1].from, U'2');
    // A render during a flip keeps the flipping card as it is.
    EXPECT_EQ(make_face(clock_of(U"11"), next, false, false, 6.2).cards[1], next.cards[1]);

    // 9:59 to 10:00: one card more, so every card flips from blank, 80 ms apart.
    const Face nine = make_face(clock_of(U"959", 0), std::nullopt, false, false, 0.0);
    const Face ten = make_face(clock_of(U"1000", 1), nine, false, false, 10.0);
    ASSERT_EQ(ten.cards.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ten.cards[i].from, U' ');
        EXPECT_NEAR(*ten.cards[i].flip, 10.0 + 0.08 * double(i), 1e-9);
    }
    // The last card starts at 10.0 + 3 × 0.08 = 10.24, and the face counts as moving until that
    // card is done: still at 0.41 after its start, no longer at 0.43.
    EXPECT_TRUE(face_moving(ten, std::nullopt, 10.0));
    EXPECT_TRUE(face_moving(ten, std::nullopt, 10.24 + 0.41));
    EXPECT_FALSE(face_moving(ten, std::nullopt, 10.24 + 0.43));
    // The second argument is a start time of its own that keeps things moving even without a face:
    // begun at 1.0, it still runs at 1.9 and is over at 1.96.
    EXPECT_TRUE(face_moving(std::nullopt, 1.0, 1.9));
    EXPECT_FALSE(face_moving(std::nullopt, 1.0, 1.96));

    // With both flags set, a face without a predecessor appears at once, where the first face
    // above flipped from blank.
    const Face still = make_face(clock_of(U"1000", 1), std::nullopt, true, true, 10.0);
    for (const auto& card : still.cards)
        EXPECT_FALSE(card.flip);
}

TEST(NotchChassis, TheSecondTickRendersOnlyOnAChange) {
    Activity a;
    a.kind = ActivityKind::Block;
    a.block.start = 0;
    // The extra half minute keeps the change away from the ends of the loop: 30:30 is left at the
    // start and 29:30 after the last tick, so the 30-minute mark is passed once, near the middle.
    a.block.end = 30 * k_minute_ms + 30'000;
    a.block.started = true;
    std::optional<Clock> shown = clock_for(a, 0);
    int renders = 0;
    for (std::int64_t now = 1000; now <= 60'000; now += 1000) {
        const auto current = clock_for(a, now);
        if (clock_changed(shown, current)) {
            ++renders;
            // shown moves on with a render, so each tick is compared with what was last drawn.
            shown = current;
        }
    }
    EXPECT_EQ(renders, 1);
    // A clock that goes away is a change too, and needs a render to clear it.
    EXPECT_TRUE(clock_changed(shown, std::nullopt));
    EXPECT_FALSE(clock_changed(std::nullopt, std::nullopt));
}

TEST(NotchChassis, AccessibleName) {
    Text t;
    // Empty fields are left out together with their separators, so an empty Text gives the bare
    // name with no colon or comma.
    EXPECT_EQ(accessible_name(t), "Wemi");
    t.line = "Physics";
    t.value2 = "in 5 min";
    EXPECT_EQ(accessible_name(t), "Wemi: Physics, in 5 min");
}

} // namespace

TEST(NotchChassis, MirroredScreensAreThoseShowingOnePictureTwice) {
    using Corners = std::vector<std::pair<int, int>>;
    struct Case {
        const char* what;
        Corners corners;
        // A Crtc is given as corner x and y, width, height and the number of outputs it drives.
        std::vector<Crtc> crtcs;
        std::vector<bool> mirrored;
    };
    // A screen is mirrored when one lit CRTC at its corner drives two outputs, or when two lit
    // ones share that corner, whatever their sizes. A CRTC with no size or no outputs does not
    // count, and neither does one that starts elsewhere. The answer has one entry per corner, in
    // the same order, and without CRTCs each entry is false.
    const Case cases[] = {
        {"one screen", {{0, 0}}, {{0, 0, 1920, 1080, 1}}, {false}},
        {"one CRTC driving two outputs", {{0, 0}}, {{0, 0, 1920, 1080, 2}}, {true}},
        {"clone mode: two CRTCs at one corner, of different sizes", {{0, 0}, {0, 0}},
         {{0, 0, 1920, 1080, 1}, {0, 0, 1280, 1024, 1}}, {true, true}},
        {"side by side", {{0, 0}, {1920, 0}}, {{0, 0, 1920, 1080, 1}, {1920, 0, 2560, 1440, 1}}, {false, false}},
        {"a mirrored pair beside a screen of its own", {{0, 0}, {0, 0}, {1920, 0}},
         {{0, 0, 1920, 1080, 1}, {0, 0, 1920, 1080, 1}, {1920, 0, 1920, 1080, 1}}, {true, true, false}},
        {"an unlit CRTC at the same corner", {{0, 0}}, {{0, 0, 1920, 1080, 1}, {0, 0, 0, 0, 0}}, {false}},
        {"a CRTC without outputs at the same corner", {{0, 0}}, {{0, 0, 1920, 1080, 1}, {0, 0, 1920, 1080, 0}},
         {false}},
        {"a screen no CRTC starts at", {{0, 0}}, {{10, 0, 1920, 1080, 2}}, {false}},
        {"no XRandR answer", {{0, 0}, {1920, 0}}, {}, {false, false}},
        {"no screens", {}, {{0, 0, 1920, 1080, 2}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mirrored_screens(c.corners, c.crtcs), c.mirrored) << c.what;
}
