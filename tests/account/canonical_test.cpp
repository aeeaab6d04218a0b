/*
 * Checks how typed account fields are brought to one canonical form or refused. The tables pair
 * raw input with the expected text, and std::nullopt stands for a refusal. Email, name and the two
 * kinds of code go through one table runner that takes the function under test as a pointer;
 * trimming and the university have tables of their own, since their arguments or results differ.
 * Many rows sit in pairs just at and just over a limit, so changing a limit means changing both
 * rows.
 */
#include "account/canonical.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Canon = std::optional<std::string>;

// The count is in copies of piece, not bytes: repeat("é", 80) is 80 characters but 160 bytes. Zero
// copies give an empty string.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += piece;
    return out;
}

// An expected value of std::nullopt means the input must be refused, which is different from
// accepting it as an empty string.
struct Case {
    const char* name;
    std::string input;
    Canon expected;
};

// The function receives a view into c.input, which lives as long as the table. EXPECT_EQ does not
// stop the loop, so one run reports every failing row, each under the name given to SCOPED_TRACE.
void run(const std::vector<Case>& cases, Canon (*fn)(std::string_view)) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fn(c.input), c.expected);
    }
}

} // namespace

// Trimming is the first step the other canonical forms build on, so its idea of a space decides
// what they see. U+FEFF is trimmed but U+200B is not, which is why a zero-width space can still
// cause a name to be refused.
TEST(AccountTrim, RemovesUnicodeWhiteSpaceAndTheByteOrderMarkFromBothEndsOnly) {
    struct TrimCase {
        const char* name;
        std::string input;
        std::string expected;
    };
    const TrimCase cases[] = {
        {"ascii", " \t\r\n a b \n", "a b"},
        {"ideographic and no-break spaces", "\u3000\u00a0a\u2003", "a"},
        {"byte-order mark", "\ufeffa\ufeff", "a"},
        {"next line and separators", "\u0085\u2028a\u2029", "a"},
        {"zero-width space is not white space", "\u200ba\u200b", "\u200ba\u200b"},
        {"inside kept", "a\u3000b", "a\u3000b"},
        {"only spaces", " \u3000\ufeff ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(account::trim_ends(c.input), c.expected);
    }
}

TEST(AccountCanonical, EmailIsTrimmedKeepsItsCaseAndFollowsTheAddressRules) {
    // These two sit exactly on the limits of 64 for the local part and 63 for a domain label; the
    // refused rows add one more character to them.
    const std::string local64 = repeat("a", 64);
    const std::string label63 = repeat("b", 63);
    // The length rows add up as follows: 60 + 1 + 96 * 2 + 2 = 255 is refused, and 60 + 1 + 95 * 2
    // + 3 = 254 passes. Their local part and labels stay within their own limits, so the total
    // alone decides. The padding rows are 310 + 8 + 2 = 320 and 313 + 8 = 321 units.
    run(
        {
            {"spaces around, case kept", "  Ada.Lovelace@Example.COM \t", "Ada.Lovelace@Example.COM"},
            {"unicode spaces around", "\u3000ada@uni.edu.au\ufeff", "ada@uni.edu.au"},
            {"plus and hyphen", "a+tag@my-uni.edu", "a+tag@my-uni.edu"},
            {"64-character local part", local64 + "@x.io", local64 + "@x.io"},
            {"65-character local part", local64 + "a@x.io", std::nullopt},
            {"two dots in a row", "a..b@x.io", std::nullopt},
            {"local part begins with a dot", ".ab@x.io", std::nullopt},
            {"local part ends with a dot", "ab.@x.io", std::nullopt},
            {"empty local part", "@x.io", std::nullopt},
            {"no at sign", "ada.x.io", std::nullopt},
            {"second at sign", "a@b@x.io", std::nullopt},
            {"one label", "ada@localhost", std::nullopt},
            {"last label of one letter", "ada@x.i", std::nullopt},
            {"last label with a digit", "ada@x.i0", std::nullopt},
            {"label begins with a hyphen", "ada@-x.io", std::nullopt},
            {"label ends with a hyphen", "ada@x-.io", std::nullopt},
            {"empty label", "ada@x..io", std::nullopt},
            {"63-byte label", "ada@" + label63 + ".io", "ada@" + label63 + ".io"},
            {"64-byte label", "ada@" + label63 + "b.io", std::nullopt},
            {"underscore in the domain", "ada@my_uni.io", std::nullopt},
            {"space inside", "ada lovelace@x.io", std::nullopt},
            {"comma", "a,b@x.io", std::nullopt},
            {"bracket", "a[b]@x.io", std::nullopt},
            {"non-ASCII letter", "\u00e9@x.io", std::nullopt},
            {"control character", "a\x01@x.io", std::nullopt},
            {"empty", "", std::nullopt},
            {"only spaces", "   ", std::nullopt},
            {"255 characters after trimming", repeat("a", 60) + "@" + repeat("b.", 96) + "io", std::nullopt},
            {"254 characters after trimming", repeat("a", 60) + "@" + repeat("b.", 95) + "bio",
             repeat("a", 60) + "@" + repeat("b.", 95) + "bio"},
            // 320 UTF-16 units pass the raw limit; one more fails even though trimming would shorten it.
            {"320 raw units of padding", repeat(" ", 310) + "ada@x.io" + "  ", "ada@x.io"},
            {"321 raw units of padding", repeat(" ", 313) + "ada@x.io", std::nullopt},
        },
        account::canonical_email);
}

// Trimming comes before the check for control characters: the newline at the end of the first row
// is dropped, while a tab between letters refuses the name. The 80-character limit applies to the
// trimmed text and counts characters, as the 160-byte row of accented letters shows.
TEST(AccountCanonical, NameIsTrimmedAndRefusesHiddenCharactersAndAtSigns) {
    run(
        {
            {"trimmed", "  Ada Lovelace \n", "Ada Lovelace"},
            {"accented and CJK", "Zoë 李", "Zoë 李"},
            {"80 characters", repeat("é", 80), repeat("é", 80)},
            {"80 characters after trimming", " " + repeat("x", 80) + " ", repeat("x", 80)},
            {"81 characters", repeat("x", 81), std::nullopt},
            {"zero-width space", "Ada\u200bL", std::nullopt},
            {"right-to-left override", "Ada\u202eL", std::nullopt},
            {"isolate", "Ada\u2066L", std::nullopt},
            {"byte-order mark inside", "Ada\ufeffL", std::nullopt},
            {"tab inside", "Ada\tL", std::nullopt},
            {"delete character", "Ada\x7f", std::nullopt},
            {"C1 control", "Ada\u0090", std::nullopt},
            {"at sign", "ada@home", std::nullopt},
            {"empty", "", std::nullopt},
            {"only spaces", " \u3000 ", std::nullopt},
            {"200 raw UTF-16 units", repeat(" ", 199) + "A", "A"},
            {"201 raw UTF-16 units", repeat(" ", 200) + "A", std::nullopt},
            // A character outside the basic plane counts twice against the raw limit.
            {"astral characters count twice", repeat("\U0001F600", 100) + "A", std::nullopt},
        },
        account::canonical_name);
}

// The size check comes before the filter: 26 spaces and six digits make 32 bytes and pass, but 27
// spaces make 33 and fail although the same six digits would remain. Full-width digits are
// refused, not converted.
TEST(AccountCanonical, EmailCodeIsSixDigitsWithSpacesAndHyphensRemoved) {
    run(
        {
            {"plain", "123456", "123456"},
            {"space between groups", "123 456", "123456"},
            {"hyphen between groups", "123-456", "123456"},
            {"spaces around and inside", " 1 2 3 - 4 5 6 ", "123456"},
            {"ideographic space", "123\u3000456", "123456"},
            {"five digits", "12345", std::nullopt},
            {"seven digits", "1234567", std::nullopt},
            {"letter", "12345a", std::nullopt},
            {"underscore", "123_456", std::nullopt},
            {"full-width digits", "１２３４５６", std::nullopt},
            {"32 bytes", repeat(" ", 26) + "123456", "123456"},
            {"33 bytes refused before filtering", repeat(" ", 27) + "123456", std::nullopt},
        },
        account::canonical_email_code);
}

// Look-alikes are replaced one by one, so "o1i2l3O4I5" becomes 0, 1, 1, 2, 1, 3, 0, 4, 1, 5.
// Unlike the email code, this one also drops underscores. The size limit again applies to the raw
// text: 54 hyphens and ten letters are 64 bytes, and one more hyphen is refused.
TEST(AccountCanonical, ResetCodeIsTenCharactersInUpperCaseWithLookAlikesRead) {
    run(
        {
            {"lower case with a hyphen", "abcde-fghjk", "ABCDEFGHJK"},
            {"o is zero, i and l are one", "o1i2l3O4I5", "0112130415"},
            {"underscores and spaces", "ab_cd ef-gh jk", "ABCDEFGHJK"},
            {"U refused", "ABCDEFGHJU", std::nullopt},
            {"nine characters", "ABCDEFGHJ", std::nullopt},
            {"eleven characters", "ABCDEFGHJKM", std::nullopt},
            {"punctuation", "ABCDE.FGHJ", std::nullopt},
            {"64 bytes", repeat("-", 54) + "abcdefghjk", "ABCDEFGHJK"},
            {"65 bytes", repeat("-", 55) + "abcdefghjk", std::nullopt},
        },
        account::canonical_reset_code);
}

// The id must match exactly, without trimming or case folding. The typed name counts only for
// "other", where it is trimmed and must not be blank; it refuses hidden characters as a display
// name does, but allows an at sign.
TEST(AccountCanonical, UniversityIsARegistryIdAndOtherNeedsATypedName) {
    using account::University;
    struct UniCase {
        const char* name;
        std::string id;
        std::optional<std::string> other;
        std::optional<University> expected;
    };
    const UniCase cases[] = {
        {"listed id ignores the typed name", "uts", "Anything", University{"uts", std::nullopt}},
        {"listed id alone", "monash", std::nullopt, University{"monash", std::nullopt}},
        {"default university", "usyd", std::nullopt, University{"usyd", std::nullopt}},
        {"other with a name", "other", "  Open Uni ", University{"other", "Open Uni"}},
        {"other without a name", "other", std::nullopt, std::nullopt},
        {"other with a blank name", "other", "  ", std::nullopt},
        {"other with a hidden character", "other", "Open\u200bUni", std::nullopt},
        {"other may hold an at sign", "other", "Uni @ Home", University{"other", "Uni @ Home"}},
        {"upper case", "UTS", std::nullopt, std::nullopt},
        {"spaces are not trimmed", " uts", std::nullopt, std::nullopt},
        {"unknown", "oxford", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Turns the optional string into an optional view without copying; the view points into
        // the table row, which outlives the call.
        const auto other = c.other ? std::optional<std::string_view>(*c.other) : std::nullopt;
        EXPECT_EQ(account::canonical_university(c.id, other), c.expected);
    }
    // Pins the size of the registry, so adding or removing an id fails here until the number is
    // changed too.
    EXPECT_EQ(account::k_university_ids.size(), 13u);
}
