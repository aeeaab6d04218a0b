// The popover's window screenshot with a fake picker and fake windows: every way out brings the
// popover back focused, and the picture is a bounded PNG.
#include "screen.h"

#include "point/fake_point.h"
#include "support/test_app.h"

#include <gtest/gtest.h>

namespace {

// The answer has three forms: an error when picking fails, an empty optional when the user
// escapes, and a pointer position for a click. Escape is the default.
struct FakePicker final : point::Picker {
    util::Result<std::optional<point::Pointer>> answer = std::optional<point::Pointer>{};
    util::Result<std::optional<point::Pointer>> pick() override { return answer; }
};

// The callbacks capture the fixture and read its members when a command runs, so a test can change
// the answer or the windows after SetUp.
class ScreenCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        windows = std::make_shared<point_test::FakeWindows>();
        // The window covers 0 to 3000 across and 0 to 2000 down, so a click at (10, 10) hits it
        // and one at (4000, 10) misses.
        windows->windows.push_back({std::string("Big"), point::Rect{0, 0, 3000, 2000}, 3});
        deps = std::make_shared<screen::Deps>();
        deps->windows = windows;
        // Each capture gets a new picker loaded with the answer set at that moment.
        deps->picker = [this] {
            auto p = std::make_unique<FakePicker>();
            p->answer = answer;
            return std::unique_ptr<point::Picker>(std::move(p));
        };
        deps->popover.hide = [this] {
            steps.push_back("hide");
            return popover_exists;
        };
        deps->popover.show_and_focus = [this] { steps.push_back("show"); };
        // Registration comes last, when every callback in deps has been filled in.
        screen::register_commands(table, deps);
    }

    TestApp app;
    cmd::Table table;
    std::shared_ptr<point_test::FakeWindows> windows;
    std::shared_ptr<screen::Deps> deps;
    util::Result<std::optional<point::Pointer>> answer = std::optional<point::Pointer>{};
    bool popover_exists = true;
    std::vector<std::string> steps;
};

TEST_F(ScreenCommands, EveryPathBringsThePopoverBack) {
    struct Case {
        const char* name;
        util::Result<std::optional<point::Pointer>> pick;
        std::optional<std::string> fail;
        std::string error;
    };
    // Escape and a click outside the window end in the same error. A failed grab and a failed
    // picker both carry their reason in brackets. The picked row expects an empty error, which
    // stands for success.
    std::vector<Case> cases = {
        {"escape", std::optional<point::Pointer>{}, std::nullopt, screen::k_none_picked},
        {"click on no window", std::optional<point::Pointer>{point::Pointer{4000, 10}}, std::nullopt,
         screen::k_none_picked},
        {"grab fails", std::optional<point::Pointer>{point::Pointer{10, 10}}, point::capture_failed("BadMatch"),
         "Tuvora could not capture that window (BadMatch)"},
        {"picker fails", util::err(point::capture_failed("held")), std::nullopt,
         "Tuvora could not capture that window (held)"},
        {"picked", std::optional<point::Pointer>{point::Pointer{10, 10}}, std::nullopt, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through the whole loop; without this, the second case would see four
        // steps instead of two.
        steps.clear();
        answer = c.pick;
        windows->fail = c.fail;
        auto r = call(table, app, "wemi_screen_capture", nlohmann::json::object(), "wemi-popover");
        EXPECT_EQ(r.error(), c.error);
        // Comparing the whole list demands exactly one hide followed by one show, on failure as on
        // success.
        EXPECT_EQ(steps, (std::vector<std::string>{"hide", "show"}));
    }
}

TEST_F(ScreenCommands, PictureIsAPngWithinTheLongestSide) {
    answer = std::optional<point::Pointer>{point::Pointer{10, 10}};
    auto r = call(table, app, "wemi_screen_capture", nlohmann::json::object(), "wemi-popover");
    ASSERT_TRUE(r.ok()) << r.error();
    std::string b64 = r.json().get<std::string>();
    // Eight base64 characters hold the first six bytes of the PNG signature.
    EXPECT_EQ(b64.substr(0, 8), "iVBORw0K");
    // The PNG header: width and height are the big-endian words at bytes 16 and 20.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> head;
    std::uint32_t acc = 0;
    int bits = 0;
    // Thirty-two characters decode to 24 bytes, which reach just to the end of the height at byte
    // 23.
    for (char ch : b64.substr(0, 32)) {
        // Each character adds six bits, and a byte is taken off as soon as eight are waiting, so
        // four characters give three bytes. Older bits shift out of the unsigned accumulator, and
        // the mask drops those already used.
        acc = (acc << 6) | static_cast<std::uint32_t>(alphabet.find(ch));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            head.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xff));
        }
    }
    auto word = [&](int at) { return (head[at] << 24) | (head[at + 1] << 16) | (head[at + 2] << 8) | head[at + 3]; };
    // The 3000 by 2000 window is scaled to a longest side of 1568: 2000 * 1568 / 3000 is 1045.33,
    // which gives a height of 1045.
    EXPECT_EQ(word(16), 1568);
    EXPECT_EQ(word(20), 1045);
}

TEST_F(ScreenCommands, WaylandAnswersAtOnceAndLeavesThePopover) {
    windows->access = false;
    EXPECT_EQ(call(table, app, "wemi_screen_capture", nlohmann::json::object()).error(), point::k_wayland);
    // The refusal comes before the popover is hidden, so there is nothing to bring back.
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(call(table, app, "wemi_screen_status", nlohmann::json::object()).json(), false);
    EXPECT_EQ(call(table, app, "wemi_screen_request", nlohmann::json::object()).json(), false);
    // Access is looked up on each call, so the status changes without registering the commands
    // again.
    windows->access = true;
    EXPECT_EQ(call(table, app, "wemi_screen_status", nlohmann::json::object()).json(), true);
}

} // namespace
