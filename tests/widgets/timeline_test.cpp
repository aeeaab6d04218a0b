/*
 * Checks the way from a feed reading to what a widget knows at a given moment. build_timeline
 * turns a reading into sorted, distinct entries, each dated at a moment when the display may
 * change, and current_entry picks the one in force. From an entry, next_class, later_classes,
 * due_items, cards and week derive their answers relative to its date. snapshot makes a single
 * entry and may swap in the sample. All times are offsets from a fixed now, so no test reads the
 * clock.
 */
#include "timeline.h"
#include "widgets/support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace widgets;
using namespace widgets::testing;
using namespace std::chrono_literals;

namespace {

// Built on first use and then shared by the tests here, which is fine because it is const and they
// only read it.
const LocalTime& utc() {
    static const LocalTime local("en_US", "UTC");
    return local;
}

std::vector<Instant> dates(const Timeline& timeline) {
    std::vector<Instant> out;
    for (const Entry& e : timeline.entries)
        out.push_back(e.date);
    return out;
}

bool has(const std::vector<Instant>& list, Instant t) {
    return std::find(list.begin(), list.end(), t) != list.end();
}

// Joins unit and title, so that a failed comparison prints readable text and shows the order too.
std::vector<std::string> units(const std::vector<ClassItem>& classes) {
    std::vector<std::string> out;
    for (const ClassItem& c : classes)
        out.push_back(c.unit + " " + c.title);
    return out;
}

} // namespace

TEST(WidgetTimeline, WithNothingHoldsNowAndTheMinuteTicks) {
    const Instant now = at("2026-03-09T10:00:30Z");
    for (const Loaded& loaded : {feed({}), Loaded(Off{}), Loaded(Missing{})}) {
        SCOPED_TRACE(loaded.index());
        Timeline timeline = build_timeline(now, loaded, utc());
        auto d = dates(timeline);
        // 85 is now itself, 60 ticks a minute apart from 10:01 to 11:00, and 24 ticks five minutes
        // apart from 11:05 to 13:00. Adding or removing a tick shifts the indexes below.
        ASSERT_EQ(d.size(), 85u);
        EXPECT_EQ(d[0], now);
        EXPECT_EQ(d[1], at("2026-03-09T10:01:00Z"));
        EXPECT_EQ(d[60], at("2026-03-09T11:00:00Z"));
        EXPECT_EQ(d[61], at("2026-03-09T11:05:00Z"));
        EXPECT_EQ(d[84], at("2026-03-09T13:00:00Z"));
        // The reload comes 30 minutes after now, long before the last entry, so entries remain to
        // be shown if it is late.
        EXPECT_EQ(timeline.reload, at("2026-03-09T10:30:30Z"));
        for (const Entry& e : timeline.entries)
            EXPECT_EQ(e.loaded, loaded);
    }
}

TEST(WidgetTimeline, ClassAndDeadlineMomentsAreCandidatesWithinTheDay) {
    const Instant now = at("2026-03-09T10:00:30Z");
    struct Case {
        const char* name;
        Loaded loaded;
        std::vector<Instant> present;
        std::vector<Instant> absent;
        std::size_t count;
    };
    // The counts build on the 85 entries that exist with an empty feed. A moment adds one entry if
    // it lies ahead, is at most 24 hours away and does not fall on a tick. The class at 10:05
    // shares a tick, so only its end at 03:05 the next day is added: 86. The deadline due 11 hours
    // ago adds the moment it turns 12 hours old, now + 1h.
    const Case cases[] = {
        {"a class under way: its end is a candidate, its start is not",
         feed({lesson("FINC3600", "Lecture", now - 1h, now + 30min)}),
         {now + 30min},
         {now - 1h},
         86},
        {"a deadline due 11 hours ago leaves the list in 1 hour",
         feed({}, {deadline("FINC3600", "Essay", now - 11h)}),
         {now + 1h},
         {},
         86},
        {"a class starting on a minute tick gives one entry",
         feed({lesson("FINC3600", "Lecture", at("2026-03-09T10:05:00Z"), at("2026-03-09T10:05:00Z") + 17h)}),
         {at("2026-03-09T10:05:00Z"), at("2026-03-09T10:05:00Z") + 17h},
         {},
         86},
        {"a class starting in 30 hours is outside the window",
         feed({lesson("FINC3600", "Lecture", now + 30h, now + 31h)}),
         {},
         {now + 30h, now + 31h},
         85},
        {"exactly 24 hours ahead is inside",
         feed({lesson("FINC3600", "Lecture", now + 23h, now + 24h)}),
         {now + 23h, now + 24h},
         {},
         87},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = dates(build_timeline(now, c.loaded, utc()));
        EXPECT_EQ(d.size(), c.count);
        EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
        // adjacent_find sees only neighbouring duplicates, so this check relies on the sorted
        // order tested just before it.
        EXPECT_EQ(std::adjacent_find(d.begin(), d.end()), d.end());
        for (Instant t : c.present)
            EXPECT_TRUE(has(d, t));
        for (Instant t : c.absent)
            EXPECT_FALSE(has(d, t));
    }
}

TEST(WidgetTimeline, AFullFeedStaysWithinItsLimits) {
    // Ten seconds past the minute keeps every class and deadline moment off the ticks, so none of
    // them merge.
    const Instant now = at("2026-03-09T10:00:10Z");
    std::vector<ClassItem> classes;
    for (int i = 0; i < 6; ++i)
        classes.push_back(lesson("FINC3600", "Lecture", now + std::chrono::minutes{7 + 120 * i},
                                 now + std::chrono::minutes{63 + 120 * i}));
    std::vector<DueItem> due;
    for (int i = 0; i < 5; ++i)
        due.push_back(deadline("AMED3003", "Essay", now + std::chrono::minutes{13 + 60 * i} - 12h));
    auto d = dates(build_timeline(now, feed(classes, due), utc()));
    // 85 ticks and now, plus 12 starts and ends from six classes, plus 5 moments when a deadline
    // leaves the list. The last class ends 663 minutes ahead, within the day. The due moments
    // themselves are past and add nothing.
    EXPECT_EQ(d.size(), 102u);
}

TEST(WidgetTimeline, MinuteTicksFollowTheLocalMinute) {
    // Monrovia kept an offset of -0:44:30 until 1972, so its minutes began 30 seconds into UTC minutes.
    LocalTime monrovia("en_US", "Africa/Monrovia");
    // A whole UTC minute that reads 09:15:30 in local time. The next local minute, 09:16, is
    // therefore 30 seconds away; ticks aligned to UTC would give 10:01:00 instead.
    const Instant now = at("1970-06-01T10:00:00Z");
    auto d = dates(build_timeline(now, Missing{}, monrovia));
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[1], at("1970-06-01T10:00:30Z"));
}

TEST(WidgetEntry, DerivesNextLaterAndDue) {
    const Instant now = at("2026-03-09T10:00:00Z");
    struct Case {
        const char* name;
        Loaded loaded;
        std::optional<std::string> next;
        std::vector<std::string> later;
    };
    // The next class is the first whose end lies after the entry's date, so an end equal to now
    // counts as over. The later list takes classes that start after the next one starts, three at
    // most, which is why two with an equal start leave it empty. The 24-hour window limits
    // timeline entries and not this choice, so a class 30 hours off still counts.
    const Case cases[] = {
        {"no feed: nothing", Missing{}, std::nullopt, {}},
        {"off: nothing", Off{}, std::nullopt, {}},
        {"a class under way is next",
         feed({lesson("A", "past", now - 3h, now - 2h), lesson("B", "now", now - 1h, now + 30min),
               lesson("C", "soon", now + 1h, now + 2h)}),
         "B now",
         {"C soon"}},
        {"a class ending exactly now is over",
         feed({lesson("A", "done", now - 1h, now), lesson("B", "soon", now + 1h, now + 2h)}),
         "B soon",
         {}},
        {"two classes with the same start are not in each other's later list",
         feed({lesson("A", "one", now + 1h, now + 2h), lesson("B", "two", now + 1h, now + 2h)}),
         "A one",
         {}},
        {"four classes after next: the first three in feed order",
         feed({lesson("A", "next", now + 1h, now + 2h), lesson("B", "1", now + 3h, now + 4h),
               lesson("C", "2", now + 5h, now + 6h), lesson("D", "3", now + 7h, now + 8h),
               lesson("E", "4", now + 9h, now + 10h)}),
         "A next",
         {"B 1", "C 2", "D 3"}},
        {"a class starting in 30 hours is still next",
         feed({lesson("A", "far", now + 30h, now + 31h)}),
         "A far",
         {}},
        {"all classes have ended", feed({lesson("A", "done", now - 2h, now - 1h)}), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Entry entry{now, c.loaded};
        auto next = next_class(entry);
        EXPECT_EQ(next ? std::optional<std::string>(next->unit + " " + next->title) : std::nullopt, c.next);
        EXPECT_EQ(units(later_classes(entry)), c.later);
    }
}

TEST(WidgetEntry, KeepsDeadlinesForTwelveHoursAfterTheyWereDue) {
    const Instant now = at("2026-03-09T10:00:00Z");
    // A deadline stays while less than 12 hours have passed since it was due, so the one at
    // exactly 12 hours drops out. This limit has to match the moment build_timeline adds for a
    // deadline, or the list would change between entries.
    Entry entry{now, feed({},
                          {deadline("A", "due 11 h ago", now - 11h), deadline("B", "due 12 h ago", now - 12h),
                           deadline("C", "due in 3 weeks", now + 21 * 24h)},
                          "Week 10 of 13", 7)};
    auto due = due_items(entry);
    ASSERT_EQ(due.size(), 2u);
    EXPECT_EQ(due[0].name, "due 11 h ago");
    EXPECT_EQ(due[1].name, "due in 3 weeks");
    EXPECT_EQ(cards(entry), 7);
    EXPECT_EQ(week(entry), "Week 10 of 13");

    // A feed without a card count reads as 0 while a week that is not given stays empty, so
    // callers need no check for cards.
    Entry none{now, feed({})};
    EXPECT_EQ(cards(none), 0);
    EXPECT_EQ(week(none), std::nullopt);
    Entry off{now, Off{}};
    EXPECT_TRUE(due_items(off).empty());
    EXPECT_EQ(cards(off), 0);
}

TEST(WidgetSnapshot, PreviewShowsTheSampleOnlyForAMissingFeed) {
    const Instant now = at("2026-03-09T10:00:00Z");
    struct Case {
        const char* name;
        Loaded reading;
        Mode mode;
        Loaded expected;
    };
    // The sample replaces a reading in one combination only, Preview with Missing. Off has to come
    // through in a preview, or the user would see classes while widgets are turned off.
    const Case cases[] = {
        {"preview without a feed shows the sample", Missing{}, Mode::Preview, sample(now)},
        {"preview of the off form shows the off note", Off{}, Mode::Preview, Off{}},
        {"preview of a feed shows the feed", feed({}), Mode::Preview, feed({})},
        {"the desktop shows missing as missing", Missing{}, Mode::Desktop, Missing{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Entry entry = snapshot(now, c.reading, c.mode);
        EXPECT_EQ(entry.date, now);
        EXPECT_EQ(entry.loaded, c.expected);
    }
}

TEST(WidgetSample, CountsEveryTimeFromItsMoment) {
    const Instant now = at("2026-03-09T10:00:00Z");
    // The sample depends on the moment given and nothing else, which lets the snapshot test
    // compare against a second call.
    Feed s = sample(now);
    EXPECT_EQ(s.at, now);
    EXPECT_EQ(s.week, "Week 10 of 13");
    EXPECT_EQ(s.cards, 7);
    ASSERT_EQ(s.classes.size(), 2u);
    EXPECT_EQ(s.classes[0],
              lesson("FINC3600", "Lecture", now + 40min, now + 100min, kMagenta, "ABS Lecture Theatre 1010"));
    EXPECT_EQ(s.classes[1], lesson("AMED3003", "Tutorial", now + 26h, now + 27h, kOlive));
    ASSERT_EQ(s.due.size(), 2u);
    EXPECT_EQ(s.due[0], deadline("AMED3003", "Oral presentation", now + 48h, 20, kOlive));
    EXPECT_EQ(s.due[1], deadline("FINC3600", "Part 2 report", now + 72h, 30, kMagenta));
}

TEST(WidgetTimeline, TheCurrentEntryIsTheLastWhoseMomentHasCome) {
    const Instant now = at("2026-03-09T10:00:30Z");
    Timeline timeline = build_timeline(now, Missing{}, utc());
    struct Case {
        const char* name;
        Instant when;
        Instant expected;
    };
    // The entry in force is the last one dated at or before the moment: 10:01:59 still belongs to
    // 10:01:00, and 10:02:00 already to its own tick. Outside the range the nearest end is used,
    // so there is an answer before the first entry and after the last.
    const Case cases[] = {
        {"before the first", now - 5s, now},
        {"at the first", now, now},
        {"between ticks", at("2026-03-09T10:01:59Z"), at("2026-03-09T10:01:00Z")},
        {"on a tick", at("2026-03-09T10:02:00Z"), at("2026-03-09T10:02:00Z")},
        {"after the last", at("2026-03-09T15:00:00Z"), at("2026-03-09T13:00:00Z")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(current_entry(timeline, c.when).date, c.expected);
    }
}
