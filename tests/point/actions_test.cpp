// The chord grammar, the problem rules and the action list reader, from the table the interface's twin
// reads too; then the chord recorder.
#include "point/actions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

namespace {

using namespace point::actions;

// Reads the table anew for each test. A missing or broken file makes parse throw, which GoogleTest
// reports as a failure, so an absent table can't pass as an empty one.
nlohmann::json fixture() {
    std::ifstream in(std::string(TUVORA_FIXTURES) + "/point/actions.json");
    return nlohmann::json::parse(in);
}

TEST(PointActions, ChordTextsReadAsTheSharedTableSays) {
    const auto table = fixture();
    for (const auto& c : table.at("keys")) {
        std::string text = c.at("text");
        SCOPED_TRACE(text);
        auto keys = parse_keys(text);
        // A null means the text must not parse. Otherwise it is parsed and written back, which
        // checks the reader and the canonical spelling together.
        if (c.at("canonical").is_null())
            EXPECT_FALSE(keys);
        else {
            ASSERT_TRUE(keys);
            EXPECT_EQ(keys_spec(*keys), c.at("canonical").get<std::string>());
        }
        // Checked apart from parsing, since a chord that reads well can still have a problem with
        // the other chords in use.
        auto problem = keys_problem(text, c.at("others").get<std::vector<std::string>>());
        if (c.at("problem").is_null())
            EXPECT_FALSE(problem) << *problem;
        else
            EXPECT_EQ(problem.value_or("<none>"), c.at("problem").get<std::string>());
    }
}

TEST(PointActions, StoredListsReadAsTheSharedTableSays) {
    const auto table = fixture();
    for (const auto& c : table.at("lists")) {
        std::string actions = c.at("actions");
        SCOPED_TRACE(actions + " / " + c.at("chord").get<std::string>());
        // Each expected entry is an array of two values. Comparing whole vectors also fixes the
        // order and the number of actions.
        std::vector<ActionKeys> expect;
        for (const auto& e : c.at("expect"))
            expect.push_back({e.at(0), e.at(1)});
        EXPECT_EQ(parse_actions(actions, c.at("chord").get<std::string>()), expect);
    }
}

TEST(PointActions, BindingsSkipActionsWithoutUsableKeys) {
    // The action "x" has empty keys and is dropped, leaving one binding. In "fn+forward" the first
    // part becomes a flag and the second a mouse button.
    auto b = bindings_of(R"([{"id":"ask","name":"Ask","keys":"fn+forward"},{"id":"x","name":"X","keys":"","prompt":"p"}])", "");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].action, "ask");
    EXPECT_TRUE(b[0].chord.fn);
    EXPECT_EQ(b[0].chord.button, point::Chord::Forward);
    // With no stored list the older single chord is used, rewritten from "ctrl-opt" to "ctrl+opt".
    EXPECT_EQ(ask_keys_of("", "ctrl-opt"), "ctrl+opt");
    EXPECT_EQ(ask_keys_of(R"([{"id":"ask","name":"Ask","keys":"cmd"}])", ""), "");
    // Blanks are collapsed before the cut: the text becomes "a b c", and its first three
    // characters are "a b". A value that isn't a string gives an empty text.
    EXPECT_EQ(clip(nlohmann::json(" a \t b\n c "), 3), "a b");
    EXPECT_EQ(clip(nlohmann::json(5), 3), "");
}

// Keys are found by searching for their names, so "ctrl+opt" sets both flags and an empty string
// means that all are released.
point::Input sample(std::uint64_t now, std::string keys = {}, bool escape = false) {
    point::Input in;
    in.now = now;
    in.ctrl = keys.find("ctrl") != std::string::npos;
    in.opt = keys.find("opt") != std::string::npos;
    in.shift = keys.find("shift") != std::string::npos;
    in.escape = escape;
    return in;
}

TEST(PointActions, RecorderFinishesOnReleaseAndWordsEachError) {
    struct Step {
        std::uint64_t now;
        std::string keys;
        bool escape = false;
        bool typed = false;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool error;
        std::string text;
    };
    // The first case keeps each key seen until all are up: at 32 only opt is held, yet the result
    // at 48 is "ctrl+opt". The last one shows that the limit counts from 0 and not from the first
    // sample, as 9,999 passes and 10,000 ends it.
    std::vector<Case> cases = {
        {"ctrl then opt", {{0, "ctrl"}, {16, "ctrl+opt"}, {32, "opt"}, {48, ""}}, false, "ctrl+opt"},
        {"shift alone is not judged here", {{0, "shift"}, {16, ""}}, false, "shift"},
        {"typing", {{0, "ctrl"}, {16, "ctrl", false, true}}, true, k_use_only},
        {"escape", {{0, "ctrl"}, {16, "", true}}, true, "cancelled"},
        {"held too long", {{0, "ctrl"}, {10'000, "ctrl"}}, true, "timed out"},
        {"nothing pressed", {{9'999, ""}, {10'000, ""}}, true, "timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        std::optional<Recorder::Result> done;
        for (const auto& s : c.steps) {
            // The result must come on the last step exactly; one that comes earlier fails here,
            // and one that doesn't come fails after the loop.
            ASSERT_FALSE(done);
            done = r.feed(sample(s.now, s.keys, s.escape), s.typed);
        }
        ASSERT_TRUE(done);
        EXPECT_EQ(done->error, c.error);
        EXPECT_EQ(done->text, c.text);
    }
}

} // namespace
