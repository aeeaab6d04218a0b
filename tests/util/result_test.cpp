/*
 * Checks that TRY hands on a successful value and returns the first failure at once, so the error
 * for 'x' is reported and not the one for 'y'.
 */
#include "util/result.h"

#include <gtest/gtest.h>

namespace {

util::Result<int> parse_digit(char c) {
    if (c < '0' || c > '9')
        return util::err(std::string("not a digit: ") + c);
    return c - '0';
}

util::Result<int> sum_two(char a, char b) {
    int x = TRY(parse_digit(a));
    int y = TRY(parse_digit(b));
    return x + y;
}

} // namespace

TEST(Result, TryPassesValuesAndReturnsTheFirstError) {
    auto ok = sum_two('3', '4');
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(*ok, 7);
    auto bad = sum_two('x', 'y');
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "not a digit: x");
}
