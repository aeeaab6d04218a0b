/*
 * Reduces raw UTF-8 text to a single accepted form, or to nothing when a rule fails. The checks
 * run from cheap to detailed: the size of the raw text, then trimming or stripping, then the
 * length and characters of what remains. Character rules work on code points read through
 * util::code_point_at, while the e-mail rules work on bytes once the text is known to be ASCII.
 * Nothing is kept between calls, and helpers that answer a view point into the caller's text, so
 * the canonical functions copy their result into a new string.
 */
#include "account/canonical.h"

#include "util/text.h"

#include <algorithm>

namespace account {

namespace {

// Raw limits apply before trimming and are larger than the final ones, so surrounding white space
// alone rarely refuses a value: a 254-character address may still carry 320 - 254 = 66 units of
// it.
constexpr std::size_t k_email_raw_units = 320;
constexpr std::size_t k_email_chars = 254;
constexpr std::size_t k_local_chars = 64;
constexpr std::size_t k_label_bytes = 63;
constexpr std::size_t k_name_raw_units = 200;
constexpr std::size_t k_name_chars = 80;
constexpr std::size_t k_email_code_raw_bytes = 32;
constexpr std::size_t k_reset_code_raw_bytes = 64;
// The letters I, L, O and U are absent. canonical_reset_code turns the first three into digits
// before it looks here; U has no substitute, so it refuses the code.
constexpr std::string_view k_reset_alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

// Calls `fn` with each code point of `text`.
template <typename F> void for_each_cp(std::string_view text, F&& fn) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto cp = util::code_point_at(text, pos);
        fn(cp.value);
        pos += cp.length;
    }
}

template <typename P> bool any_cp(std::string_view text, P&& pred) {
    bool found = false;
    // The walk cannot stop early, but once a match is found `pred` is no longer called.
    for_each_cp(text, [&](char32_t cp) { found = found || pred(cp); });
    return found;
}

// Text without every code point for which `drop` holds.
template <typename P> std::string without(std::string_view text, P&& drop) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto cp = util::code_point_at(text, pos);
        // Kept characters are copied as their original bytes, not encoded again.
        if (!drop(cp.value))
            out.append(text.substr(pos, cp.length));
        pos += cp.length;
    }
    return out;
}

bool email_char_allowed(char c) {
    // Bytes of non-ASCII characters fail here whether char is signed (they are negative) or
    // unsigned (they exceed 0x7e).
    if (c < 0x20 || c > 0x7e)
        return false;
    constexpr std::string_view refused = " \"()[],:;<>\\";
    return refused.find(c) == std::string_view::npos;
}

bool valid_domain(std::string_view domain) {
    for (char c : domain)
        if (!util::is_ascii_alnum(c) && c != '-' && c != '.')
            return false;
    std::size_t labels = 0;
    std::string_view last;
    std::string_view rest = domain;
    for (;;) {
        const auto dot = rest.find('.');
        // With no dot left, substr takes the whole rest as the final label. "uni.edu.au" gives
        // three labels and ends with "au"; a trailing or doubled dot gives an empty label and is
        // refused.
        const std::string_view label = rest.substr(0, dot);
        if (label.empty() || label.size() > k_label_bytes || label.front() == '-' || label.back() == '-')
            return false;
        ++labels;
        last = label;
        if (dot == std::string_view::npos)
            break;
        rest.remove_prefix(dot + 1);
    }
    if (labels < 2 || last.size() < 2)
        return false;
    return std::all_of(last.begin(), last.end(), util::is_ascii_letter);
}

// A trimmed, 1 to 80 character text free of forbidden characters, from a raw text of at most 200
// UTF-16 units; the common rule of names and typed university names.
std::optional<std::string> short_text(std::string_view text) {
    if (utf16_length(text) > k_name_raw_units)
        return std::nullopt;
    const std::string_view t = trim_ends(text);
    // Counted after trimming and in code points, so 80 emoji outside the basic plane pass: they
    // are 160 UTF-16 units, still under the raw limit of 200.
    const std::size_t n = char_length(t);
    if (n < 1 || n > k_name_chars || any_cp(t, is_forbidden_char))
        return std::nullopt;
    return std::string(t);
}

} // namespace

bool is_university_id(std::string_view id) {
    return std::find(k_university_ids.begin(), k_university_ids.end(), id) != k_university_ids.end();
}

bool is_trim_space(char32_t cp) {
    // U+FEFF is also a forbidden character. At the ends of a name trim_ends removes it; in the
    // middle it refuses the name.
    return cp == 0xFEFF || util::is_unicode_space(cp);
}

bool is_forbidden_char(char32_t cp) {
    return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F) || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xFEFF;
}

std::string_view trim_ends(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto cp = util::code_point_at(text, begin);
        if (!is_trim_space(cp.value))
            break;
        begin += cp.length;
    }
    // Walk forward, remembering where the last non-space character ended.
    std::size_t end = begin;
    // Only a non-space character moves `end`, so inner spaces stay and a trailing run is left out.
    // Text of white space alone gives an empty view.
    for (std::size_t pos = begin; pos < text.size();) {
        const auto cp = util::code_point_at(text, pos);
        pos += cp.length;
        if (!is_trim_space(cp.value))
            end = pos;
    }
    return text.substr(begin, end - begin);
}

std::size_t utf16_length(std::string_view text) {
    std::size_t n = 0;
    for_each_cp(text, [&](char32_t cp) { n += cp >= 0x10000 ? 2 : 1; });
    return n;
}

std::size_t char_length(std::string_view text) {
    std::size_t n = 0;
    for_each_cp(text, [&](char32_t) { ++n; });
    return n;
}

std::optional<std::string> canonical_email(std::string_view text) {
    if (utf16_length(text) > k_email_raw_units)
        return std::nullopt;
    const std::string_view t = trim_ends(text);
    if (t.empty() || char_length(t) > k_email_chars)
        return std::nullopt;
    // From here on the text is ASCII, so byte sizes equal character counts in the checks below.
    if (!std::all_of(t.begin(), t.end(), email_char_allowed))
        return std::nullopt;
    // The split is at the first "@"; a second one falls into the domain and is refused there.
    const auto at = t.find('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view local = t.substr(0, at);
    const std::string_view domain = t.substr(at + 1);
    if (local.empty() || local.size() > k_local_chars || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos)
        return std::nullopt;
    if (domain.find('@') != std::string_view::npos || !valid_domain(domain))
        return std::nullopt;
    return std::string(t);
}

std::optional<std::string> canonical_name(std::string_view text) {
    auto name = short_text(text);
    if (!name || name->find('@') != std::string::npos)
        return std::nullopt;
    return name;
}

std::optional<std::string> canonical_email_code(std::string_view text) {
    if (text.size() > k_email_code_raw_bytes)
        return std::nullopt;
    // "123-456" and " 123 456 " both become "123456". Any other character stays in the text and
    // fails the digit test.
    std::string code = without(text, [](char32_t cp) { return is_trim_space(cp) || cp == '-'; });
    if (code.size() != 6 || !std::all_of(code.begin(), code.end(), util::is_ascii_digit))
        return std::nullopt;
    return code;
}

std::optional<std::string> canonical_reset_code(std::string_view text) {
    if (text.size() > k_reset_code_raw_bytes)
        return std::nullopt;
    std::string code = without(text, [](char32_t cp) { return is_trim_space(cp) || cp == '-' || cp == '_'; });
    // Upper-casing comes first so that the substitutions also catch lower-case letters:
    // "abcd-e1o2-il" is stripped to "abcde1o2il" and becomes "ABCDE10211".
    for (char& c : code) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        if (c == 'I' || c == 'L')
            c = '1';
        else if (c == 'O')
            c = '0';
    }
    if (code.size() != 10)
        return std::nullopt;
    for (char c : code)
        if (k_reset_alphabet.find(c) == std::string_view::npos)
            return std::nullopt;
    return code;
}

std::optional<std::string> canonical_university_other(std::string_view text) {
    return short_text(text);
}

std::optional<University> canonical_university(std::string_view id, std::optional<std::string_view> other) {
    if (!is_university_id(id))
        return std::nullopt;
    if (id != k_other_university)
        return University{std::string(id), std::nullopt};
    // A missing typed name refuses the choice just as an invalid one does.
    if (!other)
        return std::nullopt;
    auto typed = canonical_university_other(*other);
    if (!typed)
        return std::nullopt;
    return University{std::string(id), std::move(typed)};
}

} // namespace account
