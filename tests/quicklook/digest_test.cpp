/*
 * Pins the digest and Base64 helpers to known answers, from the empty input up to one long enough
 * to need several chunks.
 */
#include "quicklook/digest.h"

#include <gtest/gtest.h>

#include <string>

// The 56-byte message needs a second block, because the padding byte and the 8-byte length no
// longer fit behind it in 64 bytes.
TEST(Digest, Sha256GivesTheStandardDigest) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quicklook::hex(quicklook::sha256(c.input)), c.expected);
    }
}

TEST(Digest, Base64IsStandardAndPadded) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"one byte", "f", "Zg=="},
        {"two bytes", "fo", "Zm8="},
        {"three bytes", "foo", "Zm9v"},
        {"six bytes", "foobar", "Zm9vYmFy"},
        {"high bytes use + and /", std::string("\xfb\xff\xbf", 3), "+/+/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quicklook::base64(c.input), c.expected);
        // The predicted length must count the padding: two bytes give 4 characters, not 3.
        EXPECT_EQ(quicklook::base64_length(c.input.size()), c.expected.size());
    }
}

TEST(Digest, Base64OfALargeInputJoinsItsChunksSeamlessly) {
    // Larger than one internal chunk and not a multiple of three.
    std::string input(3 * (1 << 20) + 4, '\0');
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>(i * 7);
    const std::string encoded = quicklook::base64(input);
    ASSERT_EQ(encoded.size(), quicklook::base64_length(input.size()));
    // The size is 1 more than a multiple of three, so the last byte forms a group of its own with
    // two padding signs. Finding the first sign at size minus 2 shows that no earlier chunk was
    // padded.
    EXPECT_EQ(encoded.substr(encoded.size() - 4), quicklook::base64(input.substr(input.size() - 1)));
    EXPECT_EQ(encoded.find('='), encoded.size() - 2);
}
