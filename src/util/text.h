// Text helpers for UTF-8 in std::string: validity, lossy decoding, Unicode white space (the
// White_Space property) and ASCII-only case folding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {


// Decodes bytes as UTF-8, each maximal invalid sequence becoming U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value.
void append_utf8(std::string& out, char32_t cp);

// The code point at `pos` and its length in bytes. An invalid or truncated sequence reads as its first
// byte with length 1, so a scan always moves on.
struct CodePoint {
    char32_t value;
    std::size_t length;
};
CodePoint code_point_at(std::string_view text, std::size_t pos);

bool is_unicode_space(char32_t cp);
// Byte length of the white space character starting at `pos`, or 0 when there is none.
std::size_t space_length_at(std::string_view text, std::size_t pos);

// The number of characters (Unicode scalar values, an invalid byte counting as one) of a text.
std::size_t char_count(std::string_view text);

// The first `limit` characters (Unicode scalar values, an invalid byte counting as one) of a text.
std::string_view first_chars(std::string_view text, std::size_t limit);

// Cut Unicode white space from the ends.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
// Cut the given ASCII bytes from the ends, for formats that define their own white space.
std::string_view trim(std::string_view text, std::string_view bytes);
std::string_view trim_start(std::string_view text, std::string_view bytes);
std::string_view trim_end(std::string_view text, std::string_view bytes);

inline bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}
inline bool is_ascii_alnum(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c);
}
inline bool is_hex_digit(char c) {
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hexadecimal digit, or -1 for any other character.
inline int hex_value(char c) {
    if (is_ascii_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
inline char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// A whole text of ASCII digits as a number; nothing for an empty text, any other character (a sign, a
// non-ASCII digit) or a value that overflows.
std::optional<std::uint64_t> parse_u64(std::string_view text);

std::string ascii_lower(std::string_view text);
bool iequals(std::string_view a, std::string_view b);
bool iends_with(std::string_view text, std::string_view suffix);

} // namespace util
