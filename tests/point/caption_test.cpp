/*
 * Checks how caption text is wrapped, cut, measured and faded, using a fake measuring function in
 * place of real fonts. make_caption gets that function as an argument and returns a finished
 * Caption, so line breaks and bubble sizes can be worked out by hand. The tone decides how many
 * lines stay and which end of the text is dropped. The opacity is computed from the time passed
 * in, so no test has to wait.
 */
#include "point/caption.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace point::caption;

namespace {

// Every character 10 points wide (the ellipsis too) and 16 high: 27 characters fit a line.
Extent fixed(std::string_view s, Tone) {
    double n = 0;
    // Skips UTF-8 continuation bytes, so the ellipsis, three bytes long, counts as one character.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            n += 1;
    return {n * 10, 16};
}

TEST(Caption, WrapsAndLimits) {
    struct Case {
        std::string name;
        std::string text;
        Tone tone;
        std::vector<std::string> lines;
    };
    const std::string six = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa, "
                            "quebec romeo sierra tango uniform victor whiskey xray yankee zulu";
    // The ellipsis needs room too. "Listening for your question" fills all 27 characters, so
    // "question" gives way to it; in the long plain text "quebec" goes for the same reason, and
    // then the comma after "papa" is trimmed.
    const Case cases[] = {
        {"short plain", "Cells divide.", Plain, {"Cells divide."}},
        {"long word cut at the last fitting character", std::string(40, 'x'), Plain, {std::string(27, 'x'), std::string(13, 'x')}},
        {"plain keeps four, ellipsis after the last word that fits, comma trimmed",
         six,
         Plain,
         {"alpha bravo charlie delta", "echo foxtrot golf hotel", "india juliet kilo lima mike", "november oscar papa\u2026"}},
        {"heard keeps the last four, the first led by an ellipsis",
         six,
         Heard,
         {"\u2026oscar papa, quebec", "romeo sierra tango uniform", "victor whiskey xray yankee", "zulu"}},
        {"status keeps one line", "Listening for your question now please", Status, {"Listening for your\u2026"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Caption cap = make_caption(c.text, c.tone, 0.25, 100, fixed);
        EXPECT_EQ(cap.lines, c.lines);
        EXPECT_EQ(cap.alpha_from, 0.25);
        EXPECT_EQ(cap.alpha_to, 1);
        EXPECT_EQ(cap.started, 100);
    }
}

TEST(Caption, Measures) {
    Caption three = make_caption("one two three four five six seven eight nine ten eleven twelve thirteen fourteen", Plain, 0, 0, fixed);
    ASSERT_EQ(three.lines.size(), 3u);
    // Three lines of 20 plus 18 make 78, and the status bubble below is 18 plus 18. The widest
    // line has 27 characters, so the width is 270 plus 24; empty text leaves just the 24.
    EXPECT_EQ(three.bubble_height, 78);
    EXPECT_EQ(three.line_height, 20);
    EXPECT_EQ(three.baseline_offset, 2);
    EXPECT_EQ(three.bubble_width, 294);
    Caption status = make_caption("Thinking", Status, 0, 0, fixed);
    EXPECT_EQ(status.line_height, 18);
    EXPECT_EQ(status.bubble_width, 104);
    EXPECT_EQ(status.bubble_height, 36);
    EXPECT_EQ(make_caption("", Plain, 0, 0, fixed).bubble_width, 24);
}

TEST(Caption, FadesOver140Ms) {
    Caption c = make_caption("Hi", Plain, 0.5, 1000, fixed);
    EXPECT_DOUBLE_EQ(c.alpha(1000), 0.5);
    // Halfway through the 140 ms the opacity is halfway from 0.5 to 1. Long after the end it stays
    // at 1.
    EXPECT_DOUBLE_EQ(c.alpha(1070), 0.75);
    EXPECT_DOUBLE_EQ(c.alpha(5000), 1);
}

TEST(Caption, Tones) {
    EXPECT_EQ(tone_of("heard"), Heard);
    EXPECT_EQ(tone_of("status"), Status);
    // Names match exactly, and any other name tested, "Heard" included, falls back to Plain.
    EXPECT_EQ(tone_of("said"), Plain);
    EXPECT_EQ(tone_of("Heard"), Plain);
    EXPECT_EQ(collapse("  a \n b\t"), "a b");
}

} // namespace
