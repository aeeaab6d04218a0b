/*
 * Checks the functions that turn numbers, clock times and month abbreviations into spoken words.
 * Each test runs a table of named inputs through one function and compares the exact result.
 * Cardinals, ordinals and years share a row type with plain text as the result, while the clock
 * and month rows hold an optional, where an empty one means that the input is refused. Many rows
 * sit on the edge of a rule, such as 999999 against 1000000.
 */
#include "voice/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vt = voice::text;

namespace {
struct NumberCase {
    const char* name;
    // 64 bits wide so that the table can hold UINT64_MAX, which must come back as its digits.
    std::uint64_t input;
    std::string expected;
};
} // namespace

TEST(NumberWords, CardinalsSayAndAfterHundredsAndKeepMillionsInDigits) {
    // Thousands are read first, then the remainder, with "and" after a hundred or before a
    // remainder below one hundred. 12345 gives twelve thousand, then 345 as three hundred and
    // forty-five; 1001 gives one thousand and one, but 1100 has no "and".
    const NumberCase cases[] = {
        {"zero", 0, "zero"},
        {"nineteen", 19, "nineteen"},
        {"twenty", 20, "twenty"},
        {"twenty-one", 21, "twenty-one"},
        {"forty-two", 42, "forty-two"},
        {"hundred", 100, "one hundred"},
        {"hundred and one", 101, "one hundred and one"},
        {"hundred and five", 105, "one hundred and five"},
        {"three hundred and forty-two", 342, "three hundred and forty-two"},
        {"largest below a thousand", 999, "nine hundred and ninety-nine"},
        {"thousand", 1000, "one thousand"},
        {"thousand and one", 1001, "one thousand and one"},
        {"two thousand and five", 2005, "two thousand and five"},
        {"thousand one hundred", 1100, "one thousand one hundred"},
        {"twelve thousand", 12345, "twelve thousand three hundred and forty-five"},
        {"largest in words", 999999, "nine hundred and ninety-nine thousand nine hundred and ninety-nine"},
        {"million stays in digits", 1000000, "1000000"},
        {"largest value stays in digits", UINT64_MAX, "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::cardinal(c.input), c.expected);
    }
}

TEST(NumberWords, OrdinalsChangeOnlyTheLastWord) {
    // The ending goes on the last word of the cardinal: 21 is twenty-one, so only "one" turns into
    // "first". Words such as fifth, ninth, twelfth and twentieth change their spelling and need
    // rows of their own.
    const NumberCase cases[] = {
        {"first", 1, "first"},
        {"second", 2, "second"},
        {"third", 3, "third"},
        {"fourth", 4, "fourth"},
        {"fifth", 5, "fifth"},
        {"eighth", 8, "eighth"},
        {"ninth", 9, "ninth"},
        {"eleventh", 11, "eleventh"},
        {"twelfth", 12, "twelfth"},
        {"thirteenth", 13, "thirteenth"},
        {"twentieth", 20, "twentieth"},
        {"twenty-first", 21, "twenty-first"},
        {"twenty-second", 22, "twenty-second"},
        {"hundredth", 100, "one hundredth"},
        {"hundred and third", 103, "one hundred and third"},
        {"zeroth", 0, "zeroth"},
        {"million takes th on its digits", 1000000, "1000000th"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::ordinal(c.input), c.expected);
    }
}

TEST(NumberWords, YearsAreReadInPairsBetween1100And2099ExceptTheFirstDecadeOf2000) {
    // 1905 splits into 19 and 05, giving nineteen oh five, and a second pair of 00 is read as
    // "hundred". 2000 to 2009 and years outside 1100 to 2099 read as cardinals. 1100 shows the
    // difference: eleven hundred here, one thousand one hundred from cardinal.
    const NumberCase cases[] = {
        {"1999", 1999, "nineteen ninety-nine"},
        {"1984", 1984, "nineteen eighty-four"},
        {"1905 with oh", 1905, "nineteen oh five"},
        {"1900 hundred", 1900, "nineteen hundred"},
        {"2000", 2000, "two thousand"},
        {"2005", 2005, "two thousand and five"},
        {"2009", 2009, "two thousand and nine"},
        {"2010", 2010, "twenty ten"},
        {"2024", 2024, "twenty twenty-four"},
        {"2099", 2099, "twenty ninety-nine"},
        {"2100 as a number", 2100, "two thousand one hundred"},
        {"1066 as a number", 1066, "one thousand and sixty-six"},
        {"1100 in pairs", 1100, "eleven hundred"},
        {"zero", 0, "zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::year(c.input), c.expected);
    }
}

TEST(NumberWords, ClockTimesNameMiddayAndMidnightAndRefuseImpossibleTimes) {
    struct Case {
        const char* name;
        unsigned hour;
        unsigned minute;
        // Empty means the 24-hour clock, with hours 0 to 23. A mark limits the hour to 1 to 12,
        // which is why 0 and 13 are refused with "pm".
        std::optional<std::string_view> half;
        std::optional<std::string> expected;
    };
    // Twelve needs the most rows: with "am" it is the hour after midnight, with "pm" the hour
    // after midday. The names midnight and midday apply only when the minute is zero, so 0:30 is
    // twelve thirty A M.
    const Case cases[] = {
        {"midnight on the 24-hour clock", 0, 0, std::nullopt, "midnight"},
        {"midday on the 24-hour clock", 12, 0, std::nullopt, "midday"},
        {"half past twelve is afternoon", 12, 30, std::nullopt, "twelve thirty P M"},
        {"half past midnight", 0, 30, std::nullopt, "twelve thirty A M"},
        {"last minute of the day", 23, 59, std::nullopt, "eleven fifty-nine P M"},
        {"minutes below ten take oh", 9, 5, std::nullopt, "nine oh five A M"},
        {"on the hour", 14, 0, std::nullopt, "two P M"},
        {"hour 24 is refused", 24, 0, std::nullopt, std::nullopt},
        {"minute 60 is refused", 7, 60, std::nullopt, std::nullopt},
        {"twelve am is midnight", 12, 0, "am", "midnight"},
        {"twelve fifteen am", 12, 15, "am", "twelve fifteen A M"},
        {"twelve pm is midday", 12, 0, "pm", "midday"},
        {"twelve fifteen pm", 12, 15, "pm", "twelve fifteen P M"},
        {"three pm", 3, 0, "pm", "three P M"},
        {"dotted and upper-case mark", 9, 5, "A.M.", "nine oh five A M"},
        {"zero pm is refused", 0, 0, "pm", std::nullopt},
        {"thirteen pm is refused", 13, 0, "pm", std::nullopt},
        {"zero am is refused", 0, 10, "am", std::nullopt},
        {"an unknown mark is refused", 3, 0, "xm", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::clock(c.hour, c.minute, c.half), c.expected);
    }
}

TEST(NumberWords, MonthNamesComeFromExactCaseSensitiveAbbreviationsOrFullNames) {
    struct Case {
        const char* name;
        std::string_view input;
        std::optional<std::string_view> expected;
    };
    // Trailing full stops are cut before the lookup, so "Dec.." matches December, while ".."
    // shrinks to nothing and is refused like the empty input.
    const Case cases[] = {
        {"short form", "Jan", "January"},
        {"May maps to itself", "May", "May"},
        {"four-letter Sept", "Sept", "September"},
        {"three-letter Sep", "Sep", "September"},
        {"trailing full stops are ignored", "Dec..", "December"},
        {"full name", "October", "October"},
        {"lower case is not a month", "jan", std::nullopt},
        {"other words are not months", "Mon", std::nullopt},
        {"empty", "", std::nullopt},
        {"only full stops", "..", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::month_name(c.input), c.expected);
    }
}
