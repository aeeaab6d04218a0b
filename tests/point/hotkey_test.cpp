/*
 * Feeds hand-timed keyboard samples to the hold-key engine and checks which events come out, with
 * no real keyboard or clock. Most cases are lists of steps that run() plays in order through one
 * engine, comparing the events of each step as text. The engine remembers earlier samples, so a
 * step only has meaning after the ones before it, and times normally rise within a case. The later
 * tests look at chord matching, at what a change of bindings keeps, and at the holding and latched
 * queries.
 */
#include "point/hotkey.h"

#include "point/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using point::Binding;
using point::hotkey::Engine;
using point::hotkey::State;
using point_test::chord;
using point_test::fired_text;

namespace {

// What a step does to the engine: feed it a sample, set the case's bindings again, or reset it.
enum class Act { Sample, Rebind, Reset };

// One step of a scenario: a sample at a time (or a rebind or reset) and the events it must fire.
struct Step {
    // Milliseconds on the scenario's own clock; rebind and reset steps do not use it.
    std::uint64_t at = 0;
    std::string keys;
    // Events as "action:Event", separated by spaces in firing order. Empty means that the step
    // must fire nothing, which is checked too.
    std::string expect;
    // How long before this sample an ordinary key was last typed; no value means no such key is
    // reported.
    std::optional<std::uint64_t> ago;
    bool escape = false;
    Act act = Act::Sample;
};

// A plain sample: these keys are down, nothing was typed and escape is up.
Step s(std::uint64_t at, std::string keys, std::string expect = "") {
    return Step{at, std::move(keys), std::move(expect), std::nullopt, false, Act::Sample};
}
// An ordinary key typed `ago` milliseconds before the sample.
Step typed(std::uint64_t at, std::string keys, std::uint64_t ago, std::string expect = "") {
    return Step{at, std::move(keys), std::move(expect), ago, false, Act::Sample};
}
// A sample with escape down. Two in a row stand for one long press, so only the first can act as a
// new escape.
Step esc(std::uint64_t at, std::string keys, std::string expect = "") {
    return Step{at, std::move(keys), std::move(expect), std::nullopt, true, Act::Sample};
}
// Sets the same bindings again in mid-scenario. set_bindings hands no events to run(), so the
// expected text stays empty.
Step rebind(std::string expect = "") {
    return Step{0, "", std::move(expect), std::nullopt, false, Act::Rebind};
}
// The expected text is required here, because a reset may end a hold and a latch in one step.
Step reset(std::string expect) {
    return Step{0, "", std::move(expect), std::nullopt, false, Act::Reset};
}

// The two chords share option, so a sample with only that key down matches neither.
const std::vector<Binding> standard = {{"ask", chord("opt+cmd")}, {"explain", chord("ctrl+opt")}};

const std::string held = "opt+cmd";

// The shortest way to a latched "ask": a tap from 0 to 100, then a second press 200 ms after the
// release, itself let go after 100 ms. The last sample is at 400, so steps added after it must be
// later, or the engine sees its clock run backwards.
std::vector<Step> latch_on() {
    return {s(0, held), s(100, ""), s(300, held), s(400, "", "ask:LatchOn")};
}

// Joins two scenarios into one. Times are not shifted, so the second part has to carry on from the
// clock of the first.
std::vector<Step> then(std::vector<Step> first, std::vector<Step> more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

struct Case {
    std::string name;
    std::vector<Binding> bindings;
    std::vector<Step> steps;
};

// Plays one case on a fresh engine, so nothing leaks between cases. The bindings are kept for
// rebind steps, and the trace names the step, its time and its keys when a check fails.
void run(const Case& c) {
    SCOPED_TRACE(c.name);
    Engine engine;
    engine.set_bindings(c.bindings);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(step.at) + " [" + step.keys + "]");
        std::vector<point::hotkey::Fired> fired;
        switch (step.act) {
        case Act::Sample: {
            point::Input in = point_test::input(step.at, step.keys);
            // Typing age and escape are set separately, as the key text only describes the chord's
            // keys and buttons.
            in.last_key_ago = step.ago;
            in.escape = step.escape;
            fired = engine.tick(in);
            break;
        }
        case Act::Rebind:
            engine.set_bindings(c.bindings);
            break;
        case Act::Reset:
            fired = engine.reset();
            break;
        }
        // Checked after every step, so an event that comes early, late or twice fails at the step
        // where it happens.
        EXPECT_EQ(fired_text(fired), step.expect);
    }
}

} // namespace

// The limits are tested from both sides. A press becomes a hold at 260 ms: pressed at 16, it is
// still silent at 275 and starts at 276. A release at 219 ms is a tap and one at 220 is not, so a
// release from 220 up to the start of a hold counts as neither. The second press of a double press
// may begin 380 ms after the release, but not 381. More than 5000 ms between samples, or a clock
// that goes back, breaks off a hold.
TEST(HoldKeyEngine, HoldsTapsAndLatches) {
    // With a button in the chord, the button has to complete it. Option and then middle starts a
    // press; middle and then option does not.
    const std::vector<Binding> look = {{"look", chord("opt+middle")}};
    // Two actions on one chord reach 260 ms in the same tick. Only the first in the list may fire,
    // and the other must stay silent on release as well.
    const std::vector<Binding> twins = {{"ask", chord(held)}, {"twin", chord(held)}};
    // Spoiled presses are the least obvious cases: once an extra key, button or typed key has
    // spoiled one, the chord does nothing until all keys and buttons are up. Typing is judged
    // against the previous sample. With samples at 100 and 116, an age of 16 puts the key at 100,
    // already covered by the earlier sample, while an age of 15 puts it at 101, after that sample,
    // and spoils the press. An age of 50 at time 26 would lie before zero and is ignored.
    const Case cases[] = {
        {"option then command held 260 ms starts; releasing command ends",
         standard,
         {s(0, "opt"), s(16, held), s(275, held), s(276, held, "ask:Start"), s(500, held),
          s(516, "opt", "ask:End")}},
        {"releasing option ends the hold",
         standard,
         {s(0, held), s(260, held, "ask:Start"), s(280, "cmd", "ask:End")}},
        {"the first sample with the chord held counts as a press",
         standard,
         {s(1000, held), s(1260, held, "ask:Start")}},
        {"reaching the chord by releasing shift spoils it until everything is up",
         standard,
         {s(0, "opt+cmd+shift"), s(16, held), s(400, held), s(416, ""), s(432, held),
          s(692, held, "ask:Start")}},
        {"a spoiled binding waits for buttons too",
         standard,
         {s(0, "opt+cmd+shift"), s(16, held), s(32, "middle"), s(300, held), s(316, ""), s(332, held),
          s(592, held, "ask:Start")}},
        {"typing during a hold cancels it and the chord is ignored until all keys are up",
         standard,
         {s(0, held), s(260, held, "ask:Start"), typed(300, held, 0, "ask:Cancel"), s(700, held),
          s(716, "opt"), s(732, held), s(1000, held), s(1016, ""), s(1032, held),
          s(1292, held, "ask:Start")}},
        {"an extra key during a press spoils it without an event",
         standard,
         {s(0, held), s(100, "opt+cmd+shift"), s(400, held), s(600, held)}},
        {"an extra button during a hold cancels it",
         standard,
         {s(0, held), s(260, held, "ask:Start"), s(300, "opt+cmd+middle", "ask:Cancel"), s(400, held)}},
        {"released after 240 ms is neither a tap nor a hold",
         standard,
         {s(0, held), s(240, ""), s(300, held), s(350, ""), s(400, held), s(450, "", "ask:LatchOn")}},
        {"a release at 219 ms is a tap",
         standard,
         {s(0, held), s(219, ""), s(300, held), s(400, "", "ask:LatchOn")}},
        {"a release at 220 ms is not a tap", standard, {s(0, held), s(220, ""), s(300, held), s(400, "")}},
        {"double press latches and a second double press unlatches", standard,
         then(latch_on(), {s(500, held), s(600, ""), s(700, held), s(800, "", "ask:LatchOff")})},
        {"escape while latched unlatches once", standard,
         then(latch_on(), {esc(900, "", "ask:LatchOff"), esc(950, ""), s(1000, ""), esc(1100, "")})},
        {"escape during a press while latched unlatches and spoils the press", standard,
         then(latch_on(), {s(1000, held), esc(1050, held, "ask:LatchOff"), s(1400, held), s(1500, "")})},
        {"a hold while latched keeps the latch", standard,
         then(latch_on(), {s(1000, held), s(1260, held, "ask:Start"), s(1300, "", "ask:End"),
                           esc(1400, "", "ask:LatchOff")})},
        {"the second press may begin 380 ms after the tap's release",
         standard,
         {s(0, held), s(100, ""), s(480, held), s(500, "", "ask:LatchOn")}},
        {"a second press 381 ms after the release is a fresh press",
         standard,
         {s(0, held), s(100, ""), s(481, held), s(500, "")}},
        {"a long second press is an ordinary hold and toggles nothing",
         standard,
         {s(0, held), s(100, ""), s(200, held), s(459, held), s(460, held, "ask:Start"),
          s(500, "", "ask:End"), esc(600, "")}},
        {"a second press released between 220 and 260 ms toggles nothing",
         standard,
         {s(0, held), s(100, ""), s(200, held), s(420, ""), esc(500, "")}},
        {"an extra key during the second press spoils it",
         standard,
         {s(0, held), s(100, ""), s(200, held), s(250, "opt+cmd+ctrl"), s(300, ""), esc(400, "")}},
        {"typing after a tap forgets the tap",
         standard,
         {s(0, held), s(100, ""), typed(150, "", 0), s(200, held), s(250, "")}},
        {"the same double press on another action does nothing",
         standard,
         {s(0, "ctrl+opt"), s(100, ""), s(300, "ctrl+opt"), s(400, ""), s(600, "ctrl+opt"),
          s(860, "ctrl+opt", "explain:Start"), s(900, "", "explain:End")}},
        {"a key typed at the previous tick does not spoil the press",
         standard,
         {s(100, ""), typed(116, held, 16), s(376, held, "ask:Start")}},
        {"a key typed after the previous tick spoils the press",
         standard,
         {s(100, ""), typed(116, held, 15), s(376, held), s(400, held)}},
        {"a key age beyond the clock is ignored",
         standard,
         {s(10, ""), typed(26, held, 50), s(286, held, "ask:Start")}},
        {"escape held from before the press is not a new escape",
         standard,
         {esc(0, ""), esc(16, held), esc(276, held, "ask:Start")}},
        {"a middle-button chord starts on the button's press",
         look,
         {s(0, "opt"), s(16, "opt+middle"), s(275, "opt+middle"), s(276, "opt+middle", "look:Start"),
          s(300, "opt", "look:End")}},
        {"holding the button first and then the key starts nothing",
         look,
         {s(0, "middle"), s(16, "opt+middle"), s(400, "opt+middle"), s(416, "opt"), s(432, "opt+middle"),
          s(692, "opt+middle", "look:Start")}},
        {"another button beside the chord's button is extra",
         look,
         {s(0, "opt"), s(16, "opt+middle+back"), s(300, "opt+middle+back"), s(316, "opt"),
          s(332, "opt+middle"), s(592, "opt+middle", "look:Start")}},
        {"two chords starting in one tick: the earlier binding wins, the later is spoiled",
         twins,
         {s(0, held), s(260, held, "ask:Start"), s(300, "", "ask:End"), s(400, held),
          s(660, held, "ask:Start")}},
        {"a gap above 5 s while holding cancels and counts the held chord as a new press",
         standard,
         {s(0, held), s(260, held, "ask:Start"), s(6260, held, "ask:Cancel"), s(6519, held),
          s(6520, held, "ask:Start")}},
        {"a gap of exactly 5 s is no gap",
         standard,
         {s(0, held), s(260, held, "ask:Start"), s(5260, held), s(5300, "", "ask:End")}},
        {"a clock running backwards is a gap",
         standard,
         {s(1000, held), s(1260, held, "ask:Start"), s(900, held, "ask:Cancel"), s(1160, held, "ask:Start")}},
        {"rebinding during a press fires nothing and needs a new press",
         standard,
         {s(0, held), rebind(), s(300, held), s(316, ""), s(332, held), s(592, held, "ask:Start")}},
        {"rebinding during a hold drops it without an event",
         standard,
         {s(0, held), s(260, held, "ask:Start"), rebind(), s(300, held), s(316, ""), s(332, held)}},
        {"reset cancels a hold, then unlatches, and a held chord does not look new", standard,
         then(latch_on(), {s(500, held), s(760, held, "ask:Start"), reset("ask:Cancel ask:LatchOff"),
                           s(800, held), s(820, ""), s(840, held), s(1100, held, "ask:Start")})},
        {"reset with nothing active fires nothing", standard, {s(0, held), reset(""), s(300, held)}},
    };
    for (const Case& c : cases)
        run(c);
}

// A chord matches only when the held keys and buttons are exactly its own, no more and no fewer.
// The empty chord is the exception: it does not match even an empty keyboard, or an action without
// keys would fire with nothing held.
TEST(HoldKeyEngine, ChordMatchesOnlyItsExactKeys) {
    // Hides the scenario type of the same name inside this test.
    struct Case {
        std::string name;
        std::string chord;
        std::string keys;
        bool expected;
    };
    const Case cases[] = {
        {"same keys", "opt+cmd", "opt+cmd", true},
        {"a key missing", "opt+cmd", "cmd", false},
        {"a key more", "opt+cmd", "opt+cmd+shift", false},
        {"a button more", "opt+cmd", "opt+cmd+back", false},
        {"fn alone", "fn", "fn", true},
        {"keys with their button", "ctrl+back", "ctrl+back", true},
        {"keys without their button", "ctrl+back", "ctrl", false},
        {"a second button", "ctrl+back", "ctrl+back+forward", false},
        {"a button alone", "forward", "forward", true},
        {"an empty chord never matches", "", "", false},
        {"an empty chord does not match keys", "", "cmd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chord(c.chord).matches(point_test::key_set(c.keys)), c.expected);
    }
}

// An unknown button number must act as if no button were set, both in the key set and in the test
// for emptiness.
TEST(HoldKeyEngine, ChordButtonValuesOutsideTheThreeCountAsNoButton) {
    point::Chord c = chord("opt");
    c.button = 7;
    EXPECT_EQ(c.keys(), point_test::key_set("opt"));
    // With option off, only button 7 is left, and that does not keep the chord from being empty.
    c.opt = false;
    EXPECT_TRUE(c.empty());
}

// Five bindings go in and three slots come out. "none" has no keys, and the second "explain"
// repeats an id, so the first one's ctrl+opt stays. Ids are compared with case: "Ask" is a slot of
// its own and does not latch as "ask" does.
TEST(HoldKeyEngine, RebindingSkipsEmptyChordsAndRepeatedIdsAndOnlyAskLatches) {
    Engine engine;
    engine.set_bindings({{"explain", chord("ctrl+opt")},
                         {"none", chord("")},
                         {"ask", chord("opt+cmd")},
                         {"explain", chord("shift+cmd")},
                         {"Ask", chord("fn")}});
    struct Case {
        std::string action;
        std::string chord;
        bool latchable;
    };
    const Case expected[] = {{"explain", "ctrl+opt", false}, {"ask", "opt+cmd", true}, {"Ask", "fn", false}};
    // Has to stop the test on a mismatch, as the loop indexes the slots by the expected count.
    ASSERT_EQ(engine.slots().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].action);
        const auto& slot = engine.slots()[i];
        EXPECT_EQ(slot.action, expected[i].action);
        EXPECT_EQ(slot.hotkey.chord, chord(expected[i].chord));
        EXPECT_EQ(slot.hotkey.latchable, expected[i].latchable);
        EXPECT_EQ(slot.hotkey.state, State::Idle);
    }
}

// A slot that survives a rebind must remember the last sample, or a chord still held down would
// look like a new press. The memory goes by id: "terms" takes the place and the chord of "quiz"
// and still starts blank.
TEST(HoldKeyEngine, RebindingKeepsSamplingMemoryOnlyForTheSameId) {
    Engine engine;
    engine.set_bindings({{"ask", chord("opt+cmd")}, {"quiz", chord("opt+cmd")}});
    point::Input in = point_test::input(500, "opt+cmd");
    // Escape is down in the one sample, so that its memory can be checked along with the keys.
    in.escape = true;
    (void)engine.tick(in);
    engine.set_bindings({{"ask", chord("opt+cmd")}, {"terms", chord("opt+cmd")}});
    const auto& ask = engine.slots()[0].hotkey;
    EXPECT_TRUE(ask.seen);
    EXPECT_EQ(ask.last_tick, 500u);
    EXPECT_EQ(ask.prev_keys, point_test::key_set("opt+cmd"));
    EXPECT_TRUE(ask.prev_escape);
    const auto& terms = engine.slots()[1].hotkey;
    // Unseen, this slot will treat its next sample as its first, and a chord held in a first
    // sample counts as a press.
    EXPECT_FALSE(terms.seen);
    EXPECT_TRUE(terms.prev_keys.empty());
}

// Goes through both states in turn. 300 ms on ctrl+opt makes "explain" a hold without a latch;
// after its release, a double press of opt+cmd latches "ask" without a hold.
TEST(HoldKeyEngine, QueriesReportHoldingAndLatchedSlots) {
    Engine engine;
    engine.set_bindings({{"ask", chord("opt+cmd")}, {"explain", chord("ctrl+opt")}});
    EXPECT_FALSE(engine.any_holding());
    EXPECT_FALSE(engine.any_latched());
    (void)engine.tick(point_test::input(0, "ctrl+opt"));
    (void)engine.tick(point_test::input(300, "ctrl+opt"));
    EXPECT_TRUE(engine.any_holding());
    EXPECT_FALSE(engine.any_latched());
    (void)engine.tick(point_test::input(320, ""));
    // Two presses of 50 ms, the second beginning 50 ms after the first ends, well inside the
    // limits for a double press.
    const std::pair<std::uint64_t, const char*> double_press[] = {
        {400, "opt+cmd"}, {450, ""}, {500, "opt+cmd"}, {550, ""}};
    for (auto [at, keys] : double_press)
        (void)engine.tick(point_test::input(at, keys));
    EXPECT_FALSE(engine.any_holding());
    EXPECT_TRUE(engine.any_latched());
}
