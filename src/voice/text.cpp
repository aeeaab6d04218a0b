/*
 * Turns written text into text a voice can say, and cuts text into pieces aimed at a size in
 * bytes. normalise strips markup, spells out course numbers, runs the shorthand rules, then
 * replaces symbols and tidies white space; the order matters, because a rule may rely on what an
 * earlier one has consumed or left. The pattern rules run over the whole string through
 * replace_all, with each compiled pattern kept in a static cell. Scanning and matching need valid
 * UTF-8, so normalise, spoken_shorthand and sentences first pass their input through
 * util::utf8_lossy. sentences is a separate step that can take any text.
 */
#include "voice/text.h"

#include "log.h"
#include "util/text.h"

// Has to stand before the include: pcre2.h takes from it which code unit width its plain names
// stand for, and 8 suits UTF-8.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace voice::text {
namespace {

constexpr std::string_view log_target = "voice::text";

// ---------------------------------------------------------------------------------------------
// UTF-8

// The start of the character that ends just before byte `i` (i > 0).
std::size_t previous_start(std::string_view s, std::size_t i) {
    // Continuation bytes have the form 10xxxxxx, and at most three are stepped over because a
    // UTF-8 character has no more than four bytes. For "é" (C3 A9) and i = 2, byte 1 is a
    // continuation, so the answer is 0.
    std::size_t j = i - 1;
    while (j > 0 && i - j < 4 && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80)
        --j;
    return j;
}

// The last white-space-separated word of `s`; empty when there is none.
std::string_view last_word(std::string_view s) {
    // Walks backwards twice: over trailing white space, then over the word itself. "See Dr. "
    // gives "Dr.", as a view into `s`.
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

// Counts a word on entering it and stops at the wanted one, so long text is not read to its end.
// "Hi there" with 3 wanted answers false.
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

// Digits captured by \d may be any Unicode decimal digit; only plain ASCII ones are numbers here, and a
// value that overflows is no number either.
std::optional<std::uint64_t> parse_u64(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    std::uint64_t n = 0;
    for (const char ch : s) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        const auto d = static_cast<std::uint64_t>(ch - '0');
        // Tested before multiplying: n * 10 + d fits exactly when n is at most (UINT64_MAX - d) /
        // 10.
        if (n > (UINT64_MAX - d) / 10)
            return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}

// Hours and minutes are at most two digits; a number that did not parse takes `fallback`, which the
// clock then refuses.
unsigned small_number(std::optional<std::uint64_t> n, unsigned fallback) {
    // Callers pass 99 as the fallback, which is beyond both 23 hours and 59 minutes.
    return n && *n < 100 ? static_cast<unsigned>(*n) : fallback;
}

// Counts characters and not bytes, since a digit outside ASCII takes more than one byte.
std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += util::code_point_at(s, i).length)
        ++n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Patterns

struct CodeFree {
    // PCRE2 objects have to go back through the library's own free functions; these three types
    // let unique_ptr do that.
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
    // `code` is written inside this call_once, so a thread that has come through re may read it
    // without a lock.
    std::once_flag once;
    std::unique_ptr<pcre2_code, CodeFree> code;
};

// The patterns are fixed in the source, so one that does not compile is a programming error. The
// process ends with the pattern and the offset of the trouble on stderr instead of running without
// the rule.
[[noreturn]] void compile_failed(std::string_view pattern, int error, PCRE2_SIZE offset) {
    std::array<PCRE2_UCHAR, 256> message{};
    pcre2_get_error_message(error, message.data(), message.size());
    std::fputs(fmt::format("voice text regex: {} at {} in {}\n",
                           reinterpret_cast<const char*>(message.data()), offset, pattern)
                   .c_str(),
               stderr);
    std::abort();
}

// The pattern is used only on a cell's first call; later calls get the stored code whatever they
// pass. Each rule therefore needs a cell of its own.
const pcre2_code* re(PatternCell& cell, std::string_view pattern) {
    std::call_once(cell.once, [&] {
        // Line breaks are line feeds only, so that (?m)^ and . agree with how the text is written.
        std::unique_ptr<pcre2_compile_context, CompileContextFree> context(
            pcre2_compile_context_create(nullptr));
        if (context)
            pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
        int error = 0;
        PCRE2_SIZE offset = 0;
        // PCRE2_UTF makes the pattern work on characters instead of bytes. PCRE2_UCP gives \d, \s
        // and \b their Unicode meaning, which is why captured digits still go through parse_u64.
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                         PCRE2_UTF | PCRE2_UCP, &error, &offset, context.get());
        if (!code)
            compile_failed(pattern, error, offset);
        // The JIT is only a speed-up: where the system forbids it, the interpreter gives the same matches.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
        cell.code.reset(code);
    });
    return cell.code.get();
}

// The captures of one match, viewed in the subject.
class Match {
  public:
    // Holds views and a pointer into the match data, so it is good only while replace_all's
    // `write` runs; the next search overwrites the offsets. `count` is what pcre2_match returned,
    // one more than the highest group that was set.
    Match(std::string_view subject, const PCRE2_SIZE* ovector, int count)
        : m_subject(subject), m_ovector(ovector), m_count(count) {}

    // Group 0 is set in every successful match, so there is a value to dereference.
    std::string_view whole() const { return *group(0); }

    // Absent when the group took no part in the match (as opposed to matching empty text).
    std::optional<std::string_view> group(int i) const {
        // Unused groups at the end lie beyond the count, earlier ones are marked unset, and both
        // need the test. For "5 March" the day-month rule gets a count of 3, so its year, group 3,
        // is absent.
        if (i >= m_count || m_ovector[2 * i] == PCRE2_UNSET)
            return std::nullopt;
        return m_subject.substr(m_ovector[2 * i], m_ovector[2 * i + 1] - m_ovector[2 * i]);
    }

    // Merges an absent group with an empty one; group tells them apart.
    std::string_view text(int i) const { return group(i).value_or(std::string_view{}); }

  private:
    std::string_view m_subject;
    const PCRE2_SIZE* m_ovector;
    int m_count;
};

// Replaces every non-overlapping match, left to right, with what `write` appends for it. Text with no
// match is handed back as it came, without a copy.
template <typename Write> std::string replace_all(std::string text, const pcre2_code* code, Write&& write) {
    // Sized from the pattern, so there is room for all its groups and the result is not 0 for lack
    // of space.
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
        // The UTF-8 check is skipped, so the text must be valid and `offset` must stand at the
        // start of a character. Both hold: offset moves to the end of a match or over one whole
        // character. Searching the full text from an offset, not a cut-off rest, lets \b see the
        // character before it.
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
        // The match views `text` while the replacement goes to `out`, so nothing it looks at
        // changes under it. Replacements are not searched again by the same rule.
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
    // The stretch after the last match, or the unsearched rest when the search stopped on an
    // error.
    out.append(text, copied);
    return out;
}

// `$N` inserts group N; a group that took no part inserts nothing; `$$` is a dollar sign.
void expand(std::string_view templ, const Match& m, std::string& out) {
    // A `$` at the very end, or before anything but a digit or another `$`, is copied as it
    // stands.
    for (std::size_t i = 0; i < templ.size(); ++i) {
        const char ch = templ[i];
        if (ch != '$' || i + 1 >= templ.size()) {
            out += ch;
            continue;
        }
        if (templ[i + 1] == '$') {
            out += '$';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        int group = 0;
        // Takes as many digits as follow: "$12" is group 12, not group 1 and a "2". The bound
        // stops the number at three digits.
        while (j < templ.size() && templ[j] >= '0' && templ[j] <= '9' && group < 100)
            group = group * 10 + (templ[j++] - '0');
        if (j == i + 1) {
            out += ch;
            continue;
        }
        out.append(m.text(group));
        // Stops on the last digit, because the loop's own step moves past it.
        i = j - 1;
    }
}

std::string replace_template(std::string text, const pcre2_code* code, std::string_view templ) {
    return replace_all(std::move(text), code,
                       [templ](const Match& m, std::string& out) { expand(templ, m, out); });
}

// `from` must not be empty: find would match at the same place again and the loop would not end.
// Inserted text is not searched again, so `to` may contain `from`.
std::string replace_literal(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = text.find(from);
    if (pos == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t copied = 0;
    while (pos != std::string::npos) {
        out.append(text, copied, pos - copied);
        out.append(to);
        copied = pos + from.size();
        pos = text.find(from, copied);
    }
    out.append(text, copied);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Number words

constexpr std::array<std::string_view, 20> ones = {"zero",    "one",     "two",       "three",    "four",
                                                   "five",    "six",     "seven",     "eight",    "nine",
                                                   "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                   "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
// The first two are empty because cardinal reads everything below 20 from `ones`.
constexpr std::array<std::string_view, 10> tens = {"",      "",      "twenty",  "thirty", "forty",
                                                   "fifty", "sixty", "seventy", "eighty", "ninety"};

// A course number: four digits are read in pairs like a year, but 2000..2009 and the like read
// "twenty oh five" rather than as a plain number.
std::string course_number(std::uint64_t n) {
    // Three digits or five are read as a plain number: 101 gives "one hundred and one".
    if (n < 1000 || n > 9999)
        return cardinal(n);
    const std::uint64_t hi = n / 100;
    const std::uint64_t lo = n % 100;
    // 1100 gives "eleven hundred". When the first pair is a multiple of ten the plain reading is
    // used, so 2000 gives "two thousand" and not "twenty hundred".
    if (lo == 0)
        return hi % 10 != 0 ? fmt::format("{} hundred", cardinal(hi)) : cardinal(n);
    if (lo < 10)
        return fmt::format("{} oh {}", cardinal(hi), cardinal(lo));
    return fmt::format("{} {}", cardinal(hi), cardinal(lo));
}

// ---------------------------------------------------------------------------------------------
// Shorthand tables

// The month alternation shared by four date rules: short forms first; backtracking still lets a full
// name match whole where the short form would leave the rest of the pattern unmatched.
constexpr std::string_view month_alternation =
    R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sept|Sep|Oct|Nov|Dec|January|February|March|April|June|July|August|September|October|November|December)\.?)";
// A change to the list's length stops the build until this figure is changed too.
static_assert(month_alternation.size() == 139);

// The alternation brings a capturing group of its own, numbered after those opened in `before`.
// Adding a group there shifts the numbers the writers below use.
std::string with_months(std::string_view before, std::string_view after) {
    return fmt::format("{}{}{}", before, month_alternation, after);
}

// Indexed by month number minus one; month_name also searches it for full names.
constexpr std::array<std::string_view, 12> months_by_number = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Case-sensitive, with the same eleven short forms as the weekday pattern. An unknown word comes
// back as a view of the argument.
std::string_view weekday_name(std::string_view abbreviation) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> weekdays = {{
        {"Mon", "Monday"},
        {"Tues", "Tuesday"},
        {"Tue", "Tuesday"},
        {"Wed", "Wednesday"},
        {"Weds", "Wednesday"},
        {"Thurs", "Thursday"},
        {"Thur", "Thursday"},
        {"Thu", "Thursday"},
        {"Fri", "Friday"},
        {"Sat", "Saturday"},
        {"Sun", "Sunday"},
    }};
    for (const auto& [short_name, full] : weekdays)
        if (short_name == abbreviation)
            return full;
    return abbreviation;
}

// Whether a time-range side looks like a clock time (a colon, or an am/pm mark).
bool looks_like_time(std::string_view s) {
    // Testing for an "m" is enough, as a range side holds nothing but digits, a colon, white
    // space, dots and an am or pm mark.
    for (const char ch : s)
        if (ch == ':' || util::ascii_lower(ch) == 'm')
            return true;
    return false;
}

// The internal steps take text already known to be valid UTF-8.
std::string shorthand_of_valid(std::string s) {
    // Matched as they stand, case included. The space in "w/ " keeps "w/e" as it is.
    s = replace_literal(std::move(s), "w/o ", "without ");
    s = replace_literal(std::move(s), "w/ ", "with ");
    s = replace_literal(std::move(s), "b/c", "because");
    s = replace_literal(std::move(s), "Q&A", "Q and A");

    // A weekday before a date: "Mon, 5 March" becomes "Monday 5 March", and the date rule reads the rest.
    static PatternCell weekday_cell;
    // Group 2, a digit or a month, is there to prove that a date follows, and the writer puts it
    // back. "Sat in" has neither and stays.
    static const std::string weekday_pattern =
        with_months(R"(\b(Mon|Tues|Tue|Weds|Wed|Thurs|Thur|Thu|Fri|Sat|Sun)\.?,?\s+(\d|)", ")");
    s = replace_all(std::move(s), re(weekday_cell, weekday_pattern), [](const Match& m, std::string& out) {
        out += weekday_name(m.text(1));
        out += ' ';
        out += m.text(2);
    });

    // Day, month and an optional year.
    static PatternCell day_month_cell;
    // Groups are day, month and year. "3rd Mar 2024" becomes "the third of March twenty
    // twenty-four"; with the numbers in words, the later rules find no digits in it to read again.
    static const std::string day_month_pattern =
        with_months(R"(\b(\d{1,2})(?:st|nd|rd|th)?\s+)", R"((?:,?\s+(\d{4}))?\b)");
    s = replace_all(
        std::move(s), re(day_month_cell, day_month_pattern), [](const Match& m, std::string& out) {
            const auto day = parse_u64(m.text(1));
            const auto month = month_name(m.text(2));
            // The pattern lets 0 and 32 to 99 through as days, so the range is tested here and
            // such text is left as written.
            if (!day || *day < 1 || *day > 31 || !month) {
                out += m.whole();
                return;
            }
            if (const auto y = m.group(3))
                out += fmt::format("the {} of {} {}", ordinal(*day), *month, year(parse_u64(*y).value_or(0)));
            else
                out += fmt::format("the {} of {}", ordinal(*day), *month);
        });

    // Month, day and an optional year.
    static PatternCell month_day_cell;
    // The \b after the day keeps "March 2024" from being taken as day 20; that text is left for
    // the month and year rule. "March 5, 2024" becomes "March the fifth, twenty twenty-four".
    static const std::string month_day_pattern =
        with_months(R"(\b)", R"(\s+(\d{1,2})(?:st|nd|rd|th)?\b(?:,?\s+(\d{4})\b)?)");
    s = replace_all(
        std::move(s), re(month_day_cell, month_day_pattern), [](const Match& m, std::string& out) {
            const auto month = month_name(m.text(1));
            const auto day = parse_u64(m.text(2));
            if (!day || *day < 1 || *day > 31 || !month) {
                out += m.whole();
                return;
            }
            if (const auto y = m.group(3))
                out += fmt::format("{} the {}, {}", *month, ordinal(*day), year(parse_u64(*y).value_or(0)));
            else
                out += fmt::format("{} the {}", *month, ordinal(*day));
        });

    // Month and year.
    static PatternCell month_year_cell;
    static const std::string month_year_pattern = with_months(R"(\b)", R"(\s+(\d{4})\b)");
    s = replace_all(std::move(s), re(month_year_cell, month_year_pattern),
                    [](const Match& m, std::string& out) {
                        const auto month = month_name(m.text(1));
                        if (!month) {
                            out += m.whole();
                            return;
                        }
                        out += fmt::format("{} {}", *month, year(parse_u64(m.text(2)).value_or(0)));
                    });

    // A time word before a month abbreviation ("by Oct", "mid-Sep"). May is left out: "by May" is as
    // likely the verb.
    static PatternCell time_word_cell;
    // The dot is consumed only when a word character follows it directly, so the full stop of "by
    // Oct." stays to end the sentence. The time word may have any case, the month must be
    // capitalised.
    s = replace_all(
        std::move(s),
        re(time_word_cell,
           R"((?i:\b(in|by|until|till|from|since|before|after|of|early|mid|late|this|next|last|end of|start of))([\s-])(Jan|Feb|Mar|Apr|Jun|Jul|Aug|Sept|Sep|Oct|Nov|Dec)\.?\b)"),
        [](const Match& m, std::string& out) {
            out += m.text(1);
            out += m.text(2);
            out += month_name(m.text(3)).value_or(m.text(3));
        });

    // Numeric dates, day first.
    static PatternCell numeric_date_cell;
    s = replace_all(std::move(s), re(numeric_date_cell, R"(\b(\d{1,2})/(\d{1,2})/(\d{4}|\d{2})\b)"),
                    [](const Match& m, std::string& out) {
                        const auto day = parse_u64(m.text(1));
                        const auto month = parse_u64(m.text(2));
                        // "3/25/2024" would need month 25, so it stays as written and is not read
                        // month first. The test also keeps the month index below in range.
                        if (!day || *day < 1 || *day > 31 || !month || *month < 1 || *month > 12) {
                            out += m.whole();
                            return;
                        }
                        std::uint64_t y = parse_u64(m.text(3)).value_or(0);
                        // Two digits mean this century: in "5/3/24" the 24 becomes 2024, giving
                        // "the fifth of March twenty twenty-four".
                        if (char_count(m.text(3)) == 2)
                            y += 2000;
                        out += fmt::format("the {} of {} {}", ordinal(*day), months_by_number[*month - 1],
                                           year(y));
                    });

    // Time ranges: only when one side is plainly a clock time, so "3-4" and "2020-21" stay.
    static PatternCell range_cell;
    // Has to run before the two clock rules, which turn the digits into words this pattern could
    // not match. "9-10am" becomes "9 to 10am" here and "9 to ten A M" after the next rule.
    s = replace_all(
        std::move(s),
        re(range_cell,
           R"(\b(\d{1,2}(?::\d{2})?\s?(?i:[ap]\.?m\.?)?)\s?[-–]\s?(\d{1,2}(?::\d{2})?\s?(?i:[ap]\.?m\.?)?)\b)"),
        [](const Match& m, std::string& out) {
            if (looks_like_time(m.text(1)) || looks_like_time(m.text(2)))
                out += fmt::format("{} to {}", m.text(1), m.text(2));
            else
                out += m.whole();
        });

    // Times with am or pm.
    static PatternCell half_day_cell;
    // Comes before the colon rule, which would take the "3:30" out of "3:30 pm" and leave the mark
    // behind. Here it becomes "three thirty P M".
    s = replace_all(std::move(s), re(half_day_cell, R"((?i)\b(\d{1,2})(?::(\d{2}))?\s?([ap])\.?m\b\.?)"),
                    [](const Match& m, std::string& out) {
                        const unsigned hour = small_number(parse_u64(m.text(1)), 99);
                        const auto minute_text = m.group(2);
                        // "7pm" has no minute group and counts as minute 0, while minutes that did
                        // not parse become 99 and make clock refuse.
                        const unsigned minute = minute_text ? small_number(parse_u64(*minute_text), 99) : 0;
                        const std::string_view half = util::ascii_lower(m.text(3).front()) == 'p' ? "pm" : "am";
                        if (const auto words = clock(hour, minute, half))
                            out += *words;
                        else
                            out += m.whole();
                    });

    // Colon times. A one-digit hour is read as said ("three thirty"); a two-digit or afternoon hour is a
    // 24-hour time and gets its A M or P M.
    static PatternCell colon_cell;
    s = replace_all(std::move(s), re(colon_cell, R"(\b(\d{1,2}):(\d{2})\b)"),
                    [](const Match& m, std::string& out) {
                        const unsigned hour = small_number(parse_u64(m.text(1)), 99);
                        const unsigned minute = small_number(parse_u64(m.text(2)), 99);
                        // The length of the written hour decides: "9:05" gives "nine oh five", but
                        // "09:05" goes to clock and gives "nine oh five A M". A minute of 60 or
                        // more leaves the text alone either way.
                        if (hour <= 11 && m.text(1).size() == 1) {
                            if (minute == 0)
                                out += fmt::format("{} o'clock", cardinal(hour));
                            else if (minute < 10)
                                out += fmt::format("{} oh {}", cardinal(hour), cardinal(minute));
                            else if (minute < 60)
                                out += fmt::format("{} {}", cardinal(hour), cardinal(minute));
                            else
                                out += m.whole();
                            return;
                        }
                        if (const auto words = clock(hour, minute))
                            out += *words;
                        else
                            out += m.whole();
                    });

    // Dollar amounts.
    static PatternCell dollar_cell;
    // The alternative with commas comes first; otherwise \d+ would settle for the 1 of "$1,234".
    // "$1,234.50" becomes "one thousand two hundred and thirty-four dollars fifty".
    s = replace_all(
        std::move(s), re(dollar_cell, R"((?:\b(US|AU|A))?\$(\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d{2}))?\b)"),
        [](const Match& m, std::string& out) {
            const std::string_view prefix = m.text(1);
            const std::string_view unit = prefix == "US"                    ? "U S dollar"
                                          : prefix == "A" || prefix == "AU" ? "Australian dollar"
                                                                            : "dollar";
            // parse_u64 takes digits only, so the commas have to go first.
            std::string digits;
            for (const char ch : m.text(2))
                if (ch != ',')
                    digits += ch;
            const std::uint64_t whole = parse_u64(digits).value_or(0);
            const std::string units = whole == 1 ? std::string(unit) : fmt::format("{}s", unit);
            const std::uint64_t cents = m.group(3) ? parse_u64(*m.group(3)).value_or(0) : 0;
            // Below one dollar just the cents are said: "$0.50" gives "fifty cents". Zero cents
            // are left out, so "$5.00" gives "five dollars".
            if (cents != 0 && whole == 0)
                out += cents == 1 ? std::string("one cent") : fmt::format("{} cents", cardinal(cents));
            else if (cents != 0)
                out += fmt::format("{} {} {}", cardinal(whole), units, cardinal(cents));
            else
                out += fmt::format("{} {}", cardinal(whole), units);
        });

    static PatternCell percent_cell;
    // The number stays in digits: "12.5%" becomes "12.5 percent".
    s = replace_template(std::move(s), re(percent_cell, R"((\d+(?:\.\d+)?)\s?%)"), "$1 percent");

    static PatternCell semester_cell;
    // "S1", "Sem 2" and "Sem. 2" match; "S3" and "S10" do not, as just a lone 1 or 2 is accepted.
    s = replace_all(std::move(s), re(semester_cell, R"(\b(?:S|Sem\.?\s?)([12])\b)"),
                    [](const Match& m, std::string& out) {
                        out += fmt::format("semester {}", cardinal(parse_u64(m.text(1)).value_or(1)));
                    });

    static PatternCell duration_cell;
    s = replace_all(
        std::move(s), re(duration_cell, R"(\b(\d+)\s?(hrs?|mins?|secs?)\b)"),
        [](const Match& m, std::string& out) {
            const char first = m.text(2).front();
            const std::string_view unit = first == 'h' ? "hour" : first == 'm' ? "minute" : "second";
            // A number that did not parse is not equal to 1 and takes the plural. "1 hr" gives "1
            // hour", "90 mins" gives "90 minutes".
            const bool one = parse_u64(m.text(1)) == std::optional<std::uint64_t>(1);
            out += fmt::format("{} {}{}", m.text(1), unit, one ? "" : "s");
        });

    static PatternCell slash_cell;
    // Two letters are asked for on each side, so "read/write" becomes "read or write" while "n/a"
    // and "km/h" stay.
    s = replace_template(std::move(s), re(slash_cell, R"(\b([A-Za-z]{2,})/([A-Za-z]{2,})\b)"), "$1 or $2");

    static PatternCell tutorial_cell;
    // The captured first letter keeps its case and a final "s" is carried over: "Tuts" becomes
    // "Tutorials". The lecture rule below works the same way.
    s = replace_all(std::move(s), re(tutorial_cell, R"(\b([Tt])uts?\b)"),
                    [](const Match& m, std::string& out) {
                        out += fmt::format("{}utorial{}", m.text(1), m.whole().back() == 's' ? "s" : "");
                    });

    static PatternCell lecture_cell;
    s = replace_all(std::move(s), re(lecture_cell, R"(\b([Ll])ecs?\b)"),
                    [](const Match& m, std::string& out) {
                        out += fmt::format("{}ecture{}", m.text(1), m.whole().back() == 's' ? "s" : "");
                    });

    // The spaces around these words stand in for word boundaries, so "R&D" is left alone.
    s = replace_literal(std::move(s), " & ", " and ");
    s = replace_literal(std::move(s), "approx. ", "approximately ");
    s = replace_literal(std::move(s), "approx ", "approximately ");
    s = replace_literal(std::move(s), " avg ", " average ");
    s = replace_literal(std::move(s), " pls ", " please ");
    s = replace_literal(std::move(s), " thx", " thanks");
    return s;
}

// Pictographs, emoji, dingbats and the joiners that glue emoji sequences have nothing to say.
bool is_unspoken(char32_t c) {
    // U+200D joins the parts of an emoji sequence and U+FE0F selects the emoji form; without their
    // pictographs they would be stray invisible characters.
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || c == 0x200D || c == 0xFE0F;
}

// The first loop looks for something to drop, so plain text is handed back without a copy. The
// second builds the copy from that point on.
std::string drop_unspoken(std::string s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const util::CodePoint c = util::code_point_at(s, i);
        if (is_unspoken(c.value))
            break;
        i += c.length;
    }
    if (i == s.size())
        return s;
    std::string out(s, 0, i);
    while (i < s.size()) {
        const util::CodePoint c = util::code_point_at(s, i);
        if (!is_unspoken(c.value))
            out.append(s, i, c.length);
        i += c.length;
    }
    return out;
}

// A run of white space becomes one space, written only once another character follows, so both
// ends come out trimmed: " a \n b " gives "a b". Line breaks go as well, so in normalised text the
// punctuation marks alone end a sentence.
std::string collapse_space(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool pending_space = false;
    for (std::size_t i = 0; i < s.size();) {
        const util::CodePoint c = util::code_point_at(s, i);
        if (util::is_unicode_space(c.value)) {
            pending_space = !out.empty();
        } else {
            if (pending_space)
                out += ' ';
            pending_space = false;
            out.append(s.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

// Kept in lower case and with their dot, as is_abbreviation compares the whole last word.
constexpr std::array<std::string_view, 10> abbreviations = {"dr.", "mr.",  "ms.",  "st.",   "no.",
                                                            "vs.", "mrs.", "fig.", "prof.", "approx."};

bool is_abbreviation(std::string_view word) {
    // The longest entry, "approx.", has seven bytes; a longer one would need this limit raised.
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

// A mark is a candidate only; sentences also asks for white space or the end of the text after it.
bool is_sentence_end(char32_t c) {
    return c == '\n' || c == '!' || c == '.' || c == ';' || c == '?';
}

// The sizes are unsigned, so the smaller has to be taken from the larger or the result would wrap.
std::size_t distance(std::size_t a, std::size_t b) {
    return a > b ? a - b : b - a;
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::string cardinal(std::uint64_t n) {
    // Each range names its leading part and calls back for the rest: 345 gives "three hundred" and
    // then "and forty-five".
    if (n < 20)
        return std::string(ones[n]);
    if (n < 100)
        return n % 10 == 0 ? std::string(tens[n / 10]) : fmt::format("{}-{}", tens[n / 10], ones[n % 10]);
    if (n < 1000) {
        std::string words = fmt::format("{} hundred", ones[n / 100]);
        return n % 100 == 0 ? words : fmt::format("{} and {}", words, cardinal(n % 100));
    }
    if (n < 1'000'000) {
        std::string words = fmt::format("{} thousand", cardinal(n / 1000));
        const std::uint64_t rest = n % 1000;
        if (rest == 0)
            return words;
        // A rest below one hundred needs the "and": 1005 gives "one thousand and five", 1234 gives
        // "one thousand two hundred and thirty-four".
        return rest < 100 ? fmt::format("{} and {}", words, cardinal(rest))
                          : fmt::format("{} {}", words, cardinal(rest));
    }
    // From one million on the number comes back as digits.
    return std::to_string(n);
}

std::string ordinal(std::uint64_t n) {
    // Only the last word changes, so the number is cut after its last space or hyphen: 21 splits
    // into "twenty-" and "one" and gives "twenty-first".
    const std::string words = cardinal(n);
    const std::size_t cut = words.find_last_of(" -");
    const std::string_view head =
        cut == std::string::npos ? std::string_view{} : std::string_view(words).substr(0, cut + 1);
    const std::string_view tail =
        cut == std::string::npos ? std::string_view(words) : std::string_view(words).substr(cut + 1);
    // Words not listed take a plain "th" or the "y" rule below: "fourth", "one hundredth".
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> irregular = {{
        {"one", "first"},
        {"two", "second"},
        {"three", "third"},
        {"five", "fifth"},
        {"eight", "eighth"},
        {"nine", "ninth"},
        {"twelve", "twelfth"},
    }};
    for (const auto& [plain, nth] : irregular)
        if (tail == plain)
            return fmt::format("{}{}", head, nth);
    // The round tens end in "y": "thirty" gives "thirtieth".
    if (!tail.empty() && tail.back() == 'y')
        return fmt::format("{}{}ieth", head, tail.substr(0, tail.size() - 1));
    return fmt::format("{}{}th", head, tail);
}

std::string year(std::uint64_t n) {
    // Plain numbers outside 1100 to 2099 and for 2000 to 2009: 2005 gives "two thousand and five",
    // where course_number says "twenty oh five".
    if ((n >= 2000 && n <= 2009) || n < 1100 || n >= 2100)
        return cardinal(n);
    const std::uint64_t hi = n / 100;
    const std::uint64_t lo = n % 100;
    // Reached for 1100 to 1900 only, as 2000 has returned above: 1900 gives "nineteen hundred".
    if (lo == 0)
        return fmt::format("{} hundred", cardinal(hi));
    if (lo < 10)
        return fmt::format("{} oh {}", cardinal(hi), cardinal(lo));
    return fmt::format("{} {}", cardinal(hi), cardinal(lo));
}

// With `half` the hour runs from 1 to 12, without it from 0 to 23. An empty answer means this is
// no time of day, and the rules above then keep the text as written.
std::optional<std::string> clock(unsigned hour, unsigned minute, std::optional<std::string_view> half) {
    if (minute >= 60)
        return std::nullopt;
    unsigned hour24 = hour;
    if (half) {
        // "p.m.", "PM" and "pm" all come down to "pm"; anything else is refused.
        std::string mark;
        for (const char ch : *half)
            if (ch != '.')
                mark += util::ascii_lower(ch);
        if (mark != "am" && mark != "pm")
            return std::nullopt;
        if (hour < 1 || hour > 12)
            return std::nullopt;
        if (mark == "pm") {
            if (hour == 12 && minute == 0)
                return "midday";
            // Twelve is the exception in both halves: 12 pm stays 12 and 12 am becomes 0, while 3
            // pm becomes 15.
            hour24 = hour == 12 ? 12 : hour + 12;
        } else {
            if (hour == 12 && minute == 0)
                return "midnight";
            hour24 = hour == 12 ? 0 : hour;
        }
    } else {
        if (hour > 23)
            return std::nullopt;
        if (hour == 0 && minute == 0)
            return "midnight";
        if (hour == 12 && minute == 0)
            return "midday";
    }
    // Hours 0 and 12 are both said as twelve, and 15 as three. The 24-hour value is kept to choose
    // between A M and P M.
    const unsigned hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    std::string minutes;
    // Minute 0 adds nothing, so 15:00 gives "three P M".
    if (minute >= 1 && minute <= 9)
        minutes = fmt::format(" oh {}", cardinal(minute));
    else if (minute >= 10)
        minutes = fmt::format(" {}", cardinal(minute));
    return fmt::format("{}{} {}", cardinal(hour12), minutes, hour24 < 12 ? "A M" : "P M");
}

std::optional<std::string_view> month_name(std::string_view text) {
    // Trailing dots are dropped, so "Sept." finds "September"; otherwise the match is exact, case
    // included. The answer views static text and outlives the argument.
    while (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> short_names = {{
        {"Jan", "January"},
        {"Feb", "February"},
        {"Mar", "March"},
        {"Apr", "April"},
        {"May", "May"},
        {"Jun", "June"},
        {"Jul", "July"},
        {"Aug", "August"},
        {"Sept", "September"},
        {"Sep", "September"},
        {"Oct", "October"},
        {"Nov", "November"},
        {"Dec", "December"},
    }};
    for (const auto& [short_name, full] : short_names)
        if (short_name == text)
            return full;
    for (const auto full : months_by_number)
        if (full == text)
            return full;
    return std::nullopt;
}

// The shorthand rules alone, without the markup removal and space collapsing of normalise. The
// text is made valid first because the pattern searches do not check it.
std::string spoken_shorthand(std::string_view text) {
    return shorthand_of_valid(util::utf8_lossy(text));
}

std::string normalise(std::string_view text) {
    std::string s = util::utf8_lossy(text);

    // Code is not read aloud. The match is lazy so that each pair of fences takes only its own block.
    static PatternCell fence_cell;
    // (?s) lets the dot cross line breaks. This must precede the emphasis rule, which would strip
    // the fences and leave the code to be read. The space keeps the words on either side apart.
    s = replace_template(std::move(s), re(fence_cell, R"((?s)```.*?```)"), " ");

    static PatternCell link_cell;
    // Keeps the label. It runs before the next rule, whose \S+ would swallow the closing bracket
    // along with the target.
    s = replace_template(std::move(s), re(link_cell, R"(\[([^\]]*)\]\([^)]*\))"), "$1");

    static PatternCell url_cell;
    s = replace_template(std::move(s), re(url_cell, R"(https?://\S+)"), "the link");

    static PatternCell citation_cell;
    // Drops "[3]" and "[1, 2]". Coming after the link rule, it does not take the label off a link
    // that is a number.
    s = replace_template(std::move(s), re(citation_cell, R"(\[\d+(?:,\s*\d+)*\])"), "");

    static PatternCell heading_cell;
    s = replace_template(std::move(s), re(heading_cell, R"((?m)^\s{0,3}#{1,6}\s*)"), "");

    static PatternCell list_cell;
    // White space is required after the marker, so a line that starts with "-5" or "3.5" keeps its
    // number.
    s = replace_template(std::move(s), re(list_cell, R"((?m)^\s*(?:[-*+•]|\d+[.)])\s+)"), "");

    // Two lower-case words joined by one underscore (an identifier) are read as two words; longer chains
    // lose their underscores with the emphasis marks below.
    static PatternCell snake_cell;
    // An underscore is a word character, so \b fails inside "a_b_c" and the chain does not match.
    // This runs before the emphasis rule, which would turn "read_file" into "readfile".
    s = replace_template(std::move(s), re(snake_cell, R"(\b([a-z]+)_([a-z]+)\b)"), "$1 $2");

    static PatternCell emphasis_cell;
    s = replace_template(std::move(s), re(emphasis_cell, R"([*_`~]+)"), "");

    static PatternCell todo_cell;
    s = replace_template(std::move(s), re(todo_cell, R"((?i)\bto-?do\b)"), "to do");

    static PatternCell course_cell;
    // "COMP2041" becomes "COMP twenty forty-one" and "MATH101" becomes "MATH one hundred and one".
    s = replace_all(
        std::move(s), re(course_cell, R"(\b([A-Z]{2,8})(\d{3,5})\b)"), [](const Match& m, std::string& out) {
            out += fmt::format("{} {}", m.text(1), course_number(parse_u64(m.text(2)).value_or(0)));
        });

    // With the emphasis marks gone, a date written "5 **March**" now matches. The text is already
    // valid, so the internal step is called directly.
    s = shorthand_of_valid(std::move(s));

    // The suffix is not checked against the number: "2th" is still read "second".
    static PatternCell ordinal_cell;
    // Has to follow the date rules, which need the digits of "5th March". Six digits at most keep
    // the number below a million, where cardinal still has words.
    s = replace_all(
        std::move(s), re(ordinal_cell, R"(\b(\d{1,6})(st|nd|rd|th)\b)"),
        [](const Match& m, std::string& out) { out += ordinal(parse_u64(m.text(1)).value_or(0)); });

    static PatternCell week_cell;
    s = replace_template(std::move(s), re(week_cell, R"(\b[Ww]k\s?(\d{1,2})\b)"), "week $1");

    s = replace_literal(std::move(s), "e.g.", "for example");
    s = replace_literal(std::move(s), "i.e.", "that is");
    s = replace_literal(std::move(s), "etc.", "et cetera");
    s = replace_literal(std::move(s), " vs. ", " versus ");
    s = replace_literal(std::move(s), " vs ", " versus ");
    // The added spaces may double up with those already there; collapse_space merges them at the
    // end.
    s = replace_literal(std::move(s), "\u2192", " to ");
    s = replace_literal(std::move(s), "\u2248", " about ");
    s = replace_literal(std::move(s), "\u00b1", " plus or minus ");
    // The spaced dash goes before the bare one, so that no space is left in front of the comma. An
    // en dash without spaces is kept, as in "2020–21".
    s = replace_literal(std::move(s), " \u2014 ", ", ");
    s = replace_literal(std::move(s), "\u2014", ", ");
    s = replace_literal(std::move(s), " \u2013 ", ", ");

    // Dropping an emoji can leave two spaces side by side, so the spacing is tidied last.
    s = drop_unspoken(std::move(s));
    return collapse_space(s);
}

void push_piece(std::vector<std::string>& pieces, std::string_view piece, std::size_t max) {
    if (piece.empty())
        return;
    if (piece.size() <= max) {
        pieces.emplace_back(piece);
        return;
    }
    // Sizes and cut points are in bytes. Cutting near the middle avoids a long piece followed by a
    // tiny rest.
    const std::size_t middle = piece.size() / 2;
    std::optional<std::size_t> best;
    const auto offer = [&](std::size_t point) {
        // Of two points equally near the middle, the earlier one stays.
        if (!best || distance(point, middle) < distance(*best, middle))
            best = point;
    };
    // Spaces are considered only when there is no comma to cut at. The cut falls after the comma:
    // "aaaa, bb cc" with a max of 8 gives "aaaa," and "bb cc".
    if (piece.find(", ") != std::string_view::npos) {
        for (std::size_t at = piece.find(", "); at != std::string_view::npos; at = piece.find(", ", at + 1))
            offer(at + 1);
    } else {
        for (std::size_t at = piece.find(' '); at != std::string_view::npos; at = piece.find(' ', at + 1))
            offer(at);
    }
    // The cut lies strictly inside the piece, so both halves are shorter and the recursion ends. A
    // piece with no place to cut is kept whole, longer than `max`, so that no text is lost.
    if (best && *best > 0 && *best < piece.size()) {
        push_piece(pieces, util::trim(piece.substr(0, *best)), max);
        push_piece(pieces, util::trim(piece.substr(*best)), max);
    } else {
        pieces.emplace_back(piece);
    }
}

std::vector<std::string> sentences(std::string_view input, std::size_t max) {
    const std::string text = util::utf8_lossy(input);
    const std::string_view view(text);

    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i < view.size();) {
        const util::CodePoint c = util::code_point_at(view, i);
        const std::size_t next = i + c.length;
        // Moved on before the tests, so that each `continue` below still advances.
        i = next;
        if (!is_sentence_end(c.value))
            continue;
        // "3.5", "e.g.x" and "U.S.A" go on: a sentence only ends before white space or the end.
        if (next < view.size() && !util::is_unicode_space(util::code_point_at(view, next).value))
            continue;
        const std::string_view buffer = view.substr(start, next - start);
        const std::string_view word = last_word(buffer);
        // `start` stays where it is, so "See Dr. Lee." grows on to its real end. last_word skips
        // white space, so a line break after "Dr." does not end the sentence either.
        if (!word.empty() && is_abbreviation(word))
            continue;
        push_piece(pieces, util::trim(buffer), max);
        start = next;
    }
    // Text after the last sentence end; an empty rest is ignored by push_piece.
    push_piece(pieces, util::trim(view.substr(start)), max);

    // Fragments of one or two words are held back and joined to what follows, so that the voice never
    // has to say "Hi." on its own.
    std::vector<std::string> chunks;
    std::optional<std::string> carry;
    for (std::string& piece : pieces) {
        // The sum must stay below `max` because the joining space adds one byte: 40 and 59 bytes
        // make exactly 100. A fragment that does not fit is sent on its own.
        if (!carry) {
            carry = std::move(piece);
        } else if (carry->size() + piece.size() < max) {
            *carry += ' ';
            *carry += piece;
        } else {
            chunks.push_back(std::move(*carry));
            carry = std::move(piece);
        }
        // "Hi." and "Yes." are held back and leave together with "We can go.", which brings the
        // count to three or more.
        if (has_at_least_words(*carry, 3)) {
            chunks.push_back(std::move(*carry));
            carry.reset();
        }
    }
    // A fragment left at the end has nothing after it, so it joins the last chunk if it fits: "We
    // can go now." takes in "Bye.".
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
