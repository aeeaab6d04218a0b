/*
 * Compares the whitespace checks with ICU for each code point, as a number and as UTF-8 text,
 * skipping the surrogates because they have no valid UTF-8 form.
 */
#include "util/text.h"

#include <unicode/uchar.h>

#include <gtest/gtest.h>

TEST(UnicodeSpace, IsExactlyIcusWhiteSpaceProperty) {
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const bool icu = u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
        ASSERT_EQ(util::is_unicode_space(cp), icu) << std::hex << static_cast<unsigned>(cp);
        std::string text;
        util::append_utf8(text, cp);
        ASSERT_EQ(util::space_length_at(text, 0) == text.size(), icu)
            << std::hex << static_cast<unsigned>(cp);
    }
}
