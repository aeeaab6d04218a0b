/*
 * Checks voice::lts::word against a table of spellings, each with the exact phoneme string
 * expected from it in American or British mode. One loop feeds the table through and compares
 * whole strings, so a change to one letter rule shows up in the rows that depend on it. The rows
 * share no state and can stand in any order.
 */
#include "voice/lts.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct Case {
    const char* word;
    bool british;
    // Compared in full, including the stress mark ˈ, which stands right before the stressed vowel,
    // as in kˈæt.
    std::string expected;
};
} // namespace

TEST(LetterToSound, ReadsWordsByTheRules) {
    // Input without ASCII letters gives an empty string, and digits inside a word are skipped:
    // R2D2 leaves r and d, which come out as ɹd with no stress mark because no vowel is sounded.
    const Case cases[] = {
        {"", false, ""},
        {"1234", false, ""},
        {"?!", false, ""},
        {"привет", false, ""},
        {"R2D2", false, "ɹd"},
        {"cat", false, "kˈæt"},
        {"cat", true, "kˈat"},
        {"make", false, "mˈAk"},
        {"ate", false, "ˈæt"},
        {"ice", false, "ˈɪs"},
        {"these", false, "θˈiz"},
        {"night", false, "nˈIt"},
        {"weigh", false, "wˈA"},
        {"though", false, "θˈɔ"},
        {"school", false, "skˈul"},
        {"chrome", false, "kɹˈOm"},
        {"chlorine", false, "klˈɑɹIn"},
        {"knight", false, "nˈIt"},
        {"write", false, "ɹˈIt"},
        {"psalm", false, "sˈælm"},
        {"unique", false, "ˈʌnɪk"},
        {"station", false, "stˈæʃən"},
        {"education", false, "ədəkˈæʃən"},
        {"electricity", false, "ələktɹˈɪsɪti"},
        {"electronic", false, "ələktɹˈɑnɪk"},
        {"picture", false, "pˈɪkʧəɹ"},
        {"biology", false, "bˈɪələʤi"},
        {"butter", false, "bˈʌtɜɹ"},
        {"forest", false, "fˈɑɹəst"},
        {"garden", false, "ɡˈɑɹdən"},
        {"garden", true, "ɡˈɑːdən"},
        {"bird", true, "bˈɜːd"},
        {"cow", false, "kˈO"},
        {"window", false, "wˈɪndO"},
        {"window", true, "wˈɪndQ"},
        {"voice", false, "vˈYs"},
        {"few", false, "fjˈu"},
        {"happy", false, "hˈæpi"},
        {"yes", false, "jˈɛs"},
        {"rhythm", false, "ɹhˈɪθm"},
        {"gym", false, "ɡˈɪm"},
        {"gem", false, "ɡˈɛm"},
        {"city", false, "sˈɪti"},
        {"the", false, "θ"},
        {"be", false, "bˈɛ"},
        {"Station", false, "stˈæʃən"},
        {"boat", true, "bˈQt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word) + (c.british ? " (British)" : " (American)"));
        EXPECT_EQ(voice::lts::word(c.word, c.british), c.expected);
    }
}
