// The tracker's segments, transcript resets, the restart budget, the locale candidates and the
// segment event's wire form.
#include "speech/segments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using speech::Segment;
using speech::Tracker;

namespace {

// Runs tables of inputs against the segment tracker and the small rules around it, comparing
// complete results. Each tracker case gets a fresh tracker and feeds it timed steps, since a
// step's result depends on the ones before it. The reset rule is tested twice, through the tracker
// and directly at its limits. The remaining tests cover the restart budget, locale choice, event
// text and clock. This number also appears as text in the expected ids below, so the two must
// change together.
constexpr std::uint64_t k_session = 1700000000000;

// One call on a tracker: a partial, or a finish with or without text.
struct Step {
    enum Kind { Partial, Finish, FinishEmpty } kind;
    std::string text;
    // Times are plain numbers handed to the tracker, so no case depends on the real clock.
    std::uint64_t now;
    std::vector<Segment> expected;
};

Segment partial(std::uint32_t n, std::string text, std::uint64_t started) {
    return {"1700000000000-3-" + std::to_string(n), std::move(text), false, started, std::nullopt};
}
// A segment's start survives its growth: partials at 100 and 200 and a final at 300 give a start
// of 100 and an end of 300.
Segment final_of(std::uint32_t n, std::string text, std::uint64_t started, std::uint64_t ended) {
    return {"1700000000000-3-" + std::to_string(n), std::move(text), true, started, ended};
}

const std::string k44 = "the mitochondria is the powerhouse of a cell"; // 44 characters
const std::string k34 = "Photosynthesis makes sugar from li";          // 34 characters

} // namespace

TEST(Tracker, TurnsTranscriptsIntoPartialAndFinalSegments) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The end time depends on where the final text came from. A final with its own text ends at
    // the time of that call, but a blank or missing one reuses the last partial and its time: a
    // partial at 100 and a blank finish at 400 end at 100. On a reset the old text is closed the
    // same way and the next index opens, so k44 at 100 followed by "energy" at 800 gives segment 0
    // ending at 100 and segment 1 starting at 800. After a finish, further calls yield nothing.
    const std::vector<Case> cases = {
        {"partials then a final with text",
         {{Step::Partial, " hello ", 100, {partial(0, "hello", 100)}},
          {Step::Partial, "hello world", 200, {partial(0, "hello world", 100)}},
          {Step::Finish, "hello world again", 300, {final_of(0, "hello world again", 100, 300)}}}},
        {"an identical partial and a blank one emit nothing",
         {{Step::Partial, "hello", 100, {partial(0, "hello", 100)}},
          {Step::Partial, "hello", 150, {}},
          {Step::Partial, "   ", 160, {}}}},
        {"a blank final after partials finalises the last partial text",
         {{Step::Partial, "hello", 100, {partial(0, "hello", 100)}},
          {Step::Finish, "  ", 400, {final_of(0, "hello", 100, 100)}},
          {Step::Finish, "more", 500, {}}}},
        {"finish without text after partials, then nothing more",
         {{Step::Partial, "one", 120, {partial(0, "one", 120)}},
          {Step::FinishEmpty, "", 900, {final_of(0, "one", 120, 120)}},
          {Step::Partial, "two", 950, {}}}},
        {"a task whose first result is final starts at the task's start",
         {{Step::Finish, "only final", 700, {final_of(0, "only final", 50, 700)}}}},
        {"a silent task finishes with nothing", {{Step::FinishEmpty, "", 700, {}}}},
        {"a reset: 44 characters then 6 that do not begin them",
         {{Step::Partial, k44, 100, {partial(0, k44, 100)}},
          {Step::Partial, "energy", 800, {final_of(0, k44, 100, 100), partial(1, "energy", 800)}}}},
        {"no reset when the short text begins the long one apart from case",
         {{Step::Partial, k34, 100, {partial(0, k34, 100)}},
          {Step::Partial, "photo", 200, {partial(0, "photo", 100)}}}},
        {"no reset after a text under 24 characters",
         {{Step::Partial, "a short transcript here", 100, {partial(0, "a short transcript here", 100)}},
          {Step::Partial, "x", 200, {partial(0, "x", 100)}}}},
        {"a reset at the final",
         {{Step::Partial, k44, 100, {partial(0, k44, 100)}},
          {Step::Finish, "energy", 900, {final_of(0, k44, 100, 100), final_of(1, "energy", 900, 900)}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 3 is the middle part of every expected id. The 50 is the task's start, used as the
        // segment's start when the first result is already final.
        Tracker tracker(k_session, 3, 50);
        for (const auto& step : c.steps) {
            std::vector<Segment> got;
            if (step.kind == Step::Partial)
                got = tracker.partial(step.text, step.now);
            else if (step.kind == Step::Finish)
                got = tracker.finish(step.text, step.now);
            else
                got = tracker.finish(std::nullopt, step.now);
            // Whole lists are compared, so on a reset the closing final must come before the new
            // segment.
            EXPECT_EQ(got, step.expected) << "at " << step.now;
            for (const auto& s : got)
                if (s.final) {
                    // Must be an ASSERT, because the next line dereferences the optional.
                    ASSERT_TRUE(s.ended_at);
                    EXPECT_GE(*s.ended_at, s.started_at);
                }
        }
    }
}

// All three conditions must hold: at least 24 characters before, under half as many now, and no
// match with the beginning of the old text, ignoring case. For k44 half is 22, so 21 characters
// reset and 22 do not.
TEST(Reset, NeedsALongPreviousTextAndAShortNewOneThatDoesNotBeginIt) {
    struct Case {
        std::string previous, next;
        bool reset;
    };
    const std::vector<Case> cases = {
        {k44, "energy", true},
        {k44, "THE MITO", false},
        {k34, "PHOTOSYNTHESIS", false},
        {"twenty four characters!!", "b", true}, // exactly 24
        {"twenty three characters", "b", false}, // 23
        {k44, std::string(22, 'z'), false},       // not under half
        {k44, std::string(21, 'z'), true},
        {"ÄÖÜäöü ÄÖÜäöü ÄÖÜäöü ÄÖÜäöü", "äöü", false}, // lower-cased prefix, counted in characters
        {"ÄÖÜäöü ÄÖÜäöü ÄÖÜäöü ÄÖÜäöü", "x", true},
        {k44, "", false}, // the empty text begins everything
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous + " -> " + c.next);
        EXPECT_EQ(speech::is_reset(c.previous, c.next), c.reset);
    }
}

TEST(Budget, AllowsFiveRestartsInAnyTwentySeconds) {
    speech::Budget budget;
    for (std::uint64_t t : {1000, 2000, 3000, 4000, 5000})
        EXPECT_TRUE(budget.allow(t)) << t;
    EXPECT_FALSE(budget.allow(21'000)); // the first is exactly 20,000 ms old: it stays
    EXPECT_TRUE(budget.allow(21'001));  // now it has gone
    // The entries from 2000 to 5000 and the one at 21,001 fill the budget again. The refusal at
    // 21,000 was not counted, or 21,001 would have been refused too.
    EXPECT_FALSE(budget.allow(21'002));
}

// The accepted shape is two or three lower-case letters, optionally followed by a hyphen and two
// capitals. Anything else is dropped in favour of the fallbacks, and a preferred locale that is
// itself a fallback moves to the front without appearing twice.
TEST(Locales, PreferredWhenShapedThenTheEnglishFallbacks) {
    struct Case {
        std::optional<std::string> preferred;
        std::vector<std::string> expected;
    };
    using V = std::vector<std::string>;
    const std::vector<Case> cases = {
        {std::nullopt, V{"en-AU", "en-US"}},
        {"en-AU", V{"en-AU", "en-US"}},
        {"en-US", V{"en-US", "en-AU"}},
        {"en-GB", V{"en-GB", "en-AU", "en-US"}},
        {"en", V{"en", "en-AU", "en-US"}},
        {"fil", V{"fil", "en-AU", "en-US"}},
        {"fil-PH", V{"fil-PH", "en-AU", "en-US"}},
        {"english", V{"en-AU", "en-US"}},
        {"en_GB", V{"en-AU", "en-US"}},
        {"EN-gb", V{"en-AU", "en-US"}},
        {"en-GB-oed", V{"en-AU", "en-US"}},
        {"e", V{"en-AU", "en-US"}},
        {"", V{"en-AU", "en-US"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferred.value_or("<none>"));
        EXPECT_EQ(speech::candidate_locales(c.preferred), c.expected);
    }
}

// Comparing the dumped text fixes the key order as well as the values. A partial leaves the
// endedAt key out instead of sending null.
TEST(SegmentEvent, KeysInWireOrderAndNoEndOnAPartial) {
    EXPECT_EQ(speech::segment_event(Segment{"1-0-0", "hi", false, 5, std::nullopt}).dump(),
              R"({"kind":"segment","id":"1-0-0","text":"hi","final":false,"startedAt":5})");
    EXPECT_EQ(speech::segment_event(Segment{"1-0-0", "hi", true, 5, 9}).dump(),
              R"({"kind":"segment","id":"1-0-0","text":"hi","final":true,"startedAt":5,"endedAt":9})");
}

TEST(Clock, ReadsMillisecondsSinceTheEpoch) {
    const auto now = speech::now_ms();
    // This bound lies in September 2020. A count in seconds, or one taken since boot, would fall
    // far below it.
    EXPECT_GT(now, 1'600'000'000'000u);
}
