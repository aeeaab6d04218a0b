/*
 * Pins down, with tables of cases, how the card picks what to show at a given moment and how it
 * words it: the current activity, durations, clock times, due times, the countdown digits, the
 * full text for each phase, and the changes worth announcing. Small builders make slots, content
 * and activities with only the fields a case needs, and nearly all times are laid out around one
 * fixed instant that is passed in, so the real clock plays no part. The tables go from the parts
 * to the whole, so a broken rounding or clock rule usually fails in its own table as well as in
 * the text tables. The tests share only constants and builders that return fresh values, so they
 * can run in any order.
 */
#include "notch/text.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using notch::Action;
using notch::Activity;
using notch::ActivityKind;
using notch::Clock;
using notch::ClockStyle;
using notch::Due;
using notch::Glyph;
using notch::MomentKind;
using notch::NotchContent;
using notch::Phase;
using notch::Running;
using notch::Slot;
using notch::Text;
using notch::TextSide;

namespace notch {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in the same namespace as
// Text. It makes a failed comparison readable: enums appear as their numbers, a missing hue as
// "-", and the clock only as yes or no, because check() clears it before comparing whole texts.
void PrintTo(const Text& t, std::ostream* os) {
    *os << "Text{line \"" << t.line << "\", value \"" << t.value << "\", line2 \"" << t.line2
        << "\", value2 \"" << t.value2 << "\", hue " << t.hue.value_or("-") << ", side "
        << static_cast<int>(t.side) << ", glyph " << static_cast<int>(t.glyph) << ", actions";
    for (auto a : t.actions)
        *os << ' ' << static_cast<int>(a);
    *os << ", clock " << (t.clock ? "yes" : "no") << "}";
}
} // namespace notch

namespace {

// The student lives at UTC+10; Monday 10 March 2025 starts at local midnight.
constexpr std::int32_t k_offset = 600;
// Midnight of that Monday at UTC, not the student's midnight. local() takes the offset off, so
// local(0, 0, 0) lies ten hours earlier, at 14:00 on Sunday by UTC.
constexpr std::int64_t k_monday_utc = 1'741'564'800'000;
constexpr std::int64_t M = notch::k_minute_ms;
constexpr std::int64_t H = notch::k_hour_ms;

// Milliseconds of a local time `day` days after that Monday.
std::int64_t local(int day, int hour, int minute, int second = 0) {
    // The offset is in minutes and is subtracted, because a zone ahead of UTC reaches a given
    // local time earlier. A negative day works too: local(-1, 21, 0) is Sunday at 21:00.
    return k_monday_utc - k_offset * M + day * notch::k_day_ms + hour * H + minute * M + second * 1000;
}

// The ten hours of the offset and the ten hours of the morning cancel, so this equals
// k_monday_utc. A day counted by UTC would therefore begin right here, while the local day began
// ten hours ago, which lets the cases below tell the two apart.
const std::int64_t k_now = local(0, 10, 0); // Monday 10:00 local

// Sets the title and times that each slot needs and leaves the optional fields unset. The callback
// runs last, so it can also override the times; it may be left out, and the check below matters
// because calling an empty std::function throws.
Slot slot(std::string title, std::int64_t start, std::int64_t end,
          const std::function<void(Slot&)>& more = {}) {
    Slot s;
    s.title = std::move(title);
    s.start = start;
    s.end = end;
    if (more)
        more(s);
    return s;
}

// The student's offset is set before the callback runs, so each case is in the local zone unless
// it changes that itself. Unlike in slot(), the callback is called without a check and must not be
// empty.
NotchContent content(const std::function<void(NotchContent&)>& fill) {
    NotchContent c;
    c.tz_offset_min = k_offset;
    fill(c);
    return c;
}

// Fields the callback does not touch keep their defaults, so an expected activity spells out just
// what should be filled in. A running class, for example, sets an end but no start, and a class
// that is soon sets a start but no end.
Activity activity_of(ActivityKind kind, const std::function<void(Activity&)>& fill) {
    Activity a;
    a.kind = kind;
    fill(a);
    return a;
}

// Converts the slot with Running::of, so the tables that use this do not test that conversion's
// own fallbacks; CardRunning does that with literal strings.
Activity block_activity(ActivityKind kind, const Slot& s) {
    return activity_of(kind, [&](Activity& a) { a.block = Running::of(s); });
}

// Narrows clock digits to a plain string for comparing. Whatever is not ASCII comes out as the
// tick, the one such character in the clock table, so a case with another symbol would need this
// extended.
std::string u8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s)
        out += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string("\u2713");
    return out;
}

} // namespace

// A row gives the content, whether a fresh line is waiting, and the activity that should win at
// k_now; no value means there is nothing to show. Limits are probed on both sides where the exact
// edge matters, such as 180,000 and 179,999 ms after a block's end.
TEST(CardActivity, FirstMatchWins) {
    const Slot lecture = slot("Lecture", local(0, 9, 0), local(0, 11, 0), [](Slot& s) {
        s.unit = "COMP1511";
        s.label = "Programming";
        s.hue = "#336699";
    });
    // The title is left empty and the times run from 9:30 to 10:30, so k_now falls inside the
    // block and inside the lecture as well. That overlap is what makes the priority cases
    // meaningful.
    const Slot running_block = slot("", local(0, 9, 30), local(0, 10, 30), [](Slot& s) { s.id = "b1"; });
    // Ended at 9:58, two minutes before k_now, which is within the three minutes in which a block
    // may still ask how it went. It has an id, which asking requires.
    const Slot ended_block = slot("Trees", local(0, 9, 0), local(0, 9, 58), [](Slot& s) { s.id = "b2"; });
    struct Case {
        const char* name;
        NotchContent content;
        bool fresh;
        std::optional<Activity> expected;
    };
    const Case cases[] = {
        {"a recording hides everything else", content([&](NotchContent& c) {
             c.recording = notch::Recording{"Week 3", local(0, 9, 0)};
             c.classes = {lecture};
             c.blocks = {running_block};
         }),
         false,
         activity_of(ActivityKind::Recording,
                     [](Activity& a) {
                         a.start = local(0, 9, 0);
                         a.name = "Week 3";
                     })},
        {"a blank recording label", content([](NotchContent& c) {
             // The label is a single space, not an empty string, so testing for emptiness alone
             // would show a blank name. A label of nothing but blanks has to fall back to
             // "Recording".
             c.recording = notch::Recording{" ", 1};
         }),
         false,
         activity_of(ActivityKind::Recording,
                     [](Activity& a) {
                         a.start = 1;
                         a.name = "Recording";
                     })},
        {"a running block beats a class", content([&](NotchContent& c) {
             c.classes = {lecture};
             c.blocks = {running_block};
         }),
         false, block_activity(ActivityKind::Block, running_block)},
        {"an answered block is skipped", content([&](NotchContent& c) {
             c.classes = {lecture};
             Slot b = running_block;
             // The block's times still cover k_now, so only this flag takes it out of the running.
             // The lecture then shows through, under its label "Programming" and not its title.
             b.answered = true;
             c.blocks = {b};
         }),
         false,
         activity_of(ActivityKind::Class,
                     [](Activity& a) {
                         a.end = local(0, 11, 0);
                         a.hue = "#336699";
                         a.name = "Programming";
                     })},
        {"a block paused before its end stays after it", content([&](NotchContent& c) {
             // The block ended at 9:00, an hour before k_now, but was paused at 8:30 while it
             // still had time left. A pause holds it as the current activity past its planned end.
             c.blocks = {
                 slot("Essay", local(0, 8, 0), local(0, 9, 0), [](Slot& s) { s.paused = local(0, 8, 30); })};
         }),
         false,
         block_activity(ActivityKind::Block, slot("Essay", local(0, 8, 0), local(0, 9, 0),
                                                  [](Slot& s) { s.paused = local(0, 8, 30); }))},
        {"but not 12 hours after the pause", content([&](NotchContent& c) {
             // Paused on Sunday at 22:00, exactly twelve hours before k_now. The limit is
             // exclusive, so at twelve hours sharp the block is already dropped.
             c.blocks = {slot("Essay", local(-1, 21, 0), local(-1, 23, 0),
                              [](Slot& s) { s.paused = local(-1, 22, 0); })};
         }),
         false, std::nullopt},
        {"a block not yet begun is not current",
         content([&](NotchContent& c) { c.blocks = {slot("Later", local(0, 10, 0, 1), local(0, 11, 0))}; }),
         false, std::nullopt},
        {"a block with an id that ended 2 minutes ago asks",
         content([&](NotchContent& c) { c.blocks = {ended_block}; }), false,
         block_activity(ActivityKind::CheckIn, ended_block)},
        {"at 3 minutes it no longer asks", content([&](NotchContent& c) {
             Slot b = ended_block;
             // Exactly three minutes ago. The block stops asking at the limit itself, not one
             // millisecond after it.
             b.end = k_now - 180'000;
             c.blocks = {b};
         }),
         false, std::nullopt},
        {"just under 3 minutes it still asks", content([&](NotchContent& c) {
             Slot b = ended_block;
             // One millisecond inside the limit, so it still asks. The expected activity below
             // repeats the same end, because the block's times are part of what is compared.
             b.end = k_now - 179'999;
             c.blocks = {b};
         }),
         false,
         activity_of(ActivityKind::CheckIn,
                     [&](Activity& a) {
                         Slot b = ended_block;
                         b.end = k_now - 179'999;
                         a.block = Running::of(b);
                     })},
        {"a block without an id never asks", content([&](NotchContent& c) {
             Slot b = ended_block;
             // The block ended two minutes ago and would otherwise ask, as ended_block does above;
             // the missing id alone keeps it silent.
             b.id.reset();
             c.blocks = {b};
         }),
         false, std::nullopt},
        {"the latest end asks; a tie goes to the later block", content([&](NotchContent& c) {
             // Two blocks end at 9:59 and the last in the list ends at 9:58:30. Taking the last
             // entry would give the third block and keeping the first maximum would give the
             // first, so only a search that lets a later equal end replace the earlier one finds
             // "second".
             Slot a = ended_block, b = ended_block, d = ended_block;
             a.end = local(0, 9, 59);
             a.id = "first";
             b.end = local(0, 9, 59);
             b.id = "second";
             d.end = local(0, 9, 58, 30);
             c.blocks = {a, b, d};
         }),
         false,
         activity_of(ActivityKind::CheckIn,
                     [&](Activity& a) {
                         Slot b = ended_block;
                         b.end = local(0, 9, 59);
                         b.id = "second";
                         a.block = Running::of(b);
                     })},
        {"a class is named by its label, then unit, then title", content([&](NotchContent& c) {
             // There is no label here, so the unit is used ahead of the title "Lab". The case with
             // the answered block above covers the label winning over both.
             c.classes = {
                 slot("Lab", local(0, 9, 0), local(0, 10, 30), [](Slot& s) { s.unit = "COMP2521"; })};
         }),
         false,
         activity_of(ActivityKind::Class,
                     [](Activity& a) {
                         a.end = local(0, 10, 30);
                         a.name = "COMP2521";
                     })},
        {"a break names what follows it", content([&](NotchContent& c) {
             // The break has no title, so its name falls back to "Break". The class at 10:16
             // starts before the blocks, yet a block is named, so blocks come first when looking
             // for what follows.
             c.breaks = {slot("", local(0, 9, 45), local(0, 10, 15))};
             c.classes = {slot("Lab", local(0, 10, 16), local(0, 11, 0))};
             // The list is not in order of time: "Late" comes first but starts after 10:20. The
             // other two both start at 10:20 and the earlier in the list wins, the opposite of the
             // tie between ended blocks. It is named by its label, not its title.
             c.blocks = {
                 slot("Late", local(0, 10, 25, 1), local(0, 11, 0)),
                 slot("Study", local(0, 10, 20), local(0, 11, 0), [](Slot& s) { s.label = "Algorithms"; }),
                 slot("Tie", local(0, 10, 20), local(0, 11, 0))};
         }),
         false,
         activity_of(ActivityKind::Break,
                     [](Activity& a) {
                         a.start = local(0, 9, 45);
                         a.end = local(0, 10, 15);
                         a.name = "Break";
                         a.next = "Algorithms";
                     })},
        {"a break falls back to a class in its window", content([&](NotchContent& c) {
             c.breaks = {slot("Lunch", local(0, 9, 45), local(0, 10, 15))};
             // With no blocks a class is named. "Lab" starts at 10:14, a minute before the break
             // ends, and still counts as what follows; it is chosen although the later class
             // stands first in the list.
             c.classes = {slot("Late lab", local(0, 10, 26), local(0, 11, 0)),
                          slot("Lab", local(0, 10, 14), local(0, 11, 0))};
         }),
         false,
         activity_of(ActivityKind::Break,
                     [](Activity& a) {
                         a.start = local(0, 9, 45);
                         a.end = local(0, 10, 15);
                         a.name = "Lunch";
                         a.next = "Lab";
                     })},
        {"a class in exactly 15 minutes is soon", content([&](NotchContent& c) {
             // Exactly 15 minutes ahead still counts, so this limit is inclusive, unlike the three
             // minutes of a check-in. The next case moves the start by one millisecond and finds
             // nothing.
             c.classes = {slot("Lab", local(0, 10, 15), local(0, 11, 0), [](Slot& s) { s.hue = "#00ff00"; })};
         }),
         false,
         activity_of(ActivityKind::ClassSoon,
                     [](Activity& a) {
                         a.start = local(0, 10, 15);
                         a.hue = "#00ff00";
                         a.name = "Lab";
                     })},
        {"15 minutes and 1 ms is not",
         content([&](NotchContent& c) { c.classes = {slot("Lab", local(0, 10, 15) + 1, local(0, 11, 0))}; }),
         false, std::nullopt},
        {"the earliest item due within 3 hours", content([&](NotchContent& c) {
             // "Essay" is one millisecond beyond three hours and "Past" is due at k_now itself,
             // which no longer counts as ahead; were it accepted, it would win as the earliest. Of
             // the two that remain, the one an hour away beats the one listed before it, and its
             // third member, "Chemistry", gives the name.
             c.due = {Due{"Essay", std::nullopt, std::nullopt, k_now + 3 * H + 1},
                      Due{"Quiz", "COMP1511", std::nullopt, k_now + 2 * H},
                      Due{"Past", std::nullopt, std::nullopt, k_now},
                      Due{"Lab report", std::nullopt, "Chemistry", k_now + H}};
         }),
         false,
         activity_of(ActivityKind::DueSoon,
                     [](Activity& a) {
                         a.at = k_now + H;
                         a.name = "Chemistry";
                     })},
        {"only a fresh line", content([](NotchContent&) {}), true,
         activity_of(ActivityKind::Quiet, [](Activity&) {})},
        {"nothing at all", content([](NotchContent&) {}), false, std::nullopt},
    };
    for (const auto& c : cases) {
        // All rows fail at the same source line, so the trace is what tells which one it was. The
        // loops of the other tables do the same.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notch::activity(c.content, k_now, c.fresh), c.expected);
    }
}

// With no label, unit or title the name becomes "Study" and the title "Study block". When the
// fields are there, the unit goes before the title "T" for the name, and the label before the
// unit. The start time given here is a time, but the running block keeps it only as something that
// is true or not.
TEST(CardRunning, NamesAndTitlesFallBack) {
    const Running r = Running::of(slot("", 1, 2, [](Slot& s) { s.started = 1; }));
    EXPECT_EQ(r.name, "Study");
    EXPECT_EQ(r.title, "Study block");
    EXPECT_TRUE(r.started);
    EXPECT_EQ(Running::of(slot("T", 1, 2, [](Slot& s) { s.unit = "U1"; })).name, "U1");
    EXPECT_EQ(Running::of(slot("T", 1, 2,
                               [](Slot& s) {
                                   s.unit = "U1";
                                   s.label = "Label";
                               }))
                  .name,
              "Label");
}

// Time left can be rounded down with a floor of one minute, or up with a floor of zero; elapsed
// time rounds down and also never falls below a minute. So 119,999 ms left is "1m" rounded down,
// while 60,001 ms is "2m" rounded up. Zero minutes are dropped after an hour: "1h", not "1h 0m".
TEST(CardDurations, ThreeRoundingsInOneWording) {
    struct Case {
        const char* name;
        std::string got;
        std::string expected;
    };
    // Rounding has to happen before splitting into hours: 59 minutes and 1 ms rounds up to 60
    // minutes and must read "1h", not "60m". In the last row the difference does not fit in 64
    // bits, where a plain signed subtraction would be undefined behaviour; the answer must still
    // be the one-minute floor.
    const Case cases[] = {
        {"down: nothing left is still a minute", notch::left_rounded_down(k_now, k_now), "1m"},
        {"down: past is a minute", notch::left_rounded_down(k_now - 5, k_now), "1m"},
        {"down: 119.999 s", notch::left_rounded_down(k_now + 119'999, k_now), "1m"},
        {"down: just under an hour", notch::left_rounded_down(k_now + H - 1, k_now), "59m"},
        {"down: an hour", notch::left_rounded_down(k_now + H, k_now), "1h"},
        {"down: 90 minutes", notch::left_rounded_down(k_now + 90 * M, k_now), "1h 30m"},
        {"up: past", notch::left_rounded_up(-1), "0m"},
        {"up: nothing", notch::left_rounded_up(0), "0m"},
        {"up: 1 ms", notch::left_rounded_up(1), "1m"},
        {"up: a minute and 1 ms", notch::left_rounded_up(M + 1), "2m"},
        {"up: 59 minutes and 1 ms reaches the hour", notch::left_rounded_up(59 * M + 1), "1h"},
        {"up: 61 minutes and 1 ms", notch::left_rounded_up(61 * M + 1), "1h 2m"},
        {"elapsed: just started", notch::elapsed(k_now, k_now), "1m"},
        {"elapsed: start in the future", notch::elapsed(k_now + M, k_now), "1m"},
        {"elapsed: just under an hour", notch::elapsed(k_now - H + 1, k_now), "59m"},
        {"elapsed: an hour", notch::elapsed(k_now - H, k_now), "1h"},
        {"elapsed: 2 hours 1 minute", notch::elapsed(k_now - 121 * M, k_now), "2h 1m"},
        {"far-off times do not wrap", notch::left_rounded_down(INT64_MIN, INT64_MAX), "1m"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// The instant is absolute and the offset is in minutes, so one instant reads differently by zone:
// local noon is 2:00 at UTC, and at -300 minutes it is 21:00 the evening before.
TEST(CardClock, TwelveHourDialInThePublishedZone) {
    struct Case {
        const char* name;
        std::int64_t ms;
        std::int32_t offset;
        std::string expected;
    };
    // Minutes are left out on the hour and padded to two digits otherwise, and hour 0 reads as 12.
    // The last row needs division that rounds towards minus infinity: -1 ms belongs to minute -1,
    // which is 11:59pm, whereas truncation would put it in minute 0 and give 12am.
    const Case cases[] = {
        {"local noon", local(0, 12, 0), k_offset, "12pm"},
        {"half past midnight", local(0, 0, 30), k_offset, "12:30am"},
        {"minutes with two digits", local(0, 9, 5), k_offset, "9:05am"},
        {"evening on the hour", local(0, 21, 0), k_offset, "9pm"},
        {"seconds are not shown", local(0, 23, 59, 59), k_offset, "11:59pm"},
        {"the same instant at UTC", local(0, 12, 0), 0, "2am"},
        {"a negative offset", local(0, 12, 0), -300, "9pm"},
        {"before the epoch", -1, 0, "11:59pm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notch::clock(c.ms, c.offset), c.expected);
    }
}

// The wording depends first on the time left and then on the distance in local days: overdue from
// the due instant itself, minutes when under an hour, then today, tomorrow, a weekday, and at last
// a date.
TEST(CardWhen, DueTimesByLocalDay) {
    struct Case {
        const char* name;
        std::int64_t at;
        std::string expected;
    };
    // Seven days ahead switches to the date, since the weekday would be Monday again, the same as
    // today. The last row crosses the month: day 22 after 10 March is 1 April.
    const Case cases[] = {
        {"now is overdue", k_now, "overdue"},
        {"the past is overdue", k_now - 1, "overdue"},
        {"59 minutes", k_now + 59 * M, "in 59 min"},
        {"a second is a minute", k_now + 1000, "in 1 min"},
        {"61 minutes later today", k_now + 61 * M, "today 11:01am"},
        {"late tonight", local(0, 23, 30), "today 11:30pm"},
        {"after local midnight, though still Monday at UTC", local(1, 0, 15), "tomorrow 12:15am"},
        {"two days ahead", local(2, 9, 0), "Wed 9am"},
        {"six days ahead", local(6, 18, 0), "Sun 6pm"},
        {"a week ahead shows the date", local(7, 9, 0), "17 Mar"},
        {"8 days ahead", local(8, 9, 0), "18 Mar"},
        {"into the next month", local(22, 9, 0), "1 Apr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notch::when(c.at, k_now, k_offset), c.expected);
    }
    // Without the offset the same late-night item would still be today.
    EXPECT_EQ(notch::when(local(1, 0, 15), k_now, 0), "today 2:15pm");
}

// Up to and including a minute the cards count seconds; beyond that they show minutes rounded up,
// so the display goes from "02" min to "60" sec as the minute is reached. From 60 rounded minutes
// on, the hours and two minute digits stand together without a caption, and split is the index of
// the last hour digit.
TEST(CardClockCards, DigitsCaptionAndSplit) {
    struct Case {
        const char* name;
        std::int64_t remaining;
        std::u32string digits;
        std::optional<std::string> caption;
        std::optional<std::size_t> split;
    };
    // 90 minutes is 1 h 30 m, so the digits are "130" with the split at 0; 10 h 5 m gives "1005"
    // and a split at 1. Past 99 hours only the hours are capped: 150 h 7 m keeps its minutes and
    // reads "9907".
    const Case cases[] = {
        {"90 minutes", 90 * M, U"130", std::nullopt, 0},
        {"45 seconds", 45'000, U"45", "sec", std::nullopt},
        {"a minute exactly is seconds", M, U"60", "sec", std::nullopt},
        {"part of a second rounds up", 1, U"01", "sec", std::nullopt},
        {"nothing left", 0, U"00", "sec", std::nullopt},
        {"negative is clamped", -5000, U"00", "sec", std::nullopt},
        {"just over a minute", M + 1, U"02", "min", std::nullopt},
        {"59 minutes", 59 * M, U"59", "min", std::nullopt},
        {"59 minutes and 1 ms is an hour", 59 * M + 1, U"100", std::nullopt, 0},
        {"10 hours 5 minutes", 10 * H + 5 * M, U"1005", std::nullopt, 1},
        {"hours stop at 99", 150 * H + 7 * M, U"9907", std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notch::clock_cards(c.remaining), (notch::ClockCards{c.digits, c.caption, c.split}));
    }
}

TEST(CardClockFor, CountdownsForBlocksBreaksAndCheckIns) {
    auto block = [](const std::function<void(Slot&)>& more) {
        // The block runs from 9:45 to 10:45, so at k_now 15 of its 60 minutes have gone: a
        // progress of 0.25 with 45 minutes left.
        return block_activity(ActivityKind::Block, slot("B", local(0, 9, 45), local(0, 10, 45), more));
    };
    // Split is never set here, because the countdowns in this table all stay under an hour; the
    // loop below still checks that it is absent.
    auto clock = [](std::u32string digits, std::optional<std::string> caption, double progress,
                    bool not_started, bool paused, ClockStyle style) {
        Clock c;
        c.digits = std::move(digits);
        c.caption = std::move(caption);
        c.progress = progress;
        c.not_started = not_started;
        c.paused = paused;
        c.style = style;
        return c;
    };
    struct Case {
        const char* name;
        Activity activity;
        std::optional<Clock> expected;
    };
    // The block of no length has an end equal to its start, so its progress cannot be found by
    // dividing by the length. It has to count as complete, with nothing left on the cards.
    const Case cases[] = {
        {"a block not started", block([](Slot&) {}),
         clock(U"45", "min", 0.25, true, false, ClockStyle::Block)},
        {"a started block", block([](Slot& s) { s.started = local(0, 9, 46); }),
         clock(U"45", "min", 0.25, false, false, ClockStyle::Block)},
        {"a paused block counts from its pause", block([](Slot& s) {
             s.started = local(0, 9, 45);
             // The pause lies after k_now on purpose of the arithmetic: it shows that the pause
             // time replaces the current time altogether. Counted from 10:15, half of the hour has
             // gone and 30 minutes remain, where k_now would give 45.
             s.paused = local(0, 10, 15);
         }),
         clock(U"30", "min", 0.5, false, true, ClockStyle::Block)},
        {"a block of no length", block_activity(ActivityKind::Block, slot("B", k_now - 10, k_now - 10)),
         clock(U"00", "sec", 1.0, true, false, ClockStyle::Block)},
        {"a check-in", block_activity(ActivityKind::CheckIn, slot("B", 1, 2)),
         clock(U"\u2713", "done?", 1.0, false, false, ClockStyle::CheckIn)},
        {"a break",
         activity_of(ActivityKind::Break,
                     [](Activity& a) {
                         // From 9:50 to 10:30 is 40 minutes, of which 10 have passed: a progress
                         // of 0.25 with 30 minutes left.
                         a.start = local(0, 9, 50);
                         a.end = local(0, 10, 30);
                     }),
         clock(U"30", "min", 0.25, false, false, ClockStyle::Break)},
        {"a class has none", activity_of(ActivityKind::Class, [](Activity& a) { a.end = local(0, 11, 0); }),
         std::nullopt},
        {"a recording has none", activity_of(ActivityKind::Recording, [](Activity&) {}), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = notch::clock_for(c.activity, k_now);
        // An ASSERT leaves the whole test, not just this row. That is needed because the lines
        // below read c.expected without looking, which is valid only once both sides are known to
        // hold a value or both to be empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(u8(got->digits), u8(c.expected->digits));
            EXPECT_EQ(got->caption, c.expected->caption);
            EXPECT_EQ(got->split, c.expected->split);
            // Progress comes from a division, so it is compared with a small tolerance. Comparing
            // the two clocks as a whole would demand exact equality.
            EXPECT_DOUBLE_EQ(got->progress, c.expected->progress);
            EXPECT_EQ(got->not_started, c.expected->not_started);
            EXPECT_EQ(got->paused, c.expected->paused);
            EXPECT_EQ(got->style, c.expected->style);
        }
    }
}

namespace {

// A Monday morning: a lecture running until 11:00, a tutorial at 14:00, an essay due tomorrow.
NotchContent monday() {
    return content([](NotchContent& c) {
        // The lecture covers k_now and so gives the wings their text. The tutorial is four hours
        // off, far too late to count as soon.
        c.classes = {slot("Lecture", local(0, 9, 0), local(0, 11, 0),
                          [](Slot& s) {
                              s.unit = "COMP1511";
                              s.label = "Programming";
                              s.place = "Quad 101";
                              s.hue = "#336699";
                          }),
                     slot("COMP1511 Tutorial", local(0, 14, 0), local(0, 15, 0),
                          [](Slot& s) { s.unit = "COMP1511"; })};
        // The quiz was due at 9:00 and is already past, so "Next due" has to step over it and name
        // the essay, even though the quiz comes first in both the list and time.
        c.due = {Due{"Quiz", std::nullopt, std::nullopt, local(0, 9, 0)},
                 Due{"Essay", std::nullopt, "Writing", local(1, 17, 0)}};
        // These name the place a dropped file goes to: the label if there is one, else the unit,
        // else "your notes". The drag cases below take them away one by one.
        c.unit = "COMP1511";
        c.unit_label = "Programming";
        c.ask = true;
    });
}

// The text expected from monday() at rest: the lecture's label and hue, with an hour left until
// 11:00. The phases add to it or leave it alone, so a case states only what its phase contributes.
Text wings(const std::function<void(Text&)>& more = {}) {
    Text t;
    t.line = "Programming";
    t.value = "ends 1h";
    t.hue = "#336699";
    t.glyph = Glyph::ClassOrBlock;
    if (more)
        more(t);
    return t;
}

// The last two members have defaults so that most rows can leave them out. Rows are filled by
// position, so one that sets fresh has to give seen as well, if only as no value.
struct TextCase {
    const char* name;
    Phase phase;
    NotchContent content;
    Text expected;
    std::optional<std::string> seen = std::nullopt;
    bool fresh = false;
};

void check(const std::vector<TextCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Text got = notch::text_for(c.phase, c.content, k_now, c.fresh, c.seen);
        // Clocks have their own table; here only their presence matters.
        EXPECT_EQ(got.clock.has_value(), c.expected.clock.has_value());
        // The clock is cleared on both sides because with_clock() supplies only a blank one, which
        // would not equal a real countdown. Everything else in the text is then compared at once.
        got.clock.reset();
        Text expected = c.expected;
        expected.clock.reset();
        EXPECT_EQ(got, expected);
    }
}

// Marks an expected text as having some countdown. The content of this blank Clock never matters,
// since check() looks only at whether one is there.
Text with_clock(Text t) {
    t.clock = Clock{};
    return t;
}

} // namespace

// The same lecture is seen through each phase, so the differences between rows come from the phase
// alone, apart from the last two, which change what a drop may do.
TEST(CardText, EveryPhaseDuringAClass) {
    check({
        {"off says nothing", Phase::off(), monday(), Text{}},
        {"resting shows the wings", Phase::rest(), monday(), wings()},
        {"open shows the wings only", Phase::open(), monday(), wings()},
        {"a said line", Phase::said("Quiz at 2"), monday(), wings([](Text& t) { t.line2 = "Quiz at 2"; })},
        {"an alert without a check-in has no body", Phase::alert(), monday(), wings()},
        {"peek: the class and the next due item", Phase::peek(), monday(), wings([](Text& t) {
             // The label is put before the title here because the title "Lecture" does not contain
             // it. The time left and the place follow, joined by middle dots.
             t.line2 = "Programming Lecture \u00B7 ends in 1h \u00B7 Quad 101";
             t.value2 = "Next due: Essay, Writing \u00B7 tomorrow 5pm";
         })},
        {"peek: a new line comes first", Phase::peek(), monday(), wings([](Text& t) {
             t.line2 = "Programming Lecture \u00B7 ends in 1h \u00B7 Quad 101";
             // The incoming line has blanks at both ends and a tab inside; the ends are trimmed
             // and the tab becomes one space. It takes the place of the due item, while the line
             // about the class stays.
             t.value2 = "New: Quiz moved to 3pm";
         }),
         std::string("  Quiz moved\tto 3pm ")},
        {"peek: a blank new line is skipped", Phase::peek(), monday(), wings([](Text& t) {
             t.line2 = "Programming Lecture \u00B7 ends in 1h \u00B7 Quad 101";
             t.value2 = "Next due: Essay, Writing \u00B7 tomorrow 5pm";
         }),
         std::string(" \t")},
        {"drag before the side is known", Phase::drag(std::nullopt), monday(), wings([](Text& t) {
             // Both choices are worded before the pointer has reached either half. The side keeps
             // its default, so neither is marked as chosen.
             t.line2 = "File to Programming";
             t.value2 = "Ask Wemi about it";
         })},
        {"drag over the ask side", Phase::drag(notch::DropSide::Ask), monday(), wings([](Text& t) {
             t.line2 = "File to Programming";
             t.value2 = "Ask Wemi about it";
             t.side = TextSide::Ask;
         })},
        {"drag over the file side", Phase::drag(notch::DropSide::File), monday(), wings([](Text& t) {
             t.line2 = "File to Programming";
             t.value2 = "Ask Wemi about it";
             t.side = TextSide::File;
         })},
        {"asking not allowed: every side files", Phase::drag(notch::DropSide::Ask),
         [] {
             NotchContent c = monday();
             // With asking off there is no second line, and the side comes out as File although
             // the phase says Ask. Removing the label as well shows the unit being used in its
             // place.
             c.ask = false;
             c.unit_label.reset();
             return c;
         }(),
         wings([](Text& t) {
             t.line2 = "File to COMP1511";
             t.side = TextSide::File;
         })},
        {"drag with no unit", Phase::drag(std::nullopt),
         [] {
             NotchContent c = monday();
             // Asking is off here too, yet the expected side keeps its default: filing is marked
             // as the choice only once the drag has a side at all.
             c.ask = false;
             c.unit.reset();
             c.unit_label.reset();
             return c;
         }(),
         wings([](Text& t) { t.line2 = "File to your notes"; })},
    });
}

TEST(CardText, StudyBlocksCheckInsAndBreaks) {
    const Slot block = slot("Revise trees", local(0, 9, 30), local(0, 10, 30), [](Slot& s) {
        s.unit = "COMP2521";
        s.id = "b1";
        s.goal = "Finish chapter 5";
        s.started = local(0, 9, 31);
        s.hue = "#aa0000";
    });
    auto with_block = [&](const std::function<void(Slot&)>& change) {
        return content([&](NotchContent& c) {
            // Each case changes its own copy, so dropping the goal or adding a pause in one row
            // cannot leak into the next.
            Slot b = block;
            change(b);
            c.blocks = {b};
        });
    };
    // Blocks, check-ins and breaks carry a countdown, so their expected texts go through
    // with_clock(); the lecture's wings do not. The value is a parameter because a pause changes
    // it.
    auto block_wings = [](const char* value, const std::function<void(Text&)>& more) {
        Text t;
        t.line = "COMP2521";
        t.value = value;
        t.hue = "#aa0000";
        t.glyph = Glyph::ClassOrBlock;
        more(t);
        return with_clock(t);
    };
    // Ended two minutes before k_now and has an id, so it asks. It has no goal and no hue, which
    // leaves the question to fall back to the title and the expected hue unset.
    const Slot asked = slot("Revise trees", local(0, 9, 0), local(0, 9, 58), [](Slot& s) {
        s.unit = "COMP2521";
        s.id = "b1";
    });
    auto check_in = [&](const std::function<void(Text&)>& more) {
        Text t;
        t.line = "COMP2521";
        t.value = "done?";
        t.glyph = Glyph::ClassOrBlock;
        more(t);
        return with_clock(t);
    };
    const NotchContent on_break = content([](NotchContent& c) {
        c.breaks = {slot("", local(0, 9, 45), local(0, 10, 15))};
        c.blocks = {
            slot("Graphs", local(0, 10, 20), local(0, 11, 0), [](Slot& s) { s.label = "Algorithms"; })};
    });
    auto break_wings = [](const std::function<void(Text&)>& more) {
        Text t;
        t.line = "Break";
        t.value = "15m left";
        t.glyph = Glyph::Break;
        more(t);
        return with_clock(t);
    };
    check({
        {"a running block at rest", Phase::rest(), with_block([](Slot&) {}),
         block_wings("30m left", [](Text&) {})},
        {"peek on a started block", Phase::peek(), with_block([](Slot&) {}),
         block_wings("30m left",
                     [](Text& t) {
                         t.line2 = "Revise trees \u00B7 until 10:30am";
                         t.value2 = "Finish chapter 5";
                         // The order of the buttons is part of the expectation, not just which
                         // ones there are.
                         t.actions = {Action::More, Action::Pause, Action::Done};
                     })},
        {"peek on a block not started", Phase::peek(), with_block([](Slot& s) {
             // A block that has not been started offers a single Start button in place of the
             // three. Taking the goal away as well leaves the second line empty.
             s.started.reset();
             s.goal.reset();
         }),
         block_wings("30m left",
                     [](Text& t) {
                         t.line2 = "Revise trees \u00B7 until 10:30am";
                         t.actions = {Action::Start};
                     })},
        {"peek on a paused block", Phase::peek(), with_block([](Slot& s) { s.paused = local(0, 9, 50); }),
         block_wings("paused, 40m left",
                     [](Text& t) {
                         // Paused at 9:50 with an end of 10:30, so 40 minutes are left, not the 30
                         // counted from k_now. The line says "paused" where a running block gives
                         // its end, and Resume stands in for Pause.
                         t.line2 = "Revise trees \u00B7 paused";
                         t.value2 = "Finish chapter 5";
                         t.actions = {Action::More, Action::Resume, Action::Done};
                     })},
        {"a check-in at rest", Phase::rest(), content([&](NotchContent& c) { c.blocks = {asked}; }),
         check_in([](Text&) {})},
        {"a check-in peek asks", Phase::peek(), content([&](NotchContent& c) { c.blocks = {asked}; }),
         check_in([](Text& t) {
             t.line2 = "Did you finish it?";
             t.value2 = "Revise trees";
             t.actions = {Action::Yes, Action::Partly, Action::Missed};
         })},
        {"a check-in alert asks about the goal", Phase::alert(), content([&](NotchContent& c) {
             Slot b = asked;
             // When there is a goal the question is about that; the peek above, without one, shows
             // the block's title on the same line.
             b.goal = "Finish chapter 5";
             c.blocks = {b};
         }),
         check_in([](Text& t) {
             t.line2 = "Did you finish it?";
             t.value2 = "Finish chapter 5";
             t.actions = {Action::Yes, Action::Partly, Action::Missed};
         })},
        {"a break at rest", Phase::rest(), on_break, break_wings([](Text&) {})},
        {"a break peek says what follows", Phase::peek(), on_break, break_wings([](Text& t) {
             t.line2 = "Break until 10:15am";
             t.value2 = "Then Algorithms";
         })},
        {"a break with nothing after it", Phase::peek(),
         content([](NotchContent& c) { c.breaks = {slot("Lunch", local(0, 9, 45), local(0, 10, 15))}; }),
         break_wings([](Text& t) {
             // A titled break uses its title in both the wings and the sentence. Nothing follows
             // it, so there is no second line at all.
             t.line = "Lunch";
             t.line2 = "Lunch until 10:15am";
         })},
    });
}

TEST(CardText, OtherActivitiesAndTheGeneralPeek) {
    Text quiet;
    quiet.glyph = Glyph::Fresh;
    check({
        {"a recording shows its time", Phase::rest(), content([](NotchContent& c) {
             // Started 65 minutes before k_now, which reads as "1h 5m" in the same wording as the
             // other durations. A recording has no countdown, so no clock is expected.
             c.recording = notch::Recording{"Week 3 lecture", k_now - 65 * M};
         }),
         [] {
             Text t;
             t.line = "Week 3 lecture";
             t.value = "1h 5m";
             t.glyph = Glyph::Recording;
             return t;
         }()},
        {"a class soon, named by its title when that holds the unit", Phase::peek(),
         content([](NotchContent& c) {
             // The title already contains the unit, so the peek shows "COMP1511 Lab" and does not
             // put the unit in front a second time. The wings still use the unit alone.
             c.classes = {slot("COMP1511 Lab", local(0, 10, 15), local(0, 11, 0), [](Slot& s) {
                 s.unit = "COMP1511";
                 s.hue = "#00ff00";
             })};
         }),
         [] {
             Text t;
             t.line = "COMP1511";
             t.value = "15m";
             t.hue = "#00ff00";
             t.glyph = Glyph::ClassOrBlock;
             t.line2 = "COMP1511 Lab \u00B7 in 15 min";
             t.value2 = "Nothing due this week";
             return t;
         }()},
        {"an item due soon", Phase::rest(), content([](NotchContent& c) {
             c.due = {Due{"Lab report", std::nullopt, "Chemistry", local(0, 12, 30)}};
         }),
         [] {
             Text t;
             t.line = "Chemistry";
             // An item due soon shows the clock time it is due, not the two and a half hours that
             // are left.
             t.value = "12:30pm";
             t.glyph = Glyph::Due;
             return t;
         }()},
        {"only a fresh line", Phase::rest(), content([](NotchContent&) {}), quiet, std::nullopt, true},
        {"nothing at all", Phase::rest(), content([](NotchContent&) {}), Text{}},
        {"general peek: an answered block still running", Phase::peek(), content([](NotchContent& c) {
             // An answered block is no longer an activity, so the wings stay empty, but the
             // general peek still mentions it while its time runs: 20 minutes remain until 10:20.
             c.blocks = {
                 slot("Flash cards", local(0, 9, 0), local(0, 10, 20), [](Slot& s) { s.answered = true; })};
             c.due = {Due{"Essay", "ENGL1000", std::nullopt, local(3, 9, 0)}};
         }),
         [] {
             Text t;
             t.line2 = "Study block: Flash cards \u00B7 20m left";
             t.value2 = "Next due: Essay, ENGL1000 \u00B7 Thu 9am";
             return t;
         }()},
        {"general peek: the next class later today by the clock", Phase::peek(), content([](NotchContent& c) {
             // The classes are out of order on purpose of the search: the first is tomorrow and
             // the last is already over. Only the lecture at 15:00 is both ahead and on the same
             // local day.
             c.classes = {slot("Tomorrow", local(1, 9, 0), local(1, 10, 0)),
                          slot("Lecture", local(0, 15, 0), local(0, 16, 0),
                               [](Slot& s) {
                                   s.label = "Maths";
                                   s.place = "Hall";
                               }),
                          slot("Earlier", local(0, 8, 0), local(0, 9, 0))};
             c.due = {Due{"Essay", std::nullopt, std::nullopt, local(20, 9, 0)}};
         }),
         [] {
             Text t;
             t.line2 = "Maths Lecture \u00B7 3pm \u00B7 Hall";
             // "Next due" has no limit of a week: an essay 20 days away is still named, by its
             // date. "Nothing due this week" appears in the other cases where the list is empty.
             t.value2 = "Next due: Essay \u00B7 30 Mar";
             return t;
         }()},
        {"general peek: no more classes today", Phase::peek(),
         content([](NotchContent& c) { c.classes = {slot("Tomorrow", local(1, 9, 0), local(1, 10, 0))}; }),
         [] {
             Text t;
             t.line2 = "No more classes today";
             t.value2 = "Nothing due this week";
             return t;
         }()},
        {"general peek with only a fresh line", Phase::peek(), content([](NotchContent&) {}),
         [] {
             Text t;
             // No activity fills the wings, so the fresh line supplies only a glyph there, and its
             // words go where the next due item would stand.
             t.glyph = Glyph::Fresh;
             t.line2 = "No more classes today";
             t.value2 = "New: Filed in COMP1511";
             return t;
         }(),
         std::string("Filed in COMP1511"), true},
    });
}

// A moment comes from comparing the previous activity with the current one; no previous value
// stands for the first render. Blocks are matched by id, which separates a change within one block
// from a move to another.
TEST(CardMoment, ChangesWorthAnnouncing) {
    // Began one minute before k_now, which still counts as just begun. At two minutes, as in
    // old_block below, it no longer does.
    const Slot b1 = slot("Revise", k_now - M, k_now + H, [](Slot& s) {
        s.id = "b1";
        s.label = "Algorithms";
    });
    auto block = [&](const std::function<void(Slot&)>& change) {
        Slot s = b1;
        change(s);
        return block_activity(ActivityKind::Block, s);
    };
    const Activity fresh_block = block([](Slot&) {});
    const Activity old_block = block([](Slot& s) { s.start = k_now - 2 * M; });
    const Activity started = block([](Slot& s) { s.started = k_now; });
    const Activity other = block([](Slot& s) {
        s.id = "b2";
        // Ten minutes under way, so it is not announced after another block or after a class.
        // After a break it is, because there the age of the block does not matter.
        s.start = k_now - 10 * M;
    });
    const Activity lecture = activity_of(ActivityKind::Class, [](Activity& a) { a.name = "Lecture"; });
    const Activity a_break = activity_of(ActivityKind::Break, [](Activity& a) { a.name = "Break"; });
    const Activity asked = block_activity(ActivityKind::CheckIn, b1);
    const Activity asked_other = activity_of(ActivityKind::CheckIn, [&](Activity& a) {
        a.block = Running::of(b1);
        // Only the id differs from asked. A check-in about a block other than the one just shown
        // must not count as that block's end.
        a.block.id = "b9";
    });
    // The announcement joins the label and the title in the same way as the peek does.
    const notch::Moment say{MomentKind::Say, "Algorithms Revise starts now"};
    const notch::Moment nothing{};
    struct Case {
        const char* name;
        std::optional<Activity> previous;
        std::optional<Activity> current;
        notch::Moment expected;
    };
    const Case cases[] = {
        {"first render of a block that just began", std::nullopt, fresh_block, say},
        {"first render of a block 2 minutes in", std::nullopt, old_block, nothing},
        {"first render of a class", std::nullopt, lecture, nothing},
        {"the activity ends", lecture, std::nullopt, nothing},
        {"the same block is started", fresh_block, started, {MomentKind::Started, ""}},
        {"the same block, nothing new", started, started, nothing},
        {"another block long under way", fresh_block, other, nothing},
        {"another block that just began", other, fresh_block, say},
        {"the block ends and asks", started, asked, {MomentKind::Ended, ""}},
        {"a different block asks", started, asked_other, nothing},
        {"after a break a block is announced at once",
         a_break,
         other,
         {MomentKind::Say, "Algorithms Revise starts now"}},
        {"after a class only a block that just began", lecture, other, nothing},
        {"after a class, a block that just began", lecture, fresh_block, say},
        {"a check-in gives way to a class", asked, lecture, nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(notch::moment(c.previous, c.current, k_now), c.expected);
    }
}

// These names are what a button press sends out, so changing one changes what the receiving side
// has to understand.
TEST(CardActions, ButtonsReportTheirActions) {
    EXPECT_EQ(notch::action_name(Action::Start), "start");
    EXPECT_EQ(notch::action_name(Action::More), "more");
    EXPECT_EQ(notch::action_name(Action::Pause), "pause");
    EXPECT_EQ(notch::action_name(Action::Resume), "resume");
    EXPECT_EQ(notch::action_name(Action::Done), "done");
    // Yes and Done share one name: confirming a finished block at check-in reports the same as
    // ending it by hand. The name alone cannot tell which of the two buttons was pressed.
    EXPECT_EQ(notch::action_name(Action::Yes), "done");
    EXPECT_EQ(notch::action_name(Action::Partly), "partly");
    EXPECT_EQ(notch::action_name(Action::Missed), "missed");
}
