// The pieces of speakable text that its parts share: the PCRE2 patterns the rewrites run on, number
// parsing, and the shorthand rules that normalisation also applies. Internal to voice::text.
#pragma once

#include "voice/text.h"

#include "log.h"
#include "util/text.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace voice::text {

inline constexpr std::string_view log_target = "voice::text";

// ---------------------------------------------------------------------------------------------
// Patterns: PCRE2 in UTF mode. The subjects are valid UTF-8 (each public function repairs its input
// once, up front), so searches skip PCRE2's own UTF check, which would rescan the whole subject on
// every search.

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct CompileContextFree {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

// One compiled pattern, made by exactly one caller on first use while any concurrent first callers
// wait, and only read afterwards. Cells are function-local statics, constant-initialised.
struct PatternCell {
    std::once_flag once;
    std::unique_ptr<pcre2_code, CodeFree> code;
};

// The compiled pattern of `cell`, compiled on first use. A pattern that does not compile is a
// programming error: the process stops with PCRE2's message.
const pcre2_code* re(PatternCell& cell, std::string_view pattern);

// The captures of one match, viewed in the subject.
class Match {
  public:
    Match(std::string_view subject, const PCRE2_SIZE* ovector, int count)
        : m_subject(subject), m_ovector(ovector), m_count(count) {}

    std::string_view whole() const { return *group(0); }

    // Absent when the group took no part in the match (as opposed to matching empty text).
    std::optional<std::string_view> group(int i) const {
        if (i >= m_count || m_ovector[2 * i] == PCRE2_UNSET)
            return std::nullopt;
        return m_subject.substr(m_ovector[2 * i], m_ovector[2 * i + 1] - m_ovector[2 * i]);
    }

    std::string_view text(int i) const { return group(i).value_or(std::string_view{}); }

  private:
    std::string_view m_subject;
    const PCRE2_SIZE* m_ovector;
    int m_count;
};

// Replaces every non-overlapping match, left to right, with what `write` appends for it. Text with no
// match is handed back as it came, without a copy.
template <typename Write> std::string replace_all(std::string text, const pcre2_code* code, Write&& write) {
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) {
        tlog::warn(log_target, "no memory for a pattern search");
        return text;
    }
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    std::string out;
    bool matched = false;
    std::size_t copied = 0;
    std::size_t offset = 0;
    while (offset <= text.size()) {
        const int rc =
            pcre2_match(code, subject, text.size(), offset, PCRE2_NO_UTF_CHECK, data.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH)
            break;
        if (rc < 0) {
            // Only a resource limit can get here; the rest of the text is kept as it is.
            tlog::warn(log_target, "pattern search stopped with error {}", rc);
            break;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        const std::size_t start = ovector[0];
        const std::size_t end = ovector[1];
        if (!matched) {
            out.reserve(text.size() + text.size() / 8);
            matched = true;
        }
        out.append(text, copied, start - copied);
        write(Match(text, ovector, rc), out);
        copied = end;
        if (end > start) {
            offset = end;
        } else {
            // An empty match would be found again at the same place: step over one character.
            if (end >= text.size())
                break;
            offset = end + util::code_point_at(text, end).length;
        }
    }
    if (!matched)
        return text;
    out.append(text, copied);
    return out;
}

// Replaces every match with `templ`, where `$N` inserts group N, a group that took no part inserts
// nothing, and `$$` is a dollar sign.
std::string replace_template(std::string text, const pcre2_code* code, std::string_view templ);

// Replaces every occurrence of `from` with `to`.
std::string replace_literal(std::string text, std::string_view from, std::string_view to);

// ---------------------------------------------------------------------------------------------
// Numbers

// Digits captured by \d may be any Unicode decimal digit; only plain ASCII ones are numbers here, and a
// value that overflows is no number either.
using util::parse_u64;

// Hours and minutes are at most two digits; a number that did not parse takes `fallback`, which the
// clock then refuses.
unsigned small_number(std::optional<std::uint64_t> n, unsigned fallback);

// A course number: four digits are read in pairs like a year, but 2000..2009 and the like read
// "twenty oh five" rather than as a plain number.
std::string course_number(std::uint64_t n);

// ---------------------------------------------------------------------------------------------
// Shorthand

// `spoken_shorthand` for text already known to be valid UTF-8.
std::string shorthand_of_valid(std::string s);

} // namespace voice::text
