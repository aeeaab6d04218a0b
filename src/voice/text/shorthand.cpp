// Spoken shorthand: weekdays, dates, time ranges, clock times, money, percentages, semesters,
// durations, slash pairs and study abbreviations, read as words.
#include "voice/text/parts.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace voice::text {
namespace {

// The month alternation shared by four date rules: short forms first; backtracking still lets a full
// name match whole where the short form would leave the rest of the pattern unmatched.
constexpr std::string_view month_alternation =
    R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sept|Sep|Oct|Nov|Dec|January|February|March|April|June|July|August|September|October|November|December)\.?)";
// Stops the build when the length of the list changes, so an edit to the months has to change this
// number with it.
static_assert(month_alternation.size() == 139);

// The alternation brings one capture group of its own, so the groups in `after` are numbered from
// one past it. With one group in `before`, the month is group 2 and the next one is group 3.
std::string with_months(std::string_view before, std::string_view after) {
    return fmt::format("{}{}{}", before, month_alternation, after);
}

// Indexed by the month number less one, so callers must check for 1 to 12 first.
constexpr std::array<std::string_view, 12> months_by_number = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Compares case exactly, as the weekday pattern does. The table has to hold each short form in
// that pattern; one that it lacks would be read out unexpanded.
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
    // The range pattern lets no letters into a side except those of an am or pm mark, so an "m" is
    // proof enough.
    for (const char ch : s)
        if (ch == ':' || util::ascii_lower(ch) == 'm')
            return true;
    return false;
}

} // namespace

// Each rule works on the output of the one before it, so their order matters: ranges are split
// while their times are still digits, and am/pm times are read before bare colon times. A callback
// that declines a match must append the whole match, because replace_all drops whatever isn't
// written back.
std::string shorthand_of_valid(std::string s) {
    s = replace_literal(std::move(s), "w/o ", "without ");
    s = replace_literal(std::move(s), "w/ ", "with ");
    s = replace_literal(std::move(s), "b/c", "because");
    s = replace_literal(std::move(s), "Q&A", "Q and A");

    // A weekday before a date: "Mon, 5 March" becomes "Monday 5 March", and the date rule reads the rest.
    static PatternCell weekday_cell;
    // Built once and kept, since re reads the pattern text only on its first call. Group 2 takes a
    // month name or just the first digit of the day: in "Mon, 15 March" the match is "Mon, 1",
    // which becomes "Monday 1", and the untouched "5 March" follows it.
    static const std::string weekday_pattern =
        with_months(R"(\b(Mon|Tues|Tue|Weds|Wed|Thurs|Thur|Thu|Fri|Sat|Sun)\.?,?\s+(\d|)", ")");
    s = replace_all(std::move(s), re(weekday_cell, weekday_pattern), [](const Match& m, std::string& out) {
        out += weekday_name(m.text(1));
        out += ' ';
        out += m.text(2);
    });

    // Day, month and an optional year.
    static PatternCell day_month_cell;
    // Groups are day, month and year. The closing \b makes the short forms fail inside longer
    // words: in "5 March" the "Mar" is followed by a letter, so matching falls back to the full
    // name, and "5 Marching" doesn't match at all.
    static const std::string day_month_pattern =
        with_months(R"(\b(\d{1,2})(?:st|nd|rd|th)?\s+)", R"((?:,?\s+(\d{4}))?\b)");
    s = replace_all(
        std::move(s), re(day_month_cell, day_month_pattern), [](const Match& m, std::string& out) {
            const auto day = parse_u64(m.text(1));
            const auto month = month_name(m.text(2));
            // \d{1,2} also lets through numbers that no month has, so "45 March" is put back as it
            // was. Digits that are not ASCII fail to parse and end here too.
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
    // Here the month is group 1 and the day group 2. The \b after the day keeps "March 2024" from
    // being read as March 20, which leaves it for the month and year rule.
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
    // Runs after both rules with a day, which take a following year along with their date, so this
    // one is left with a month and year that stand alone.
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
    // Only the time words ignore case; the month needs its capital, so "by oct" stays. The
    // separator is captured and written back, which keeps the hyphen of "mid-Sep". The final \b
    // gives back a full stop before a space, so in "by Oct. Then" it remains to end the sentence.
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
                        // The order is not swapped when the month is out of range: "3/14/2024"
                        // stays as written. The check also keeps the table index below within its
                        // twelve entries.
                        if (!day || *day < 1 || *day > 31 || !month || *month < 1 || *month > 12) {
                            out += m.whole();
                            return;
                        }
                        std::uint64_t y = parse_u64(m.text(3)).value_or(0);
                        // Two-digit years belong to the 2000s, so 24 becomes 2024. Characters are
                        // counted rather than bytes, because \d may match digits that take several
                        // bytes.
                        if (util::char_count(m.text(3)) == 2)
                            y += 2000;
                        out += fmt::format("the {} of {} {}", ordinal(*day), months_by_number[*month - 1],
                                           year(y));
                    });

    // Time ranges: only when one side is plainly a clock time, so "3-4" and "2020-21" stay.
    static PatternCell range_cell;
    // Either side may carry the mark: "3-4pm" becomes "3 to 4pm", and "4pm" is then read by the
    // next rule. Run later, this rule would find words where it needs digits.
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
    // Comes before the colon rule, which would otherwise take the "3:30" out of "3:30 pm" and
    // leave the "pm" behind.
    s = replace_all(std::move(s), re(half_day_cell, R"((?i)\b(\d{1,2})(?::(\d{2}))?\s?([ap])\.?m\b\.?)"),
                    [](const Match& m, std::string& out) {
                        const unsigned hour = small_number(parse_u64(m.text(1)), 99);
                        const auto minute_text = m.group(2);
                        // Missing minutes mean the full hour, so "3pm" asks for 3 and 0. Minutes
                        // that are present but don't parse become 99 instead, so they are not
                        // mistaken for a full hour.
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
                        // The length of the text picks the reading, not just the value: "3:05" is
                        // read here as "three oh five", while "03:05" goes on to clock.
                        if (hour <= 11 && m.text(1).size() == 1) {
                            // These cases run from the narrowest to the widest; minutes from 60 up
                            // fall through to the last one, so "3:75" is put back unchanged.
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
    // The form with thousands commas is tried before plain digits; in the other order "$1,500"
    // would match as "$1" and leave ",500" behind.
    s = replace_all(
        std::move(s), re(dollar_cell, R"((?:\b(US|AU|A))?\$(\d{1,3}(?:,\d{3})+|\d+)(?:\.(\d{2}))?\b)"),
        [](const Match& m, std::string& out) {
            const std::string_view prefix = m.text(1);
            // A missing prefix reads as empty text and so falls through to the plain dollar.
            const std::string_view unit = prefix == "US"                    ? "U S dollar"
                                          : prefix == "A" || prefix == "AU" ? "Australian dollar"
                                                                            : "dollar";
            std::string digits;
            for (const char ch : m.text(2))
                if (ch != ',')
                    digits += ch;
            // The commas had to go first, since parsing takes digits only: "1,500" is parsed as
            // 1500.
            const std::uint64_t whole = parse_u64(digits).value_or(0);
            const std::string units = whole == 1 ? std::string(unit) : fmt::format("{}s", unit);
            const std::uint64_t cents = m.group(3) ? parse_u64(*m.group(3)).value_or(0) : 0;
            // "$0.50" is read as cents alone, "$2.50" as dollars followed by the bare number of
            // cents, and "$2.00" or "$2" as dollars only. Cents of zero count as no cents.
            if (cents != 0 && whole == 0)
                out += cents == 1 ? std::string("one cent") : fmt::format("{} cents", cardinal(cents));
            else if (cents != 0)
                out += fmt::format("{} {} {}", cardinal(whole), units, cardinal(cents));
            else
                out += fmt::format("{} {}", cardinal(whole), units);
        });

    // The number stays in digits: "3.5 %" becomes "3.5 percent".
    static PatternCell percent_cell;
    s = replace_template(std::move(s), re(percent_cell, R"((\d+(?:\.\d+)?)\s?%)"), "$1 percent");

    static PatternCell semester_cell;
    // Takes "S1", "Sem 2" and "Sem. 1". The \b after the single digit leaves "S12" alone, and a
    // lower-case "s1" doesn't match.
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
            // A number too large to parse gives an empty optional, which differs from 1 and so
            // takes the plural. The digits themselves are copied from the text: "1 hr" becomes "1
            // hour" and "90 mins" becomes "90 minutes".
            const bool one = parse_u64(m.text(1)) == std::optional<std::uint64_t>(1);
            out += fmt::format("{} {}{}", m.text(1), unit, one ? "" : "s");
        });

    static PatternCell slash_cell;
    // Both sides need at least two letters, so "his/her" becomes "his or her" while "n/a" and
    // "km/h" stay.
    s = replace_template(std::move(s), re(slash_cell, R"(\b([A-Za-z]{2,})/([A-Za-z]{2,})\b)"), "$1 or $2");

    static PatternCell tutorial_cell;
    // The captured first letter keeps its case, and the last letter of the match decides the
    // plural: "Tuts" becomes "Tutorials".
    s = replace_all(std::move(s), re(tutorial_cell, R"(\b([Tt])uts?\b)"),
                    [](const Match& m, std::string& out) {
                        out += fmt::format("{}utorial{}", m.text(1), m.whole().back() == 's' ? "s" : "");
                    });

    static PatternCell lecture_cell;
    s = replace_all(std::move(s), re(lecture_cell, R"(\b([Ll])ecs?\b)"),
                    [](const Match& m, std::string& out) {
                        out += fmt::format("{}ecture{}", m.text(1), m.whole().back() == 's' ? "s" : "");
                    });

    // The spaces inside these literals stand in for word boundaries, so "AT&T" keeps its
    // ampersand. " thx" has none after it, which lets "thx!" match as well.
    s = replace_literal(std::move(s), " & ", " and ");
    s = replace_literal(std::move(s), "approx. ", "approximately ");
    s = replace_literal(std::move(s), "approx ", "approximately ");
    s = replace_literal(std::move(s), " avg ", " average ");
    s = replace_literal(std::move(s), " pls ", " please ");
    s = replace_literal(std::move(s), " thx", " thanks");
    return s;
}

// Full stops at the end are dropped before the lookup, so "Sept." gives "September"; case must
// match exactly. The names returned are literals, so they outlive the text passed in.
std::optional<std::string_view> month_name(std::string_view text) {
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

// The repair has to come first: replace_all tells PCRE2 to skip its UTF check, and searching
// malformed text that way is undefined.
std::string spoken_shorthand(std::string_view text) {
    return shorthand_of_valid(util::utf8_lossy(text));
}

} // namespace voice::text
