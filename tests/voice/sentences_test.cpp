/*
 * Checks how text is cut into chunks for speech. Most of the work goes through vt::sentences,
 * which takes a text and a limit in bytes; the table of long pieces calls vt::push_piece directly,
 * so that splitting is seen without the joining of short fragments. Expected chunks are written
 * out in full, except in the last test, which runs a fixture through vt::normalise and then
 * vt::sentences and checks properties of the result. The helpers build inputs of known length and
 * compare texts by their words.
 */
#include "voice/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vt = voice::text;

namespace {
using Chunks = std::vector<std::string>;

// Extraction skips runs of white space, so two texts that differ only in spaces and line breaks
// give the same list. An empty text gives an empty list.
std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Words of `n` bytes each ("aaaa bbbb ..."), joined by single spaces.
std::string word_run(int count, int n, char first = 'a') {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // The space goes before the second and later words, so nothing trails. The length is
        // therefore count * (n + 1) - 1: 31 words of 3 bytes give 123. Letters wrap after z:
        // starting at 'o' (14), word 12 has index 26 % 26 = 0 and is "aaa".
        if (i)
            out += ' ';
        out += std::string(static_cast<std::size_t>(n), static_cast<char>('a' + (first - 'a' + i) % 26));
    }
    return out;
}

// A file that can't be opened gives an empty string and no error, so callers must check that
// something was read.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

TEST(Sentences, ChunksFollowSentenceEndsButNotAbbreviationsOrInnerStops) {
    struct Case {
        const char* name;
        std::string input;
        std::size_t max;
        Chunks expected;
    };
    // Short fragments are joined to a neighbour: "on time." (8 bytes) goes with what follows,
    // while "One two three!" (14 bytes) stands alone. Joining must respect max: "Alpha beta gamma
    // delta." is 23 bytes, and with a space and "Go on." it would be 30, too long for 24 but not
    // for 240. In the last row "Yes." is held back, can't join the 31-byte sentence under a limit
    // of 20, and comes out first; the sentence is then split at its space at 16.
    const Case cases[] = {
        {"empty", "", 240, {}},
        {"only white space", " \n\t \n", 240, {}},
        {"short first and last fragments are joined",
         "Hi. How are you today? Fine.",
         240,
         {"Hi. How are you today? Fine."}},
        {"abbreviation, decimal point and dotted time",
         "Dr. Smith arrived at 3.5 p.m. on time. Then we left.",
         240,
         {"Dr. Smith arrived at 3.5 p.m.", "on time. Then we left."}},
        {"every sentence end",
         "One two three! Four five six; seven eight nine? Ten eleven twelve.",
         240,
         {"One two three!", "Four five six;", "seven eight nine?", "Ten eleven twelve."}},
        {"abbreviations ignore case",
         "See FIG. 3 for the rest. Ask Prof. Lee and Mrs. Ho now.",
         240,
         {"See FIG. 3 for the rest.", "Ask Prof. Lee and Mrs. Ho now."}},
        {"dots inside a word do not end",
         "We met in the U.S.A this year. It was e.g.x fine.",
         240,
         {"We met in the U.S.A this year.", "It was e.g.x fine."}},
        {"line break before white space ends",
         "First line here\n Second line here",
         240,
         {"First line here", "Second line here"}},
        {"line break before a word does not end",
         "First line here\nSecond line here",
         240,
         {"First line here\nSecond line here"}},
        {"no end at all", "words without an ending", 240, {"words without an ending"}},
        {"last fragment that does not fit stays alone",
         "Alpha beta gamma delta. Go on.",
         24,
         {"Alpha beta gamma delta.", "Go on."}},
        {"the same fragment joins when it fits",
         "Alpha beta gamma delta. Go on.",
         240,
         {"Alpha beta gamma delta. Go on."}},
        {"a held-back fragment that does not fit is emitted",
         "Yes. Alpha beta gamma delta epsilon.",
         20,
         {"Yes.", "Alpha beta gamma", "delta epsilon."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vt::sentences(c.input, c.max), c.expected);
    }
}

TEST(Sentences, LongPiecesAreSplitAtTheCommaOrSpaceNearestTheirMiddle) {
    // Four clauses of 123 bytes: the commas offer points 124, 249 and 374 in a 499-byte sentence, so it
    // is cut at 249, and each 249-byte half again at its own middle comma.
    std::vector<std::string> clauses;
    // Different first letters make the clauses distinct, so a repeated or swapped clause would
    // show in the comparison.
    for (char c : {'a', 'e', 'i', 'o'})
        clauses.push_back(word_run(31, 3, c).substr(0, 123));
    // The split points above rest on these lengths: the whole is 4 * 123 + 3 * 2 + 1 = 499 bytes.
    for (auto& clause : clauses)
        ASSERT_EQ(clause.size(), 123u);
    const std::string with_commas =
        clauses[0] + ", " + clauses[1] + ", " + clauses[2] + ", " + clauses[3] + ".";
    ASSERT_EQ(with_commas.size(), 499u);
    EXPECT_EQ(vt::sentences(with_commas, 240),
              (Chunks{clauses[0] + ",", clauses[1] + ",", clauses[2] + ",", clauses[3] + "."}));

    // Without commas the space nearest the middle wins; the earlier one on a tie.
    struct Case {
        const char* name;
        std::string piece;
        std::size_t max;
        Chunks expected;
    };
    // The middle is the length halved and rounded down. In the tie row, 11 bytes give 5, and the
    // spaces at 3 and 7 are both 2 away. In the comma row the space at 11 is exactly the middle of
    // 23 bytes, yet the comma wins. Eight 9-byte words make 79 bytes: cut at 39, then each half at
    // 19.
    const Case cases[] = {
        {"space nearest the middle", "aaaa bbbbbbbbb cc", 12, {"aaaa", "bbbbbbbbb cc"}},
        {"earlier space on a tie", "aaa bbb ccc", 10, {"aaa", "bbb ccc"}},
        {"comma-space beats a nearer space", "aaaaaaaaaaa bbb ccc, dd", 20, {"aaaaaaaaaaa bbb ccc,", "dd"}},
        {"a comma without a space is no split point", "aa,bb cc,dd", 8, {"aa,bb", "cc,dd"}},
        {"halves are split again",
         word_run(8, 9),
         20,
         {"aaaaaaaaa bbbbbbbbb", "ccccccccc ddddddddd", "eeeeeeeee fffffffff", "ggggggggg hhhhhhhhh"}},
        {"a word longer than the limit stays whole", std::string(300, 'x'), 240, {std::string(300, 'x')}},
        {"at the limit nothing is split", "aaa bbb", 7, {"aaa bbb"}},
        {"empty adds nothing", "", 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Chunks pieces;
        vt::push_piece(pieces, c.piece, c.max);
        EXPECT_EQ(pieces, c.expected);
    }
}

TEST(Sentences, LengthsAreCountedInBytesNotCharacters) {
    // 100 three-byte characters in 20 words: 119 characters, but 319 bytes, so over 240.
    std::string text;
    for (int i = 0; i < 20; ++i) {
        if (i)
            text += ' ';
        for (int j = 0; j < 5; ++j)
            text += "\u20ac";
    }
    ASSERT_EQ(text.size(), 319u);
    // Ten words take 10 * 15 + 9 = 159 bytes, and the space after them sits at 319 / 2 = 159, so
    // both halves are equal and fit.
    std::string ten;
    for (int i = 0; i < 10; ++i) {
        if (i)
            ten += ' ';
        ten += "\u20ac\u20ac\u20ac\u20ac\u20ac";
    }
    EXPECT_EQ(vt::sentences(text, 240), (Chunks{ten, ten}));
}

TEST(Sentences, NonBreakingAndWideSpacesCountAsWhiteSpace) {
    EXPECT_EQ(vt::sentences("\u3000Alpha beta gamma.\u00a0Delta epsilon zeta.\u2003", 240),
              (Chunks{"Alpha beta gamma.", "Delta epsilon zeta."}));
}

TEST(Sentences, ChunksOfTheLectureRecapKeepEveryWordInOrderWithinTheLimit) {
    const std::string spoken =
        vt::normalise(read_file(std::string(TUVORA_FIXTURES) + "/voice/lecture_recap.md"));
    const Chunks chunks = vt::sentences(spoken, vt::speech_chunk_limit);
    // Stops a fixture that was not found from passing: an empty text would leave the loop below
    // with nothing to check.
    ASSERT_GT(chunks.size(), 50u);

    std::string joined;
    for (const auto& chunk : chunks) {
        SCOPED_TRACE(chunk);
        // Must be fatal, because front() and back() on an empty string are undefined.
        ASSERT_FALSE(chunk.empty());
        EXPECT_NE(chunk.front(), ' ');
        EXPECT_NE(chunk.back(), ' ');
        // A single word has no split point and may be longer than the limit, so the limit is
        // checked for chunks of two words or more.
        if (words_of(chunk).size() > 1) {
            EXPECT_LE(chunk.size(), vt::speech_chunk_limit);
        }
        joined += chunk;
        joined += ' ';
    }
    // Catches words lost, doubled or moved by the chunker; spacing and line breaks may differ.
    EXPECT_EQ(words_of(joined), words_of(spoken));
}
