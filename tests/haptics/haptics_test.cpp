/*
 * Checks how haptic pattern names are parsed and how the haptic command reports the outcome.
 * Pattern::parse takes three exact spellings; other text gives an error that quotes the input in
 * escaped form. The command is reached through a table filled by register_commands and answers
 * null for a known pattern, while an unknown name, a missing key or a value of the wrong type
 * gives an error text.
 */
#include "haptics.h"

#include "support/test_app.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

// shown must already carry its quotes and escapes, because nothing is escaped here. The cases
// write the expected form by hand.
std::string refusal(const std::string& shown) {
    return "Unknown haptic pattern " + shown + ". Use alignment, level or generic.";
}

} // namespace

TEST(Haptics, PatternsParseExactlyAndEverythingElseIsRefusedWithTheTextEscaped) {
    using Kind = haptics::Pattern::Kind;
    struct Case {
        const char* name;
        std::string input;
        std::optional<Kind> kind;
        std::string error;
    };
    const Case cases[] = {
        {"alignment", "alignment", Kind::Alignment, ""},
        {"level", "level", Kind::Level, ""},
        {"generic", "generic", Kind::Generic, ""},
        {"capital letter", "Alignment", {}, refusal(R"("Alignment")")},
        {"space before", " level", {}, refusal(R"(" level")")},
        {"space after", "generic ", {}, refusal(R"("generic ")")},
        {"empty", "", {}, refusal(R"("")")},
        {"double quote", R"(gen"eric)", {}, refusal(R"("gen\"eric")")},
        {"backslash", R"(a\b)", {}, refusal(R"("a\\b")")},
        {"line feed", "level\n", {}, refusal(R"("level\n")")},
        {"carriage return and tab", "\r\tlevel", {}, refusal(R"("\r\tlevel")")},
        {"zero character", "lev\0el"s, {}, refusal(R"("lev\0el")")},
        {"single quote stays", "'level'", {}, refusal(R"("'level'")")},
        {"other control character", "a\x7f\x1b", {}, refusal(R"("a\u{7f}\u{1b}")")},
        {"no-break space", "level\u00a0", {}, refusal(R"("level\u{a0}")")},
        {"zero-width space", "\u200blevel", {}, refusal(R"("\u{200b}level")")},
        {"line separator", "a\u2028b", {}, refusal(R"("a\u{2028}b")")},
        {"printable letters beyond ASCII stay", "névé 触觉 🎉", {}, refusal("\"névé 触觉 🎉\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = haptics::Pattern::parse(c.input);
        if (c.kind) {
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(got->kind(), *c.kind);
            // The name of a parsed pattern gives back the input text.
            EXPECT_EQ(got->name(), c.input);
        } else {
            ASSERT_FALSE(got.ok());
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

TEST(Haptics, CommandAnswersNullForAPatternAndRejectsEverythingElse) {
    struct Case {
        const char* name;
        cmd::Json args;
        std::string error; // empty: answered null
    };
    const Case cases[] = {
        {"a known pattern", {{"pattern", "level"}}, ""},
        {"an unknown pattern", {{"pattern", "Level"}}, refusal(R"("Level")")},
        {"no pattern", cmd::Json::object(),
         "invalid args `pattern` for command `haptic`: command haptic missing required key pattern"},
        {"a pattern that is not text", {{"pattern", 1}},
         "invalid args `pattern` for command `haptic`: invalid type: integer `1`, expected a string"},
    };
    TestApp app;
    cmd::Table table;
    haptics::register_commands(table);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = call(table, app, "haptic", c.args);
        ASSERT_TRUE(r.handled);
        if (c.error.empty()) {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_TRUE(r.json().is_null());
        } else {
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // Command names are matched exactly too. A capital or a trailing space leaves the call
    // unhandled, which differs from a handled call that answers with an error.
    EXPECT_FALSE(call(table, app, "Haptic", {{"pattern", "level"}}).handled);
    EXPECT_FALSE(call(table, app, "haptic ", {{"pattern", "level"}}).handled);
}
