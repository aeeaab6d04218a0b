// Sentences: normalised text cut into chunks short enough to synthesise one at a time.
#include "voice/text.h"

#include "util/text.h"

#include <array>
#include <optional>

namespace voice::text {
namespace {

// The start of the character that ends just before byte `i` (i > 0).
std::size_t previous_start(std::string_view s, std::size_t i) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx), and no further than four bytes in all,
    // the longest a character can be.
    std::size_t j = i - 1;
    while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80)
        --j;
    return j;
}

// The last white-space-separated word of `s`; empty when there is none.
std::string_view last_word(std::string_view s) {
    // Walks backwards twice: first over trailing white space, then over the word itself, so "ask
    // Dr. " gives "Dr." with its full stop.
    std::size_t end = s.size();
    while (end > 0) {
        const std::size_t start = previous_start(s, end);
        if (!util::is_unicode_space(util::code_point_at(s, start).value))
            break;
        end = start;
    }
    std::size_t begin = end;
    while (begin > 0) {
        const std::size_t start = previous_start(s, begin);
        if (util::is_unicode_space(util::code_point_at(s, start).value))
            break;
        begin = start;
    }
    return s.substr(begin, end - begin);
}

// Counts a word where white space, or the start of the text, gives way to another character, and
// stops reading once `wanted` is reached.
bool has_at_least_words(std::string_view s, int wanted) {
    int words = 0;
    bool in_word = false;
    for (std::size_t i = 0; i < s.size();) {
        const util::CodePoint c = util::code_point_at(s, i);
        const bool space = util::is_unicode_space(c.value);
        if (!space && !in_word && ++words >= wanted)
            return true;
        in_word = !space;
        i += c.length;
    }
    return false;
}

// Entries are in lower case and keep their full stop, because the whole lowered word is compared
// with them.
constexpr std::array<std::string_view, 10> abbreviations = {"dr.", "mr.",  "ms.",  "st.",   "no.",
                                                            "vs.", "mrs.", "fig.", "prof.", "approx."};

bool is_abbreviation(std::string_view word) {
    // The longest entry, "approx.", has 7 bytes, so a longer word can't match and needn't be
    // copied.
    if (word.size() > 7)
        return false;
    std::string lower(word);
    for (char& ch : lower)
        ch = util::ascii_lower(ch);
    for (const auto a : abbreviations)
        if (a == lower)
            return true;
    return false;
}

bool is_sentence_end(char32_t c) {
    return c == '\n' || c == '!' || c == '.' || c == ';' || c == '?';
}

// Takes the smaller from the larger, as an unsigned difference would wrap round below zero.
std::size_t distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

} // namespace

// Halves a piece until each part fits in `max` bytes. A piece that offers no place to cut is kept
// whole, even when it is longer than `max`.
void push_piece(std::vector<std::string>& pieces, std::string_view piece, std::size_t max) {
    if (piece.empty())
        return;
    if (piece.size() <= max) {
        pieces.emplace_back(piece);
        return;
    }
    const std::size_t middle = piece.size() / 2;
    std::optional<std::size_t> best;
    const auto offer = [&](std::size_t point) {
        // On a tie the earlier point stays, because only a strictly nearer one replaces it.
        if (!best || distance(point, middle) < distance(*best, middle))
            best = point;
    };
    // Any comma is preferred to every space, however far it is from the middle. With a `max` of
    // 10, "aaaa, bbbb cccc" is cut at byte 5 into "aaaa," and "bbbb cccc": the comma stays on the
    // left and trimming drops the space.
    if (piece.find(", ") != std::string_view::npos) {
        for (std::size_t at = piece.find(", "); at != std::string_view::npos; at = piece.find(", ", at + 1))
            offer(at + 1);
    } else {
        for (std::size_t at = piece.find(' '); at != std::string_view::npos; at = piece.find(' ', at + 1))
            offer(at);
    }
    // A cut strictly inside the piece makes both parts shorter than it, which is what ends the
    // recursion.
    if (best && *best > 0 && *best < piece.size()) {
        push_piece(pieces, util::trim(piece.substr(0, *best)), max);
        push_piece(pieces, util::trim(piece.substr(*best)), max);
    } else {
        pieces.emplace_back(piece);
    }
}

// Works in two passes: the first cuts at sentence ends and lets push_piece split what is too long,
// the second joins short fragments again. Lengths are in bytes. Empty or blank input gives no
// chunks.
std::vector<std::string> sentences(std::string_view input, std::size_t max) {
    const std::string text = util::utf8_lossy(input);
    const std::string_view view(text);

    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < view.size();) {
        const util::CodePoint c = util::code_point_at(view, i);
        const std::size_t next = i + c.length;
        i = next;
        if (!is_sentence_end(c.value))
            continue;
        // "3.5", "e.g.x" and "U.S.A" go on: a sentence only ends before white space or the end.
        if (next < view.size() && !util::is_unicode_space(util::code_point_at(view, next).value))
            continue;
        const std::string_view buffer = view.substr(start, next - start);
        const std::string_view word = last_word(buffer);
        // `start` stays where it is, so the text before and after the abbreviation remains one
        // sentence: "Dr. Lee left." is cut only after "left."
        if (!word.empty() && is_abbreviation(word))
            continue;
        push_piece(pieces, util::trim(buffer), max);
        start = next;
    }
    // Whatever follows the last sentence end is kept too, even without a closing mark.
    push_piece(pieces, util::trim(view.substr(start)), max);

    // Fragments of one or two words are held back and joined to what follows, so that the voice never
    // has to say "Hi." on its own.
    std::vector<std::string> chunks;
    std::optional<std::string> carry;
    for (std::string& piece : pieces) {
        // The strict comparison below leaves room for the joining space: with a `max` of 20, parts
        // of 9 and 10 bytes make exactly 20.
        if (!carry) {
            carry = std::move(piece);
        } else if (carry->size() + piece.size() < max) {
            *carry += ' ';
            *carry += piece;
        } else {
            chunks.push_back(std::move(*carry));
            carry = std::move(piece);
        }
        // Three words are enough to stand alone. "Hi." waits, becomes "Hi. How are you?" and is
        // then sent off.
        if (has_at_least_words(*carry, 3)) {
            chunks.push_back(std::move(*carry));
            carry.reset();
        }
    }
    // A short fragment at the very end has nothing after it to join, so it goes onto the last
    // chunk if it fits there.
    if (carry) {
        if (!chunks.empty() && chunks.back().size() + carry->size() < max) {
            chunks.back() += ' ';
            chunks.back() += *carry;
        } else {
            chunks.push_back(std::move(*carry));
        }
    }
    return chunks;
}

} // namespace voice::text
