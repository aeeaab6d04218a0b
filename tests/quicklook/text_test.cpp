/*
 * Runs tables of inputs through the text helpers and compares whole results: repair of bad UTF-8,
 * trimming, decimal parsing and rounding to a pixel count. Non-ASCII text is spelled as byte
 * escapes, so the outcome does not depend on the source file's encoding. A refused number is an
 * empty optional, not a zero.
 */
#include "quicklook/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quicklook;

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSequenceWithOneReplacementCharacter) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // E2 82 is a proper beginning of a three-byte character, so the pair becomes one mark. ED
    // cannot be followed by A0, so decoding restarts at the next byte and ED A0 80 gives three.
    const Case cases[] = {
        {"valid text is unchanged", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"stray continuation byte", "a\x80z", "a" + fffd + "z"},
        {"truncated three-byte sequence is one replacement", "a\xE2\x82z", "a" + fffd + "z"},
        {"overlong form", "\xC0\xAF", fffd + fffd},
        {"encoded surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"invalid byte at the end", "ok\xFF", "ok" + fffd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8_lossy(c.input), c.expected);
        EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.input)));
    }
}

TEST(Trim, RemovesUnicodeWhiteSpaceFromBothEnds) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // C2 A9 and E2 82 AC begin like the spaces C2 A0 and E2 80 A8, so trimming has to compare
    // whole characters.
    const Case cases[] = {
        {"ascii blanks and vertical tab", " \t\v\r\nx y\f ", "x y"},
        {"no-break and ideographic spaces", "\xC2\xA0\xE3\x80\x80x\xE2\x80\xA8", "x"},
        {"next line and thin spaces", "\xC2\x85\xE2\x80\x89x\xE2\x80\xAF", "x"},
        {"non-space characters that share lead bytes stay", "\xC2\xA9x\xE2\x82\xAC", "\xC2\xA9x\xE2\x82\xAC"},
        {"only white space", " \xC2\xA0 ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trim(c.input), c.expected);
    }
}

TEST(ParseDecimal, ReadsWholeDecimalNumbersOnly) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"integer", "1024", 1024.0},           {"fraction", "1024.5", 1024.5},
        {"leading plus", "+5", 5.0},           {"leading point", ".5", 0.5},
        {"trailing point", "5.", 5.0},         {"exponent", "1e3", 1000.0},
        {"two points", "1.2.3", std::nullopt}, {"two signs", "+-1", std::nullopt},
        {"trailing sign", "1-", std::nullopt}, {"unit", "10px", std::nullopt},
        {"empty", "", std::nullopt},           {"incomplete exponent", "1e", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_decimal(c.input), c.expected);
    }
    // A one with 400 zeros is past the largest double, near 1.8e308, yet must still count as a
    // number; its value is left open.
    EXPECT_TRUE(parse_decimal("1" + std::string(400, '0')).has_value());
}

TEST(PixelSize, RoundsHalvesAwayFromZeroInsideTheRange) {
    EXPECT_EQ(pixel_size(1024.5), 1025u);
    EXPECT_EQ(pixel_size(1024.4), 1024u);
    EXPECT_EQ(pixel_size(0.5), 1u);
    // The range is judged before rounding: 19999.9 passes and becomes 20000, while 20000 itself is
    // refused below.
    EXPECT_EQ(pixel_size(19999.9), 20000u);
    EXPECT_EQ(pixel_size(0), std::nullopt);
    EXPECT_EQ(pixel_size(20000), std::nullopt);
    EXPECT_EQ(pixel_size(-3), std::nullopt);
}
