// The one accepted form of each field a student types into the account forms, and of the same fields
// in the server's answers. Each function answers the canonical text or nothing; the account commands
// turn nothing into their error code. The tests of each function run in a fixed order and every
// length limit is exact, because the order decides which message the student sees.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace account {

// The universities registry's ids: the default university first and "other" last.
inline constexpr std::array<std::string_view, 13> k_university_ids = {
    "usyd",   "uts",      "unsw", "mq",        "wsu", "anu",   "unimelb",
    "monash", "adelaide", "qut",  "newcastle", "acu", "other",
};
inline constexpr std::string_view k_other_university = "other";

// Exact match against the registry: lower case, no trimming.
bool is_university_id(std::string_view id);

// White space for trimming: the Unicode White_Space characters and the byte-order mark.
bool is_trim_space(char32_t cp);
// Control characters, zero-width and direction marks, line and paragraph separators, direction
// embeddings, overrides and isolates, and the byte-order mark.
bool is_forbidden_char(char32_t cp);
std::string_view trim_ends(std::string_view text);

// Lengths of UTF-8 text in UTF-16 units and in Unicode scalar values.
std::size_t utf16_length(std::string_view text);
std::size_t char_length(std::string_view text);

// An e-mail address, trimmed, letter case kept.
std::optional<std::string> canonical_email(std::string_view text);
// A person's name, trimmed.
std::optional<std::string> canonical_name(std::string_view text);
// The six digits of an e-mailed code, without white space or hyphens.
std::optional<std::string> canonical_email_code(std::string_view text);
// The ten characters of a reset code in upper case, with easily confused letters read as digits.
std::optional<std::string> canonical_reset_code(std::string_view text);
// A university name typed for "other", trimmed.
std::optional<std::string> canonical_university_other(std::string_view text);

struct University {
    std::string id;
    std::optional<std::string> other; // only for "other"
    bool operator==(const University&) const = default;
};
// A registry id; for "other" the typed name is required and kept, for any other id it is ignored.
std::optional<University> canonical_university(std::string_view id, std::optional<std::string_view> other);

} // namespace account
