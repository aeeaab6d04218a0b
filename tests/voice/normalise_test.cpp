/*
 * Checks voice::text::normalise, which turns marked-up text into a single line of words to be
 * spoken. Two shared tables pair inputs with exact results; one test compares each table, and a
 * third runs both again to check that a second pass changes nothing. A row added to either table
 * must therefore give a result that normalises to itself. Further tests cover text that needs two
 * passes, Unicode characters, malformed UTF-8 and a long Markdown fixture.
 */
#include "voice/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vt = voice::text;

namespace {
struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

// Built on the first call and kept for the rest of the program, so both callers can use a
// reference to the same rows. Some rows mark where a rule stops: a dash is a list marker at the
// start of a line, so "- item" loses it while "a - b" keeps it.
const std::vector<Case>& markup_cases() {
    static const std::vector<Case> cases = {
        {"empty", "", ""},
        {"only white space", " \n\t  \r\n ", ""},
        {"only emoji", "🎉✅", ""},
        {"only fenced code", "```\nint x = 1;\n```", ""},
        {"each pair of fences takes its own block", "a ```x``` b ```y``` c", "a b c"},
        {"an unpaired fence loses its backquotes", "use ``` here", "use here"},
        {"markdown link keeps its text", "Read [the notes](https://example.com/n?a=1) first",
         "Read the notes first"},
        {"bare web address", "see https://example.com/a?b=c now", "see the link now"},
        {"single citation", "as shown [2] before", "as shown before"},
        {"citation list", "Results [1, 4] hold", "Results hold"},
        {"heading marker", "## Week plan", "Week plan"},
        {"heading marker on a later line", "Intro\n### Week plan", "Intro Week plan"},
        {"dash list marker", "- item", "item"},
        {"bullet list marker", "• item", "item"},
        {"numbered list marker", "3. item", "item"},
        {"parenthesis list marker", "2) item", "item"},
        {"list markers on every line", "Plan:\n- read\n* write\n+ rest", "Plan: read write rest"},
        {"dash inside a line stays", "a - b", "a - b"},
        {"two snake-case words", "file_name", "file name"},
        {"longer snake case loses its underscores", "a_b_c", "abc"},
        {"emphasis and code marks", "**Bold** and `code`", "Bold and code"},
        {"strike-through", "~~old~~ new", "old new"},
        {"to do in camel case", "ToDo", "to do"},
        {"to do with a hyphen", "To-Do", "to do"},
        {"to do in upper case", "TODO list", "to do list"},
    };
    return cases;
}

// Four-digit course codes are read in pairs: COMP2123 gives 21 and 23, and INFO1005 gives 10 and
// 05, the latter read with "oh". A round thousand such as ECON2000, and codes of three or five
// digits, are read as one number instead.
const std::vector<Case>& reading_cases() {
    static const std::vector<Case> cases = {
        {"course code in two pairs", "COMP2123", "COMP twenty-one twenty-three"},
        {"course code on a round hundred", "MATH1900", "MATH nineteen hundred"},
        {"course code on a round thousand", "ECON2000", "ECON two thousand"},
        {"course code with oh", "INFO1005", "INFO ten oh five"},
        {"three-digit course code", "CS101", "CS one hundred and one"},
        {"five-digit course code", "BIOL10001", "BIOL ten thousand and one"},
        {"lower-case letters are not a course code", "Comp2123", "Comp2123"},
        {"ordinals", "the 3rd and 22nd", "the third and twenty-second"},
        {"hundredth", "100th", "one hundredth"},
        {"suffix is not checked", "2th", "second"},
        {"week with a space", "Wk 5", "week 5"},
        {"week without a space", "wk5", "week 5"},
        {"shorthand in the middle of the chain", "Tut on Tue 3 Sep at 3pm-5pm costs $3.50",
         "Tutorial on Tuesday the third of September at three P M to five P M costs three dollars fifty"},
        {"for example, that is, et cetera", "e.g. this, i.e. that, etc.",
         "for example this, that is that, et cetera"},
        {"versus with a full stop", "cats vs. dogs", "cats versus dogs"},
        {"versus", "cats vs dogs", "cats versus dogs"},
        {"arrow and plus or minus", "x → y ± 2", "x to y plus or minus 2"},
        {"about", "≈ 5", "about 5"},
        {"spaced em dash", "A — B", "A, B"},
        {"bare em dash", "A—B", "A, B"},
        {"spaced en dash", "A – B", "A, B"},
        {"unspaced en dash stays", "pages 3–4", "pages 3–4"},
        {"emoji dropped", "Great work 🎉✅", "Great work"},
        {"heart with its variation selector", "I \u2764\ufe0f this", "I this"},
        {"joined emoji sequence", "team 👩\u200d💻 done", "team done"},
        {"white space collapsed", "  a\n\tb   c\u00a0\u3000d  ", "a b c d"},
    };
    return cases;
}

// Tags each row with its name and uses a non-fatal check, so one wrong row doesn't hide the ones
// after it.
void expect_normalised(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::normalise(c.input), c.expected);
    }
}

// Reads the bytes unchanged through binary mode. A file that can't be opened gives an empty string
// rather than an error, so the caller has to check the size.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(Normalise, MarkupIsStrippedToWhatShouldBeSaid) {
    expect_normalised(markup_cases());
}

TEST(Normalise, CodesNumbersAndSymbolsAreReadAsWords) {
    expect_normalised(reading_cases());
}

TEST(Normalise, NormalisedTextIsAFixedPoint) {
    std::vector<Case> all = markup_cases();
    all.insert(all.end(), reading_cases().begin(), reading_cases().end());
    for (const auto& c : all) {
        SCOPED_TRACE(c.name);
        const std::string once = vt::normalise(c.input);
        EXPECT_EQ(vt::normalise(once), once);
    }
}

// Some rewrites make room for an earlier rule: emphasis marks removed after the list rule, emoji dropped
// after the time rule, line breaks collapsed after the literal substitutions. Such text settles after
// one more pass.
TEST(Normalise, TextThatLaterStepsJoinUpSettlesOnTheSecondPass) {
    // In "**-** item" the list rule finds asterisks at the start of the line and leaves them.
    // Removing the emphasis then exposes "- item", which the next pass takes for a list marker and
    // drops, so first is "- item" and second is "item".
    struct TwoPass {
        const char* name;
        std::string input;
        std::string first;
        std::string second;
    };
    const TwoPass cases[] = {
        {"emphasised list marker", "**-** item", "- item", "item"},
        {"emphasised number marker", "**1.** Intro", "1. Intro", "Intro"},
        {"emoji between a time and its mark", "at 3🎉pm", "at 3pm", "at three P M"},
        {"line breaks around versus", "cats\nvs\ndogs", "cats vs dogs", "cats versus dogs"},
        {"blank line between a time and its mark", "at 3\n\npm", "at 3 pm", "at three P M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first = vt::normalise(c.input);
        EXPECT_EQ(first, c.first);
        const std::string second = vt::normalise(first);
        EXPECT_EQ(second, c.second);
        // A third pass must change nothing, which limits the settling to two passes.
        EXPECT_EQ(vt::normalise(second), second);
    }
}

TEST(Normalise, PatternsKnowUnicodeSpacesDigitsAndLetters) {
    // COMP followed by the Arabic-Indic digits for 123 is taken as a course code yet reads as
    // zero, whereas the time rule leaves such digits alone. The ï counts as a letter, which keeps
    // the slash in "naïve/simple" from being read as "or".
    const Case cases[] = {
        {"no-break spaces inside a date", "Tue\u00a03\u00a0Sep", "Tuesday the third of September"},
        {"a non-ASCII letter is part of the word", "naïve/simple", "naïve/simple"},
        {"an ASCII pair beside it is still read", "naive/simple", "naive or simple"},
        {"a course number in other digits reads as zero", "COMP\u0661\u0662\u0663", "COMP zero"},
        {"an ordinal in other digits reads as zeroth", "the \u0663rd", "the zeroth"},
        {"a time in other digits stays", "\u0663pm", "\u0663pm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::normalise(c.input), c.expected);
    }
}

TEST(Normalise, BrokenUtf8IsReplacedNotRejected) {
    // The number of replacements depends on where a sequence breaks: the truncated E2 82 is a
    // valid beginning and becomes one U+FFFD, while C0 AF and ED A0 80 already fail after their
    // first byte, so each byte gets its own.
    const Case cases[] = {
        {"stray continuation byte", "caf\x80 ok", "caf\uFFFD ok"},
        {"truncated three-byte character is one replacement", "a \xE2\x82 b", "a \uFFFD b"},
        {"overlong encoding", "x\xC0\xAFy", "x\uFFFD\uFFFDy"},
        {"encoded surrogate", "x\xED\xA0\x80y", "x\uFFFD\uFFFD\uFFFDy"},
        {"broken byte next to a time", "\xFF 3pm", "\uFFFD three P M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::normalise(c.input), c.expected);
        // The byte FF can't occur in well-formed UTF-8, so finding it here would mean that
        // spoken_shorthand, called on its own, had passed a broken byte through.
        EXPECT_EQ(vt::spoken_shorthand(c.input).find("\xFF"), std::string::npos);
    }
}

TEST(Normalise, LectureRecapBecomesOneLineOfPlainWordsThatNormalisesToItself) {
    const std::string recap = read_file(std::string(TUVORA_FIXTURES) + "/voice/lecture_recap.md");
    // Stops here if the fixture is missing or cut short; on an empty string the checks below for
    // absent text would pass without testing anything.
    ASSERT_GT(recap.size(), 10000u);
    const std::string spoken = vt::normalise(recap);

    EXPECT_EQ(spoken.find('\n'), std::string::npos);
    EXPECT_EQ(spoken.find("  "), std::string::npos);
    for (const char* gone : {"#", "**", "`", "https://", "[3]", "COMP2123", "$89.95", "🎉", "int hash(String"})
        EXPECT_EQ(spoken.find(gone), std::string::npos) << gone;
    // Absence of the raw notation isn't enough, since dropped text would pass too; these phrases
    // show that it was read out.
    for (const char* said :
         {"COMP twenty-one twenty-three week 5 recap", "Tuesday the third of September at nine oh five A M",
          "two P M to four P M", "eighty-nine dollars ninety-five", "sixty-five Australian dollars",
          "by October the eleventh", "the fourteenth of October twenty twenty-four at nine thirty A M",
          "the link", "that is about 70 percent full"})
        EXPECT_NE(spoken.find(said), std::string::npos) << said;
    EXPECT_EQ(vt::normalise(spoken), spoken);
}
