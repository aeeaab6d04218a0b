/*
 * Holds the chosen file in a locked slot, and works out which names are accepted, where a stretch
 * of sound ends and how words form lines. The slot is the only state; cutting and grouping depend
 * on their arguments alone. The cut compares loudness values block by block, while the grouping
 * walks the words once, in the order given, and closes a line before adding the word that would
 * overrun it.
 */
#include "speech_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace speech_file {

namespace {

constexpr std::array OFFERED{"m4a", "mp3", "wav", "aac", "aiff", "aif", "caf", "flac", "mp4", "mov", "m4v"};

constexpr std::size_t LINE_WORDS = 45;
constexpr double LINE_GAP_S = 0.9;
constexpr double LINE_SPAN_S = 25.0;
// These two count only after '.', '?' or '!', where a line may close sooner than the limits above
// allow.
constexpr std::size_t SENTENCE_WORDS = 12;
constexpr double SENTENCE_GAP_S = 0.5;

// A fixed ASCII set, so neither the locale nor a negative char value matters, as they would with
// std::isspace.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string single_spaced(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i]))
            ++i;
        std::size_t j = i;
        while (j < text.size() && !is_space(text[j]))
            ++j;
        if (j > i) {
            if (!out.empty())
                out += ' ';
            out.append(text.substr(i, j - i));
        }
        i = j;
    }
    return out;
}

} // namespace

std::string Chosen::hold(std::filesystem::path path, std::uint64_t now_ms) {
    return m_slot.with([&](Slot& slot) {
        // The counter survives release() and only goes up, so two choices in the same millisecond
        // still differ: "file-5-0", then "file-5-1".
        std::string token = "file-" + std::to_string(now_ms) + "-" + std::to_string(slot.choices++);
        slot.picked.emplace(token, std::move(path));
        return token;
    });
}

std::optional<std::filesystem::path> Chosen::held(std::string_view token) const {
    return m_slot.with([&](const Slot& slot) -> std::optional<std::filesystem::path> {
        // The path is returned as a copy, so it stays valid after the lock is released and another
        // file is chosen.
        if (slot.picked && slot.picked->first == token)
            return slot.picked->second;
        return std::nullopt;
    });
}

void Chosen::release() {
    m_slot.with([](Slot& slot) { slot.picked.reset(); });
}

bool offered(std::string_view name) {
    const auto dot = name.rfind('.');
    // A name such as ".mp3" is all dot and no stem, so it is refused.
    if (dot == std::string_view::npos || dot == 0)
        return false;
    std::string extension(name.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::find(OFFERED.begin(), OFFERED.end(), extension) != OFFERED.end();
}

std::size_t pick_cut(const std::vector<float>& levels, std::size_t lo, std::size_t hi) {
    const std::size_t n = levels.size();
    if (n == 0)
        return 0;
    // The window always keeps at least one block. With 10 levels, lo 4 and hi 8 it covers indices
    // 3 to 7; a lo beyond the end leaves just the last block.
    const std::size_t end = std::max<std::size_t>(std::min(n, hi), 1);
    const std::size_t start = lo == 0 ? 0 : std::min(lo, end) - 1;
    // If each level is NaN this stays infinite, no block passes the test below, and the last block
    // of the window is returned.
    float lowest = std::numeric_limits<float>::infinity();
    for (std::size_t i = start; i < end; ++i)
        if (!std::isnan(levels[i]))
            lowest = std::min(lowest, levels[i]);
    // Quiet is relative to the window: a lowest level of 0.01 allows up to 0.022. The added
    // constant leaves some room when the lowest level is zero.
    const float threshold = 2.0f * lowest + 0.002f;
    std::size_t best_start = 0, best_length = 0, run_start = 0, run_length = 0;
    for (std::size_t i = start; i < end; ++i) {
        // A NaN compares false, so it ends a run like a loud block.
        if (levels[i] <= threshold) {
            if (run_length++ == 0)
                run_start = i;
            // Strictly greater, so the earliest of equally long runs wins.
            if (run_length > best_length) {
                best_length = run_length;
                best_start = run_start;
            }
        } else {
            run_length = 0;
        }
    }
    if (best_length == 0)
        return end - 1;
    // Rounds down: a quiet run of 4 blocks from index 10 gives 10 + 3 / 2 = 11.
    return best_start + (best_length - 1) / 2;
}

std::vector<Line> group_words(const std::vector<Word>& words) {
    std::vector<Line> lines;
    std::string text;
    std::size_t count = 0;
    double line_start = 0;
    double previous_end = 0;
    // Resets the text and the count but not line_start, which the caller sets from the next word.
    const auto close = [&] {
        std::string joined = single_spaced(text);
        if (!joined.empty())
            lines.push_back({std::max(line_start, 0.0), std::move(joined)});
        text.clear();
        count = 0;
    };
    for (const Word& word : words) {
        const std::string_view piece = trimmed(word.text);
        if (piece.empty())
            continue;
        if (count == 0) {
            count = 1;
            line_start = word.start;
        } else {
            // Negative when words overlap, which simply meets no pause limit.
            const double gap = word.start - previous_end;
            const std::string_view so_far = trimmed(text);
            const bool sentence_ended = !so_far.empty() && (so_far.back() == '.' || so_far.back() == '?' || so_far.back() == '!');
            // After "Yes." a word 0.3 s later stays on the line, while one 0.5 s later starts a
            // new one.
            if (count >= LINE_WORDS || gap >= LINE_GAP_S || word.start - line_start >= LINE_SPAN_S ||
                (sentence_ended && (count >= SENTENCE_WORDS || gap >= SENTENCE_GAP_S))) {
                close();
                count = 1;
                line_start = word.start;
            } else {
                text += ' ';
                ++count;
            }
        }
        text.append(piece);
        // A word whose end lies before its start counts as ending where it starts, so the next gap
        // is not overstated.
        previous_end = std::max(word.end, word.start);
    }
    close();
    return lines;
}

} // namespace speech_file
