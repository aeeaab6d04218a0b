// Speakable text: turns Markdown-flavoured prose into plain English words for the phonemiser, reads
// numbers, dates, times and money aloud, and cuts the result into chunks short enough to synthesise
// one at a time. Every function here is pure, safe to call from any thread, and never fails: text
// that is not valid UTF-8 has each broken sequence replaced by U+FFFD before it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voice::text {

// The chunk length, in bytes, that the voice commands ask `sentences` for.
inline constexpr std::size_t speech_chunk_limit = 240;

// Rewrites text for speech: drops code fences, link targets, citations, list and heading marks and
// emphasis; reads course codes, dates, times, money, ordinals and common shorthand as words; drops
// emoji; and collapses all white space to single spaces with none at either end.
std::string normalise(std::string_view text);

// The shorthand half of `normalise`: weekdays, dates, time ranges, clock times, dollar amounts,
// percentages, semesters, durations, slash pairs and a few study abbreviations.
std::string spoken_shorthand(std::string_view text);

// Number words, British style ("one hundred and five"); from a million up the digits are kept.
std::string cardinal(std::uint64_t n);
std::string ordinal(std::uint64_t n);
// Years in pairs ("nineteen oh five", "twenty twenty-four"), except 2000..2009 and values outside
// 1100..2099, which are read as plain numbers.
std::string year(std::uint64_t n);

// A clock time in words ("nine oh five A M", "midday"). `half` is "am" or "pm" in any case and with
// or without full stops; without it the hour is on the 24-hour clock. Absent when the time is not
// valid for the clock it is given on.
std::optional<std::string> clock(unsigned hour, unsigned minute,
                                 std::optional<std::string_view> half = std::nullopt);

// The full month name for an abbreviation or a full name ("Sept." gives "September"); exact and
// case-sensitive; trailing full stops are ignored.
std::optional<std::string_view> month_name(std::string_view text);

// Cuts normalised text into trimmed, non-empty chunks at sentence ends, keeping abbreviations such as
// "Dr." inside their sentence, splitting a sentence longer than `max` bytes at a comma or a space near
// its middle, and joining fragments of one or two words to a neighbour.
std::vector<std::string> sentences(std::string_view text, std::size_t max);

// Appends `piece` to `pieces`, split in two at the comma-space (or, failing that, the space) nearest
// its middle, again and again while a part is longer than `max` bytes. A part with neither stays whole
// even when it is longer. Empty pieces add nothing. Bytes are passed on as they are, so the piece should
// be valid UTF-8, as `sentences` gives it.
void push_piece(std::vector<std::string>& pieces, std::string_view piece, std::size_t max);

} // namespace voice::text
