/*
 * Walks UTF-8 text held as plain bytes and decodes, checks, counts and trims it one sequence at a
 * time. The decoding rests on valid_sequence_length: code_point_at turns its answer into a value
 * and a length, and the counting, cutting and white space functions step by such lengths. The
 * trimming and cutting functions return views into the caller's bytes, so those bytes must outlive
 * the result. The number parser and the case-blind comparisons work on single bytes and give no
 * meaning to anything beyond ASCII.
 */
#include "util/text.h"

#include <charconv>
#include <cmath>

namespace util {

namespace {

// Length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there do not form one. The checks
// follow the Unicode table of well-formed sequences, so overlong forms and surrogates are invalid.
std::size_t valid_sequence_length(std::string_view s, std::size_t pos) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t n = s.size();
    const unsigned char c = b(pos);
    if (c < 0x80)
        return 1;
    // The bounds test comes first, so a sequence cut off by the end of the text fails instead of
    // being read past it.
    const auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
        return i < n && b(i) >= lo && b(i) <= hi;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(pos + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // After E0 the second byte starts at A0, since E0 9F BF would spell U+07FF, which fits in
        // two bytes. After ED it ends at 9F, since ED A0 80 would be the surrogate U+D800.
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return cont(pos + 1, lo, hi) && cont(pos + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // F0 90 80 80 is U+10000, the first value that needs four bytes, and F4 8F BF BF is
        // U+10FFFF, the last code point there is.
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(pos + 1, lo, hi) && cont(pos + 2) && cont(pos + 3) ? 4 : 0;
    }
    return 0;
}

// Length of the maximal prefix of an ill-formed sequence at `pos` (at least 1): the bytes that a
// well-formed sequence could still have started with. Each such prefix becomes one U+FFFD.
std::size_t invalid_prefix_length(std::string_view s, std::size_t pos) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const std::size_t n = s.size();
    const unsigned char c = b(pos);
    // The continuation bytes still wanted after the lead; lo and hi bound the first of them, the
    // later ones take the full 80 to BF. These ranges must stay the same as in
    // valid_sequence_length.
    std::size_t need = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2;
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3;
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 1;
    }
    std::size_t len = 1;
    // E2 82 41 stops with len 2, because 41 is no continuation byte. The caller then skips two
    // bytes and reads 41 as the letter A.
    for (std::size_t k = 0; k < need; ++k) {
        const std::size_t i = pos + len;
        const unsigned char l = k == 0 ? lo : 0x80;
        const unsigned char h = k == 0 ? hi : 0xBF;
        if (i >= n || b(i) < l || b(i) > h)
            break;
        ++len;
    }
    return len;
}

} // namespace

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    // A first guess at the size: a single bad byte grows to the three bytes of U+FFFD, so the
    // string may still have to grow.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Copy the longest valid stretch in one go; most input is entirely valid.
        std::size_t start = i;
        std::size_t len;
        // Stops at the end or at the first bad byte; when that byte comes first, the stretch
        // appended below is empty.
        while (i < bytes.size() && (len = valid_sequence_length(bytes, i)) != 0)
            i += len;
        out.append(bytes.substr(start, i - start));
        if (i < bytes.size()) {
            out.append("\xEF\xBF\xBD");
            i += invalid_prefix_length(bytes, i);
        }
    }
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t len = valid_sequence_length(bytes, i);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

// The value isn't checked, so a caller must not pass a surrogate or anything above U+10FFFF.
// U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Reads the byte at `pos` unconditionally, so `pos` must be less than the size of the text.
CodePoint code_point_at(std::string_view text, std::size_t pos) {
    const std::size_t len = valid_sequence_length(text, pos);
    const auto b = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i]));
    };
    switch (len) {
    case 1:
        return {b(0), 1};
    case 2:
        return {((b(0) & 0x1F) << 6) | (b(1) & 0x3F), 2};
    case 3:
        return {((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F), 3};
    case 4:
        return {((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F), 4};
    default:
        // A bad byte E9 reads as value E9, the same as the letter U+00E9, but with length 1
        // instead of 2. A value of 80 or more with length 1 therefore marks invalid input.
        return {b(0), 1};
    }
}

bool is_unicode_space(char32_t cp) {
    switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::size_t space_length_at(std::string_view text, std::size_t pos) {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80)
        return (c == ' ' || (c >= 0x09 && c <= 0x0D)) ? 1 : 0;
    // The lead bytes of the non-ASCII white space: C2 for U+0085 and U+00A0, E1 for U+1680, E2 for
    // U+2000 to U+205F, E3 for U+3000. Other text leaves here without being decoded, so a
    // character added to is_unicode_space needs its lead byte here as well.
    if (c != 0xC2 && c != 0xE1 && c != 0xE2 && c != 0xE3)
        return 0;
    const CodePoint cp = code_point_at(text, pos);
    return cp.length > 1 && is_unicode_space(cp.value) ? cp.length : 0;
}

std::string_view trim_start(std::string_view text) {
    std::size_t i = 0;
    std::size_t len;
    while (i < text.size() && (len = space_length_at(text, i)) != 0)
        i += len;
    return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        const unsigned char last = static_cast<unsigned char>(text[end - 1]);
        // An ASCII byte is never part of a longer sequence, so it can be judged without looking
        // further back.
        if (last < 0x80) {
            if (space_length_at(text, end - 1) == 0)
                break;
            --end;
            continue;
        }
        // Every non-ASCII white space character is two or three bytes long.
        std::size_t found = 0;
        // The length found must equal the distance to the end, so the character ends exactly
        // there. For E3 80 80 the try with 2 starts at a continuation byte and finds nothing, and
        // the try with 3 matches.
        for (std::size_t len : {std::size_t{2}, std::size_t{3}}) {
            if (end >= len && space_length_at(text.substr(0, end), end - len) == len) {
                found = len;
                break;
            }
        }
        if (found == 0)
            break;
        end -= found;
    }
    return text.substr(0, end);
}

std::size_t char_count(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += code_point_at(text, i).length)
        ++n;
    return n;
}

std::string_view first_chars(std::string_view text, std::size_t limit) {
    std::size_t pos = 0;
    // Steps over whole sequences, so the cut never splits a character; a limit beyond the end
    // gives the whole text.
    for (std::size_t n = 0; n < limit && pos < text.size(); ++n)
        pos += code_point_at(text, pos).length;
    return text.substr(0, pos);
}

std::string_view trim(std::string_view text) {
    return trim_end(trim_start(text));
}

std::string_view trim_start(std::string_view text, std::string_view bytes) {
    const std::size_t begin = text.find_first_not_of(bytes);
    return begin == std::string_view::npos ? std::string_view() : text.substr(begin);
}

std::string_view trim_end(std::string_view text, std::string_view bytes) {
    const std::size_t last = text.find_last_not_of(bytes);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view trim(std::string_view text, std::string_view bytes) {
    return trim_end(trim_start(text, bytes), bytes);
}

std::optional<std::uint64_t> parse_u64(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (!is_ascii_digit(c))
            return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as the product itself could wrap. With n at
        // 1844674407370955161 a last digit of 5 still passes and gives the largest 64-bit value,
        // while a 6 is refused.
        if (n > (UINT64_MAX - d) / 10)
            return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ascii_lower(c);
    return out;
}

// Differing sizes settle the answer at once. Non-ASCII bytes must match exactly, so É and é count
// as different.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

bool iends_with(std::string_view text, std::string_view suffix) {
    // The size test has to come first: without it the unsigned subtraction would wrap for a suffix
    // longer than the text.
    return text.size() >= suffix.size() && iequals(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace util
