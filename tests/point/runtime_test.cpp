// The point-and-ask runtime with a fake keyboard, clock, windows, recogniser and overlay: the hold and
// latch events, the capture grant and its grace, the capture taken ahead of need, the anchors, the
// capture command's reuse ages, the trace log and the chord recording's pause.
#include "point/runtime.h"
#include "point/overlay.h"

#include "fake_input.h"
#include "fake_point.h"
#include "keys.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace point;
using namespace point_test;

// Each test gets fresh fakes and drives the runtime by hand: time moves only when clock->t is
// changed, and the runtime's state advances through poll_round, the commands and direct writes
// inside with().
class PointRuntime : public ::testing::Test {
  protected:
    void SetUp() override {
        app.p.app_data = dir.path() / "data";
        app.p.app_log = dir.path() / "data" / "logs";
        // settings() opens its file with an ofstream, which creates no missing folder, so the data
        // folder has to exist first.
        std::filesystem::create_directories(app.p.app_data);
        input = std::make_shared<FakeInput>();
        windows = std::make_shared<FakeWindows>();
        windows->windows.push_back({std::string("Editor"), Rect{100, 100, 400, 300}, 7});
        recognizer = std::make_shared<FakeRecognizer>();
        // The word's box is relative to the window's picture. With the Editor at (100, 100) it
        // covers x 140 to 200 and y 140 to 160 on the screen, so (150, 150) is on the word and
        // (110, 110) is not.
        recognizer->words.push_back({0, "total", 1, Rect{40, 40, 60, 20}});
        overlay = std::make_shared<RecordingOverlay>();
        clock = std::make_shared<FakeClock>();
        // Work handed to this function runs at once by default, so a capture ahead of need is
        // finished by the time poll_round returns. With hold_reader set it waits in readers until
        // the test runs it, which is how a late result is played.
        Deps d{input, windows, recognizer, overlay, clock, [this](std::function<void()> fn) {
                   if (hold_reader)
                       readers.push_back(std::move(fn));
                   else
                       fn();
               }};
        runtime = std::make_shared<Runtime>(d);
        // Registers into whatever table holds; SetUp does not empty it, so a test that calls SetUp
        // again replaces the table first.
        register_commands(table, runtime);
    }

    void settings(const std::string& json) {
        std::ofstream(app.p.app_data / "settings.json") << json;
    }
    void start() {
        // The poller is counted but not run. No thread polls behind the test, and rounds happen
        // only where a test calls poll_round.
        runtime->start(app, [this](std::function<void()>) { ++pollers; });
    }
    // Rounds every 16 ms for `ms` with the given keys held.
    void hold(const std::string& keys, std::uint64_t ms) {
        // The keys stay set after the last round, so a release needs its own hold("", ms). 400 ms
        // is 25 rounds, at 0 to 384, and leaves the clock 400 further on; 32 ms is two rounds.
        input->keys = key_set(keys);
        for (std::uint64_t t = 0; t < ms; t += 16) {
            runtime->poll_round(app);
            clock->t += 16;
        }
    }
    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& e : app.emitted)
            out.push_back(e.event + (e.payload.is_null() ? "" : " " + e.payload.dump()));
        return out;
    }
    bool has_line(const std::string& line) {
        auto all = events();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool has_event(const std::string& name) {
        for (const auto& e : app.emitted)
            if (e.event == name)
                return true;
        return false;
    }

    TempDir dir;
    TestApp app;
    cmd::Table table;
    std::shared_ptr<FakeInput> input;
    std::shared_ptr<FakeWindows> windows;
    std::shared_ptr<FakeRecognizer> recognizer;
    std::shared_ptr<RecordingOverlay> overlay;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<Runtime> runtime;
    // Set it after start() and before the hold whose capture should be delayed; SetUp does not
    // reset it.
    bool hold_reader = false;
    std::vector<std::function<void()>> readers;
    int pollers = 0;
};

TEST_F(PointRuntime, SecondStartStartsNoSecondPollerOrOverlay) {
    start();
    start();
    EXPECT_EQ(pollers, 1);
    EXPECT_EQ(std::count(overlay->steps.begin(), overlay->steps.end(), "install"), 1);
}

TEST_F(PointRuntime, OnlyTheExactOffDisables) {
    struct Case {
        std::string value;
        bool enabled;
    };
    // The comparison is exact and case-sensitive: "OFF" and an empty value both leave the feature
    // on.
    for (const auto& c : std::vector<Case>{{"off", false}, {"OFF", true}, {"", true}, {"on", true}}) {
        SCOPED_TRACE(c.value);
        settings(nlohmann::json{{"wemiPoint", c.value}}.dump());
        // The runtime is not started yet and the file is rewritten for each case, so the answer
        // has to follow the file as it stands at the call.
        auto r = call(table, app, "point_status", nlohmann::json::object());
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.json().at("enabled"), c.enabled);
        EXPECT_EQ(r.json().at("chord"), "opt+cmd");
    }
    settings(R"({"wemiPoint": "off"})");
    start();
    input->keys = key_set("opt+cmd");
    // 40 rounds of 16 ms make 640 ms, well past the 400 ms that starts a gesture in the other
    // tests. While disabled, each round returns 250 and emits nothing, although the chord is down.
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(runtime->poll_round(app), 250u);
        clock->t += 16;
    }
    EXPECT_TRUE(app.emitted.empty());
}

TEST_F(PointRuntime, HoldReleasedWithoutCaptureAllowsExactlyOneCapture) {
    start();
    input->at = {150, 150};
    hold("opt+cmd", 400);
    EXPECT_TRUE(has_event("point://hold-start"));
    EXPECT_EQ(windows->grabs, 1); // the capture ahead of need
    // The chord is let go before anything was captured, which is the case that opens the grace for
    // one later capture.
    hold("", 32);
    EXPECT_TRUE(has_event("point://hold-end"));
    EXPECT_NE(std::find(overlay->steps.begin(), overlay->steps.end(), "face:thinking"), overlay->steps.end());

    auto first = call(table, app, "point_capture", nlohmann::json::object(), "wemi-point");
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(windows->grabs, 1) << "the fresh capture of the same window is reused";
    EXPECT_EQ(first.json().at("app"), "Editor");
    // The pointer stayed at one place for the whole hold. That rest is also the end of the trail,
    // so it gives the single anchor "end" and no "rested" beside it.
    EXPECT_EQ(first.json().at("anchors").at(0).at("said"), "end");
    // The first capture uses up the grant, so the second is refused although the grace time has
    // not run out.
    auto second = call(table, app, "point_capture", nlohmann::json::object(), "wemi-point");
    EXPECT_EQ(second.error(), k_not_granted);
}

TEST_F(PointRuntime, GraceEndsAfterSixSeconds) {
    start();
    hold("opt+cmd", 400);
    hold("", 32);
    // The two released rounds moved the clock 32 ms. Another 6001 ms puts the call more than six
    // seconds after either of them, whichever began the grace.
    clock->t += 6001;
    EXPECT_EQ(call(table, app, "point_capture", nlohmann::json::object()).error(), k_not_granted);
}

TEST_F(PointRuntime, CaptureDuringHoldMarksItCaptured) {
    start();
    input->at = {150, 150};
    hold("opt+cmd", 400);
    // The two points span 100 by 50, enough to count as a circle and not as a click. The hold is
    // still on, so the lasso belongs to a live gesture.
    runtime->lasso_done(app, {{120, 120}, {220, 170}});
    EXPECT_TRUE(has_event("point://circled"));
    auto r = call(table, app, "point_capture", nlohmann::json::object());
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.json().at("anchors").at(0).at("said"), "circled");
    // Emptied so that a thinking face found below could only come from the release.
    overlay->steps.clear();
    hold("", 32);
    EXPECT_EQ(std::find(overlay->steps.begin(), overlay->steps.end(), "face:thinking"), overlay->steps.end());
    // A capture made during the hold already spent the grant, so the release opens no grace.
    EXPECT_EQ(call(table, app, "point_capture", nlohmann::json::object()).error(), k_not_granted);
}

TEST_F(PointRuntime, LassoWithoutGestureIsDroppedAndFlatLassoGivesZeroWidth) {
    start();
    // No chord is held yet, so there is no gesture for the lasso to belong to and no event may go
    // out.
    runtime->lasso_done(app, {{1, 1}, {50, 50}});
    EXPECT_FALSE(has_event("point://circled"));
    hold("opt+cmd", 400);
    // A straight vertical stroke: x stays at 130 and y runs from 120 to 180, so its bounds are 0
    // wide and 60 high. The zero width must reach the overlay as it is, as face_near:0x60.
    runtime->lasso_done(app, {{130, 120}, {130, 180}});
    hold("", 32);
    EXPECT_NE(std::find(overlay->steps.begin(), overlay->steps.end(), "face_near:0x60"), overlay->steps.end());
}

TEST_F(PointRuntime, LateCaptureAheadOfNeedIsDiscarded) {
    start();
    hold_reader = true;
    hold("opt+cmd", 400);
    // 25 rounds of one hold queue exactly one capture, even though it has not finished. Asking
    // again each round would pile up readers.
    ASSERT_EQ(readers.size(), 1u);
    hold("", 32);
    // The capture finishes only now, after the hold has ended. Its result belongs to a gesture
    // that is over, so held().second must stay empty.
    readers.front()();
    EXPECT_FALSE(runtime->held().second);
}

TEST_F(PointRuntime, TrailKeepsTheNewestSamples) {
    start();
    input->keys = key_set("opt+cmd");
    // x carries the round number, so the trail's last x tells which sample was kept. The 1700
    // rounds cover 27.2 s and overfill the trail; the oldest samples must make room, leaving 1699
    // at the back.
    for (int i = 0; i < 1700; ++i) {
        input->at = {double(i), 0};
        runtime->poll_round(app);
        clock->t += 16;
    }
    // The lambda dereferences the optional without a check, so start() has to come before such a
    // call.
    auto size = runtime->with([](std::optional<Shared>& s) { return s->trail.size(); });
    EXPECT_EQ(size, k_trail_limit);
    auto last = runtime->with([](std::optional<Shared>& s) { return s->trail.back().second.x; });
    EXPECT_EQ(last, 1699);
}

TEST_F(PointRuntime, HoverFollowsTheWordUnderThePointer) {
    start();
    // The gesture starts inside the window but off the word, so the later move onto it is a change
    // that has to be announced.
    input->at = {110, 110};
    hold("opt+cmd", 400);
    // The JPEG is the window's own size here, so the word's box is at (140, 140) on the screen.
    input->at = {150, 150};
    hold("opt+cmd", 32);
    EXPECT_TRUE(has_line("point://hover \"total\""));
    // Still inside the Editor, which reaches to (500, 400), but off the word. Leaving a word is
    // announced by a hover with a null payload.
    input->at = {450, 350};
    hold("opt+cmd", 32);
    EXPECT_TRUE(has_line("point://hover"));
}

TEST_F(PointRuntime, ApplyDuringHoldCancelsIt) {
    start();
    hold("opt+cmd", 400);
    // Emptied so that the last step checked below was posted by the command and not by the hold.
    overlay->steps.clear();
    ASSERT_TRUE(call(table, app, "point_apply", nlohmann::json::object()).ok());
    EXPECT_TRUE(has_event("point://hold-cancel"));
    EXPECT_EQ(overlay->steps.back(), "face:hidden");
}

TEST_F(PointRuntime, RecordingFailsWhenNotRunningAndUnpausesOnEveryPath) {
    // Before start() the command answers with an error instead of waiting for a chord.
    EXPECT_EQ(call(table, app, "point_record", nlohmann::json::object()).error(), k_not_running);
    start();
    // Escape is already down when recording begins, so the command returns "cancelled" and the
    // test needs no second thread to end it.
    input->escape = true;
    EXPECT_EQ(call(table, app, "point_record", nlohmann::json::object()).error(), "cancelled");
    // The recording pauses the chord while it runs. If a cancelled recording left the flag set,
    // the pause would outlast the command.
    EXPECT_FALSE(runtime->with([](std::optional<Shared>& s) { return s->paused; }));
}

TEST_F(PointRuntime, CaptureReusesTheHeldShotOnlyWhileFresh) {
    struct Case {
        const char* name;
        bool latched;
        std::uint64_t age;
        int grabs;
    };
    // A latched capture reuses a shot younger than 4.0 s; at exactly 4000 ms it grabs again.
    // Without the latch the shot is still reused at 29 s.
    for (const auto& c : std::vector<Case>{{"latched 3.9 s", true, 3900, 0},
                                           {"latched 4.0 s", true, 4000, 1},
                                           {"held 29 s", false, 29000, 0}}) {
        SCOPED_TRACE(c.name);
        // SetUp builds a new runtime and registers its commands again, so the table starts empty
        // to hold only those of the new runtime.
        table = cmd::Table();
        SetUp();
        start();
        auto shot = std::make_shared<Shot>(shoot(*windows, *recognizer, windows->windows[0]).value());
        shot->taken = clock->t;
        // Writes the state directly instead of playing a gesture, so that age and latch are the
        // only differences. The grace ends 1 ms after the capture below, which keeps the unlatched
        // case allowed at 29 s.
        runtime->with([&](std::optional<Shared>& s) {
            s->shot = shot;
            s->pointing = c.latched;
            s->grace = clock->t + c.age + 1;
        });
        clock->t += c.age;
        // shoot() above went through the same fake windows, so its grab is taken out of the count.
        windows->grabs = 0;
        input->at = {150, 150};
        auto r = call(table, app, "point_capture", nlohmann::json::object());
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(windows->grabs, c.grabs);
        // No trail and no lasso were put in the state, so there is nothing to make an anchor from.
        EXPECT_TRUE(r.json().at("anchors").empty());
    }
}

TEST_F(PointRuntime, CaptureErrorsAreWholeSentences) {
    start();
    // There is no hold, latch or grace here, yet the error is about access: that check comes
    // before the grant.
    windows->access = false;
    EXPECT_EQ(call(table, app, "point_capture", nlohmann::json::object()).error(), k_wayland);
    windows->access = true;
    // The latch grants the capture, so the errors below come from later steps and not from a
    // missing grant.
    runtime->with([](std::optional<Shared>& s) { s->pointing = true; });
    // The only window starts at (100, 100), so no window lies under this point.
    input->at = {5, 5};
    EXPECT_EQ(call(table, app, "point_capture", nlohmann::json::object()).error(), k_no_window);
    input->at = {150, 150};
    windows->fail = capture_failed("BadMatch");
    EXPECT_EQ(call(table, app, "point_capture", nlohmann::json::object()).error(),
              "Tuvora could not capture that window (BadMatch)");
}

using Trail = std::vector<std::pair<std::uint64_t, Pointer>>;

// Samples every 16 ms resting at each place for the given time.
Trail rests(std::vector<std::pair<Pointer, std::uint64_t>> places) {
    // Each place gets samples from its start on, and a time of 0 gives just one. For 500 ms they
    // fall at 0, 16 and so on to 496, the last is moved to 500, and the next place starts at 516.
    Trail t;
    std::uint64_t now = 0;
    for (auto [p, ms] : places) {
        for (std::uint64_t k = 0; k <= ms; k += 16) {
            t.emplace_back(now + k, p);
        }
        // Makes the rest last exactly ms. 319 is no multiple of 16: its last sample falls at 304
        // and would test a much shorter rest than the one just under the limit.
        t.back().first = now + ms;
        now += ms + 16;
    }
    return t;
}

TEST(PointAnchors, GestureAnchorsFollowTheRules) {
    struct Case {
        const char* name;
        Trail trail;
        std::optional<std::vector<Pointer>> lasso;
        std::vector<std::string> said;
    };
    // A rest counts from 320 ms on, and one that reaches the end of the trail merges into "end".
    // Of five rests the three newest stay. A 5 by 6 lasso is a click, one of 100 by 50 a circle.
    std::vector<Case> cases = {
        {"rest then move", rests({{{10, 10}, 500}, {{210, 10}, 0}}), std::nullopt, {"end", "rested"}},
        {"rest at the end", rests({{{10, 10}, 500}}), std::nullopt, {"end"}},
        {"five rests", rests({{{0, 0}, 400}, {{100, 0}, 400}, {{200, 0}, 400}, {{300, 0}, 400}, {{400, 0}, 400}, {{900, 0}, 0}}),
         std::nullopt, {"end", "rested", "rested", "rested"}},
        {"319 ms", rests({{{10, 10}, 319}, {{210, 10}, 0}}), std::nullopt, {"end"}},
        {"320 ms", rests({{{10, 10}, 320}, {{210, 10}, 0}}), std::nullopt, {"end", "rested"}},
        {"small lasso", {}, std::vector<Pointer>{{0, 0}, {5, 6}}, {"clicked"}},
        {"big lasso", {}, std::vector<Pointer>{{0, 0}, {100, 50}}, {"circled"}},
        {"nothing", {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [pointer, anchors] = anchors_for(c.trail, c.lasso);
        std::vector<std::string> said;
        for (const auto& a : anchors)
            said.push_back(a.said);
        EXPECT_EQ(said, c.said);
    }
    // The names alone do not show which rests were kept. The places do: after "end" come x 200,
    // 300 and 400 in order of time, so the rests at 0 and 100 were dropped.
    auto [p, five] = anchors_for(cases[2].trail, std::nullopt);
    EXPECT_EQ(five[1].at.x, 200);
    EXPECT_EQ(five[3].at.x, 400);
    EXPECT_EQ(p.x, 900);
    auto [c, circled] = anchors_for({}, std::vector<Pointer>{{0, 0}, {100, 50}});
    // A lasso stands for the middle of its bounds, so 100 by 50 from the origin gives (50, 25).
    // The circled anchor also carries those bounds as its box; a clicked one has none.
    EXPECT_EQ(c, (Pointer{50, 25}));
    EXPECT_EQ(circled[0].box, (Rect{0, 0, 100, 50}));
    EXPECT_FALSE(anchors_for({}, std::vector<Pointer>{{0, 0}, {5, 6}}).second[0].box);
}

TEST(PointAnchors, AnchorsOutsideTheWindowAreDroppedAndIdsCloseUp) {
    Shot shot;
    shot.frame = {100, 100, 200, 100};
    shot.image_size = {400, 200};
    // The picture has twice the window's size, so places are taken relative to the frame and
    // doubled: x 150 becomes (150 - 100) * 2 = 100 and y 199 becomes 198. The point (10, 10) lies
    // outside and is dropped.
    auto out = package(shot, {{{150, 150}, "end", {}}, {{10, 10}, "rested", {}}, {{299, 199}, "rested", {}}}, std::nullopt);
    ASSERT_EQ(out.anchors.size(), 2u);
    // Ids are given after the drop, so the third anchor passed in gets 2 and leaves no gap.
    EXPECT_EQ(out.anchors[1].id, 2u);
    EXPECT_EQ(out.anchors[0].x, 100);
    EXPECT_EQ(out.anchors[1].y, 198);
    EXPECT_EQ(out.frame.image, (Size{400, 200}));
}

TEST(PointTrace, LinesAreCleanedCutAndRotated) {
    struct Case {
        std::string line;
        std::string written;
    };
    std::string a300(300, 'a');
    std::string e300;
    for (int i = 0; i < 300; ++i)
        e300 += "é";
    // The cut is at 300 characters, not bytes: 300 times é is 600 bytes in UTF-8 and stays whole.
    // Each line break character becomes one space, so "\r\n" leaves two and an entry stays on one
    // line.
    for (const auto& c : std::vector<Case>{{a300, a300}, {a300 + "b", a300}, {e300, e300}, {"a\nb", "a b"},
                                           {"a\r\nb", "a  b"}, {"", ""}}) {
        SCOPED_TRACE(c.line.substr(0, 10));
        EXPECT_EQ(trace_line(42, c.line), "42 " + c.written + "\n");
    }
    TempDir dir;
    auto log = dir.path() / "logs";
    std::filesystem::create_directories(log);
    // The temporary stream closes at the end of the statement, so the full size is on disk before
    // trace looks at it.
    std::ofstream(log / "point.log") << std::string(262'144, 'x');
    // A log of exactly 262,144 bytes is not over the limit, so "1 next\n" is still appended and
    // adds 7 bytes. The next call finds 262,151, moves that file to point.old.log and starts a new
    // one.
    trace(log, "next", 1);
    EXPECT_EQ(std::filesystem::file_size(log / "point.log"), 262'144u + 7);
    trace(log, "new", 2);
    EXPECT_EQ(std::filesystem::file_size(log / "point.old.log"), 262'151u);
    std::ifstream in(log / "point.log");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "2 new\n");
}

} // namespace

TEST_F(PointRuntime, OverlayCommandsPostTheirSteps) {
    struct Case {
        std::string name;
        std::string command;
        nlohmann::json args;
        std::vector<std::string> steps;
        std::string error;
    };
    // Rectangles reach the commands in two forms, as an object with named fields here and as an
    // array of four numbers in the mark.
    const nlohmann::json near = {{"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}};
    const nlohmann::json mark = {{"kind", "circle"}, {"rect", {1, 2, 3, 4}}};
    // In a caption step the last number is the tone: said is 0, heard 1 and status 2. Blank and
    // absent text both give "none", and a card of width 0 hides the card whatever its height.
    const std::vector<Case> cases = {
        {"caption collapses white space", "point_caption", {{"text", "  two \n words "}, {"tone", "heard"}}, {"caption:two words:1"}, ""},
        {"a blank caption fades out", "point_caption", {{"text", "  "}, {"tone", "said"}}, {"caption:none:0"}, ""},
        {"an absent caption fades out", "point_caption", {{"tone", "status"}}, {"caption:none:2"}, ""},
        {"card", "point_card", {{"near", near}, {"w", 380}, {"h", 220}, {"focus", true}}, {"card:380x220:focus"}, ""},
        {"card of width 0 hides", "point_card", {{"near", near}, {"w", 0}, {"h", 220}, {"focus", false}}, {"hide_card"}, ""},
        {"face as a string", "point_face", {{"state", "speaking"}, {"level", nullptr}}, {"face:speaking"}, ""},
        {"face as a one-entry object", "point_face", {{"state", {{"resting", nullptr}}}}, {"face:resting"}, ""},
        {"an unknown face", "point_face", {{"state", "disabled"}}, {}, "invalid args `state` for command `point_face`"},
        {"face near", "point_face_near", {{"near", {5, 6, 7, 8}}}, {"face_near:7x8"}, ""},
        {"clear", "point_clear", nlohmann::json::object(), {"clear"}, ""},
        {"marks", "point_marks", {{"marks", {mark, mark}}, {"dim", true}}, {"marks:2:dim"}, ""},
        {"a mark without rect", "point_marks", {{"marks", {{{"kind", "box"}}}}, {"dim", false}}, {}, "invalid args `marks`"},
    };
    // The runtime is not started, so these commands have to work without it. The expected error is
    // searched for as a part of the message, and a refused command must post no step at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlay->steps.clear();
        auto r = call(table, app, c.command, c.args);
        if (c.error.empty())
            EXPECT_TRUE(r.ok()) << r.error();
        else {
            ASSERT_FALSE(r.ok());
            EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
        }
        EXPECT_EQ(overlay->steps, c.steps);
    }
}

TEST_F(PointRuntime, FaceLevelIsClampedAndKeptWithoutOne) {
    struct Case {
        nlohmann::json level;
        unsigned stored;
    };
    overlay::LEVEL = 500;
    // The level is stored in thousandths, clamped to 0 to 1000 and cut, not rounded: 0.4567 gives
    // 456. The order matters, since the null case expects the value left by the one before it.
    for (const auto& c : std::vector<Case>{{1.7, 1000}, {-0.2, 0}, {0.4567, 456}, {nullptr, 456}}) {
        SCOPED_TRACE(c.level.dump());
        ASSERT_TRUE(call(table, app, "point_face", {{"state", "speaking"}, {"level", c.level}}).ok());
        EXPECT_EQ(overlay::LEVEL.load(), c.stored);
    }
    // The level is valid but the state is not. The whole command is refused, so 0.1 must not be
    // stored as 100.
    ASSERT_FALSE(call(table, app, "point_face", {{"state", "disabled"}, {"level", 0.1}}).ok());
    EXPECT_EQ(overlay::LEVEL.load(), 456u);
}

TEST_F(PointRuntime, EndDropsTheGestureAndAnnouncesALatchOffOnce) {
    start();
    runtime->with([](std::optional<Shared>& s) {
        s->pointing = true;
        s->grace = 5;
        s->trail.push_back({1, {2, 3}});
        s->highlighted = true;
        // The generation is not part of what an end clears; it has to keep its value while the
        // gesture's fields are reset.
        s->generation = 7;
    });
    overlay->steps.clear();
    ASSERT_TRUE(call(table, app, "point_end", nlohmann::json::object()).ok());
    EXPECT_EQ(overlay->steps, (std::vector<std::string>{"clear", "face:hidden", "hide_card"}));
    EXPECT_TRUE(has_line("point://latch false"));
    runtime->with([](std::optional<Shared>& s) {
        EXPECT_FALSE(s->pointing);
        EXPECT_FALSE(s->grace);
        EXPECT_TRUE(s->trail.empty());
        EXPECT_FALSE(s->highlighted);
        EXPECT_EQ(s->generation, 7u);
    });
    // Forgets the first latch event. The latch is already off at the second end, so the command
    // succeeds without announcing it again.
    app.emitted.clear();
    ASSERT_TRUE(call(table, app, "point_end", nlohmann::json::object()).ok());
    EXPECT_FALSE(has_event("point://latch"));
}
