/*
 * Pins what vt::spoken_shorthand makes of dates, times, money, units and abbreviations. Every test
 * fills a table of inputs with their full expected outputs and hands it to one helper, which calls
 * the function once per row. Rows whose output equals their input mark where a rule must hold
 * back, and they matter as much as the rewrites. Since whole strings are compared, a rule from one
 * group that starts to touch another group's input fails there too.
 */
#include "voice/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vt = voice::text;

namespace {
struct Case {
    const char* name;
    std::string input;
    std::string expected;
};

// Takes a half-open range, so arrays of different lengths can share it. The check is not fatal: a
// failing row is reported under its name and the rest still run.
void expect_all(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->name);
        EXPECT_EQ(vt::spoken_shorthand(c->input), c->expected);
    }
}
} // namespace

TEST(SpokenShorthand, DatesAreReadWithOrdinalsFullMonthsAndYearsInPairs) {
    // Days from 1 to 31 are accepted without asking whether the month has that day, so "31 Feb" is
    // read out while 0 and 32 stay. Slashed dates are day first: 12/25/2024 would need a month 25
    // and is left alone. Years are said in pairs, 2024 as twenty and twenty-four, and a two-digit
    // 24 is taken as 2024. "May" is also a verb, so "by" does not make it a month. The full stop
    // after "Fri" goes, but the one after "Feb" may end the sentence and is kept.
    const Case cases[] = {
        {"weekday before a date, then the date", "Mon, 5 March", "Monday the fifth of March"},
        {"weekday before an abbreviated month", "Tue 3 Sep", "Tuesday the third of September"},
        {"weekday with its full stop", "Fri. 1 Nov", "Friday the first of November"},
        {"weekday alone stays", "See you Mon", "See you Mon"},
        {"day, month and year", "5th March 2024", "the fifth of March twenty twenty-four"},
        {"no calendar check", "31 Feb", "the thirty-first of February"},
        {"day out of range stays", "32 March", "32 March"},
        {"day zero stays", "0 March", "0 March"},
        {"month, day and year", "March 5, 2024", "March the fifth, twenty twenty-four"},
        {"month and day", "Oct 11", "October the eleventh"},
        {"comma is written for a year even without one", "Jan 2nd 2025",
         "January the second, twenty twenty-five"},
        {"month and year", "Sept 2025", "September twenty twenty-five"},
        {"May with a year", "in May 2025", "in May twenty twenty-five"},
        {"time word before a month", "by Oct", "by October"},
        {"time word joined by a hyphen", "mid-Sep", "mid-September"},
        {"two-word time word", "end of Feb.", "end of February."},
        {"time words ignore case", "Until Dec", "Until December"},
        {"by May is not rewritten", "by May", "by May"},
        {"numeric date, day first", "25/12/2024", "the twenty-fifth of December twenty twenty-four"},
        {"numeric date with a two-digit year", "1/2/24", "the first of February twenty twenty-four"},
        {"month first stays", "12/25/2024", "12/25/2024"},
    };
    expect_all(std::begin(cases), std::end(cases));
}

TEST(SpokenShorthand, TimesAndRangesAreReadOnTheClock) {
    // A one-digit hour without am or pm could be either half of the day, so 9:05 gets no A M. Two
    // digits are read on the 24-hour clock: 09:30 is A M, and 14:45 becomes 14 - 12 = 2, P M.
    // Minutes below ten take "oh". A hyphen between bare numbers may mean something other than
    // time, so a range needs a colon or a pm on at least one side; in "2-4pm" the unmarked 2
    // remains a digit. Values off the clock, such as 24:00, 7:60 and 13pm, are not rewritten.
    const Case cases[] = {
        {"range of colon times", "10:00–11:30", "ten A M to eleven thirty A M"},
        {"range of pm times", "3pm-5pm", "three P M to five P M"},
        {"range with pm on one side only", "2-4pm", "2 to four P M"},
        {"range of bare numbers stays", "3-4", "3-4"},
        {"other bare range stays", "1-2", "1-2"},
        {"year range stays", "2020-21", "2020-21"},
        {"pm", "3pm", "three P M"},
        {"dotted am with minutes", "9:05 a.m.", "nine oh five A M"},
        {"twelve pm with a space", "12 pm", "midday"},
        {"twelve am", "12am", "midnight"},
        {"upper-case PM", "4:15 PM", "four fifteen P M"},
        {"thirteen pm stays", "13pm", "13pm"},
        {"one-digit hour as said", "3:30", "three thirty"},
        {"one-digit hour with oh", "9:05", "nine oh five"},
        {"one-digit hour on the hour", "7:00", "seven o'clock"},
        {"two-digit morning hour", "09:30", "nine thirty A M"},
        {"afternoon hour", "14:45", "two forty-five P M"},
        {"midnight", "00:00", "midnight"},
        {"midday", "12:00", "midday"},
        {"hour 24 stays", "24:00", "24:00"},
        {"minute 60 stays", "7:60", "7:60"},
    };
    expect_all(std::begin(cases), std::end(cases));
}

TEST(SpokenShorthand, MoneyPercentagesSemestersAndDurations) {
    // A part that is zero is dropped: $10.00 has no cents and $0.99 no dollars. Cents below ten
    // take no "oh", unlike minutes, so $1.05 ends in "five". The currency's country moves behind
    // the amount. Thousands commas are removed before reading; 1,250 is spelled out, but a million
    // comes out as plain digits. Percentages and durations keep their digits, and the unit follows
    // the number: 1 min is singular, 10 secs plural.
    const Case cases[] = {
        {"dollars", "$5", "five dollars"},
        {"one dollar", "$1", "one dollar"},
        {"dollars and cents", "$3.50", "three dollars fifty"},
        {"one dollar and cents", "$1.05", "one dollar five"},
        {"cents alone", "$0.99", "ninety-nine cents"},
        {"one cent", "$0.01", "one cent"},
        {"zero cents are not said", "$10.00", "ten dollars"},
        {"Australian dollars", "A$20", "twenty Australian dollars"},
        {"AU prefix", "AU$2", "two Australian dollars"},
        {"US dollars with thousands", "US$1,250", "one thousand two hundred and fifty U S dollars"},
        {"a million in digits", "$1,000,000", "1000000 dollars"},
        {"percentage", "50%", "50 percent"},
        {"percentage with decimals and a space", "12.5 %", "12.5 percent"},
        {"semester short form", "S1", "semester one"},
        {"semester with full stop", "Sem. 2", "semester two"},
        {"semester three is not one", "S3", "S3"},
        {"hours", "3hrs", "3 hours"},
        {"one minute", "1 min", "1 minute"},
        {"seconds", "10 secs", "10 seconds"},
        {"one hour", "1 hr", "1 hour"},
    };
    expect_all(std::begin(cases), std::end(cases));
}

TEST(SpokenShorthand, AbbreviationsSlashPairsAndLiteralShorthand) {
    // The literal replacements work on raw text, so "b/c" is found inside "ab/c" and leaves "a" +
    // "because". Other rules want whole words, which is why "Tutu" stays. "w/o" and "w/" are both
    // listed to show that the longer form is not taken for "w/" with an "o" behind it. "avg" and
    // "&" need a space on both sides, so "avg" at the start of the text is untouched; "Q&A" is an
    // exception of its own. The full stop of "approx." is taken along with the word.
    const Case cases[] = {
        {"slash pair", "pass/fail", "pass or fail"},
        {"single letters are not a slash pair", "a/b", "a/b"},
        {"tutorial", "Tut", "Tutorial"},
        {"tutorials", "tuts", "tutorials"},
        {"lecture", "Lec 3", "Lecture 3"},
        {"lectures", "lecs", "lectures"},
        {"words that merely start alike stay", "Tutu lecturer", "Tutu lecturer"},
        {"without", "w/o notes", "without notes"},
        {"with", "w/ notes", "with notes"},
        {"because", "b/c", "because"},
        {"step one applies inside words", "ab/c", "abecause"},
        {"Q and A", "Q&A", "Q and A"},
        {"ampersand between spaces", "this & that", "this and that"},
        {"ampersand inside a word stays", "R&D", "R&D"},
        {"approximately with a full stop", "approx. 5", "approximately 5"},
        {"approximately", "approx 5", "approximately 5"},
        {"average", "the avg mark", "the average mark"},
        {"average needs its spaces", "avg mark", "avg mark"},
        {"please", "send it pls now", "send it please now"},
        {"thanks", "ok thx", "ok thanks"},
    };
    expect_all(std::begin(cases), std::end(cases));
}
