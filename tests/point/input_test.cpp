/*
 * Checks the step between the raw keyboard and mouse state and the hold-key engine. The first test
 * converts single raw samples and compares the whole result. The second plays steps through a fake
 * keyboard and sample_and_tick, so the engine's state decides whether the next click counts as
 * typing, and both the events and that decision are checked.
 */
#include "point/input.h"

#include "point/fake_input.h"
#include "point/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using point::RawSample;
using point_test::FakeInput;
using point_test::fired_text;

// A click with clicks_spoil set is reported as a key typed 0 ms ago, even over an older age such
// as 9000. With the flag off, clicks leave the age alone.
TEST(InputSampling, RawStateBecomesTheEngineSample) {
    struct Case {
        std::string name;
        std::string keys;
        bool left;
        bool right;
        std::optional<std::uint64_t> ago;
        bool clicks_spoil;
        std::optional<std::uint64_t> expected_ago;
    };
    const Case cases[] = {
        {"a left click counts as typing just now", "opt+cmd", true, false, std::nullopt, true, 0},
        {"a right click counts as typing just now", "", false, true, 9000, true, 0},
        {"clicks are ignored during a gesture", "opt+cmd", true, true, std::nullopt, false, std::nullopt},
        {"the key age passes through during a gesture", "ctrl", true, false, 1234, false, 1234},
        {"without a click the key age passes through", "fn+back", false, false, 40, true, 40},
        {"every key and button is carried", "cmd+opt+ctrl+shift+fn+middle+back+forward", false, false,
         std::nullopt, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Escape is down in every case, so losing it on the way would fail them all.
        RawSample raw{point_test::key_set(c.keys), true, c.left, c.right, c.ago};
        point::Input expected = point_test::input(777, c.keys);
        expected.escape = true;
        expected.last_key_ago = c.expected_ago;
        EXPECT_EQ(point::input_from(raw, 777, c.clicks_spoil), expected);
    }
}

namespace {

struct Step {
    std::uint64_t at;
    std::string keys;
    bool left = false;
    bool right = false;
    // A time on the scenario's clock, not an age: 90 seen from the sample at 100 is 10 ms ago. It
    // has to be repeated in later steps for the key to stay on record.
    std::optional<std::uint64_t> typed_at = std::nullopt;
    std::string expect = "";
};

struct Case {
    std::string name;
    std::vector<Step> steps;
    // The expected flag for each step. It is chosen before that sample reaches the engine, so it
    // follows the state the step before left: the sample that starts a hold still has true, and
    // the one that ends it has false.
    std::vector<bool> clicks_spoil;
};

} // namespace

// Clicks spoil a press only while nothing is held or latched; once a gesture runs, they must leave
// it alone.
TEST(InputSampling, FakeKeyboardDrivesTheEngine) {
    const std::string held = "opt+cmd";
    const Case cases[] = {
        {"a left click during a press spoils it",
         {{0, held}, {100, held, true}, {300, held, true}, {400, held}},
         {true, true, true, true}},
        {"a left click during a hold does not cancel it",
         {{0, held},
          {260, held, false, false, std::nullopt, "ask:Start"},
          {300, held, true},
          {400, "", false, false, std::nullopt, "ask:End"}},
         {true, true, false, false}},
        {"a right click while pointing is latched does not spoil a press",
         {{0, held},
          {100, ""},
          {300, held},
          {400, "", false, false, std::nullopt, "ask:LatchOn"},
          {500, held, false, true},
          {760, held, false, true, std::nullopt, "ask:Start"}},
         {true, true, true, true, false, false}},
        {"a key typed during a press spoils it",
         {{0, held}, {100, held, false, false, 90}, {300, held, false, false, 90}},
         {true, true, true}},
        {"a key typed before the press does not",
         {{0, ""}, {16, held, false, false, 0}, {276, held, false, false, 0, "ask:Start"}},
         {true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        point::hotkey::Engine engine;
        engine.set_bindings({{"ask", point_test::chord(held)}});
        FakeInput fake;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.at);
            // Every input is set anew at each step, so a click or typed key does not carry over
            // unless the step repeats it.
            fake.keys = point_test::key_set(step.keys);
            fake.left = step.left;
            fake.right = step.right;
            fake.typed_at = step.typed_at;
            EXPECT_EQ(fired_text(point::sample_and_tick(engine, fake, step.at)), step.expect);
        }
        // Comparing the whole list also shows that each step took exactly one sample.
        EXPECT_EQ(fake.clicks_spoil_seen, c.clicks_spoil);
    }
}
