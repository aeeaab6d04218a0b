/*
 * Tests the parts of file transcription that need neither audio nor a recogniser. They follow a
 * file's way through a run: whether its name is accepted, the token that holds the choice, where
 * long audio is cut into stretches, and how timed words become lines. Most are tables of cases,
 * each with a name that SCOPED_TRACE prints on failure. Levels stand for blocks of audio and word
 * times are in seconds.
 */
#include "speech_file.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using speech_file::Line;
using speech_file::Word;

// Compares false with everything, itself included, so a level like this can belong to no quiet
// run.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Builds `n` loud blocks with quiet ones from `from` up to but not including `to`, which must not
// exceed `n`.
std::vector<float> loud_with_quiet(std::size_t n, std::size_t from, std::size_t to) {
    std::vector<float> levels(n, 0.5f);
    for (std::size_t i = from; i < to; ++i)
        levels[i] = 0.01f;
    return levels;
}

TEST(PickCut, CutsInTheMiddleOfTheLongestQuietRun) {
    struct Case {
        const char* name;
        std::vector<float> levels;
        // `lo` and `hi` count blocks from 1: 300 and 550 cover the indexes 299 to 549, which is
        // 251 blocks. The answer is a run's first index plus half of its length less one, rounded
        // down, so quiet at 400 to 419 gives 400 + 19 / 2 = 409.
        std::size_t lo, hi, expected;
    };
    std::vector<float> nan_split = loud_with_quiet(550, 320, 340);
    // Splits the quiet into 320 to 329 and 331 to 339. The first part is longer by one block, so
    // its middle, 324, is expected.
    nan_split[330] = NaN;
    const Case cases[] = {
        {"no levels", {}, 300, 550, 0},
        {"equal levels make one run", std::vector<float>(550, 0.1f), 300, 550, 299 + (251 - 1) / 2},
        {"equal levels, whole range", std::vector<float>(10, 0.1f), 0, 10, 4},
        {"the longest quiet run wins", loud_with_quiet(550, 400, 420), 300, 550, 409},
        {"the earlier of two equal runs", [] {
             // Both quiet runs are 10 blocks long, so only their order can decide.
             auto levels = loud_with_quiet(550, 320, 330);
             for (std::size_t i = 500; i < 510; ++i)
                 levels[i] = 0.01f;
             return levels;
         }(), 300, 550, 324},
        {"a NaN ends a run", nan_split, 300, 550, 324},
        {"the window begins at block 299", loud_with_quiet(550, 290, 300), 300, 550, 299},
        {"quiet before the window is not seen", loud_with_quiet(550, 100, 200), 300, 550, 299 + (251 - 1) / 2},
        {"fewer blocks than the window", loud_with_quiet(120, 50, 53), 300, 550, 119},
        {"a single block", {0.3f}, 300, 550, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speech_file::pick_cut(c.levels, c.lo, c.hi), c.expected);
    }
}

TEST(GroupWords, BreaksLinesAtEachLimit) {
    // Words of 0.1 s that begin `step` seconds apart, so the pause between them is `step` less
    // 0.1.
    const auto spaced = [](std::size_t n, double step, const char* text = "word") {
        std::vector<Word> words;
        for (std::size_t i = 0; i < n; ++i)
            words.push_back({text, static_cast<double>(i) * step, static_cast<double>(i) * step + 0.1});
        return words;
    };
    const auto counts = [](const std::vector<Line>& lines) {
        std::vector<std::size_t> out;
        for (const Line& line : lines) {
            std::size_t n = 1;
            // Lines join their words with single spaces, so one more than the spaces is the number
            // of words.
            for (char c : line.text)
                n += c == ' ';
            out.push_back(n);
        }
        return out;
    };
    struct Case {
        const char* name;
        std::vector<Word> words;
        std::vector<std::size_t> words_per_line;
    };
    std::vector<Word> sentence = spaced(14, 0.2);
    // The twelfth word carries the end mark. All pauses here are 0.1 s, so the break can come only
    // from the line's length at that mark.
    sentence[11].text = "end.";
    std::vector<Word> short_sentence = spaced(4, 0.2);
    short_sentence[1].text = "end.";
    // 0.6 s lies between the two pause limits: enough after an end mark, too little to break a
    // line without one.
    short_sentence[2].start = short_sentence[1].end + 0.6;
    short_sentence[3].start = short_sentence[2].start + 0.2;
    std::vector<Word> pause = spaced(4, 0.2);
    // Exactly at the limit: the word before ends at 0.3 s, so this one starts at 1.2 s.
    pause[2].start = pause[1].end + 0.9;
    pause[3].start = pause[2].start + 0.1;
    const Case cases[] = {
        {"45 words a line", spaced(50, 0.2), {45, 5}},
        {"a pause of 0.9 s", pause, {2, 2}},
        {"a pause just under 0.9 s stays", {{"a", 0, 0.1}, {"b", 0.99, 1.0}}, {2}},
        // Words 0.8 s apart: the one at 25.6 s is the first 25 s or more after the line's start.
        {"a span of 25 s", spaced(40, 0.8), {32, 8}},
        {"12 words after an end mark", sentence, {12, 2}},
        {"a pause of 0.5 s after an end mark", short_sentence, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(counts(speech_file::group_words(c.words)), c.words_per_line);
    }
}

TEST(GroupWords, PassesOverBlankWordsAndNeverGoesBeforeTheStart) {
    // The blank word at 5 s would put a long pause in the middle if it were dropped only after the
    // timing was looked at. The start of -0.4 s becomes 0, and the spaces and the tab around words
    // are trimmed.
    const std::vector<Word> words{{"  ", -3, -2}, {" Hello ", -0.4, 0.2}, {"", 5, 6}, {"\tthere", 0.3, 0.5}, {"again", 0.6, 0.8}};
    EXPECT_EQ(speech_file::group_words(words), (std::vector<Line>{{0, "Hello there again"}}));
    EXPECT_TRUE(speech_file::group_words({{" ", 1, 2}}).empty());
    EXPECT_TRUE(speech_file::group_words({}).empty());
}

TEST(Offered, AcceptsTheDialogsExtensionsInAnyCase) {
    struct Case {
        const char* name;
        bool expected;
    };
    // Only what follows the last dot counts, and there must be a name before it: ".m4a" and "m4a"
    // are both refused.
    const Case cases[] = {
        {"LECTURE.MP3", true}, {"week 3.m4a", true}, {"a.b.Flac", true}, {"clip.mov", true},
        {"talk.ogg", false},   {".m4a", false},      {"m4a", false},      {"trailing.", false},
        {"", false},           {"x.mp33", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(speech_file::offered(c.name), c.expected);
    }
}

TEST(Chosen, HoldsOnlyTheLatestChoiceUntilReleased) {
    speech_file::Chosen chosen;
    EXPECT_FALSE(chosen.held("file-0-0"));
    const std::string first = chosen.hold("/tmp/a.m4a", 1700000000123);
    EXPECT_EQ(first, "file-1700000000123-0");
    EXPECT_EQ(chosen.held(first), std::filesystem::path("/tmp/a.m4a"));
    // Asking keeps the choice, so a failed transcription can be tried again with the same token.
    EXPECT_EQ(chosen.held(first), std::filesystem::path("/tmp/a.m4a"));
    const std::string second = chosen.hold("/tmp/b.mp3", 1700000000999);
    EXPECT_EQ(second, "file-1700000000999-1");
    EXPECT_FALSE(chosen.held(first));
    // The token has to match exactly; one added space is enough to miss.
    EXPECT_FALSE(chosen.held(second + " "));
    EXPECT_EQ(chosen.held(second), std::filesystem::path("/tmp/b.mp3"));
    chosen.release();
    EXPECT_FALSE(chosen.held(second));
    // The number goes on counting after a release, so tokens stay distinct even if the clock
    // repeats or goes back.
    EXPECT_EQ(chosen.hold("/tmp/c.wav", 0), "file-0-2");
}

} // namespace
