/*
 * Checks hex against exact outputs and, for 32 bytes, by length alone.
 */
#include "hex.h"

#include <gtest/gtest.h>

#include <string>

TEST(Hex, EncodesEachByteAsTwoLowerCaseDigits) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // The explicit length 3 keeps the leading zero byte, which would otherwise end the string.
    const Case cases[] = {
        {"empty", "", ""},
        {"zero, max, newline", std::string("\x00\xff\x0a", 3), "00ff0a"},
        {"letters", "Az", "417a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hex(c.input), c.expected);
    }
    EXPECT_EQ(hex(std::string(32, '\x9c')).size(), 64u);
}
