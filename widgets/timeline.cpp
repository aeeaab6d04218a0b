/*
 * Turns one reading of the feed into dated entries and works out what an entry has to show.
 * build_timeline gathers the moments at which something changes, trims and orders them, and pairs
 * each with the same reading; current_entry later picks the one in force. The functions that take
 * an entry measure time against its date, so an entry prepared ahead gives the answer that fits
 * its own moment.
 */
#include "timeline.h"

#include <algorithm>
#include <cassert>

namespace widgets {

using std::chrono::seconds;

std::optional<ClassItem> next_class(const Entry& entry) {
    const Feed* feed = feed_of(entry.loaded);
    if (!feed)
        return std::nullopt;
    // A class ending exactly at the entry's date counts as over, so the entry made for a class's
    // end already shows the following one.
    for (const ClassItem& item : feed->classes)
        if (item.end > entry.date)
            return item;
    return std::nullopt;
}

std::vector<ClassItem> later_classes(const Entry& entry) {
    std::vector<ClassItem> out;
    auto next = next_class(entry);
    // A next class exists only when there is a feed, which is why the pointer below is used
    // without a check.
    if (!next)
        return out;
    // Taken from the whole list, as the writer orders classes by start and nothing ended precedes next.
    for (const ClassItem& item : feed_of(entry.loaded)->classes) {
        if (out.size() == 3)
            break;
        // The strict comparison leaves out the next class itself and also any other class starting
        // at that same moment.
        if (item.start > next->start)
            out.push_back(item);
    }
    return out;
}

std::vector<DueItem> due_items(const Entry& entry) {
    std::vector<DueItem> out;
    const Feed* feed = feed_of(entry.loaded);
    if (!feed)
        return out;
    // A deadline drops out exactly 12 hours after it was due, the very moment build_timeline adds
    // for it.
    for (const DueItem& item : feed->due)
        if (item.due + kDueGrace > entry.date)
            out.push_back(item);
    return out;
}

std::int64_t cards(const Entry& entry) {
    const Feed* feed = feed_of(entry.loaded);
    return feed && feed->cards ? *feed->cards : 0;
}

std::optional<std::string> week(const Entry& entry) {
    const Feed* feed = feed_of(entry.loaded);
    return feed ? feed->week : std::nullopt;
}

Feed sample(Instant now) {
    const UnitColor magenta{"#A91991", "#EA86D9"};
    const UnitColor olive{"#4D7812", "#A0DF49"};
    Feed feed;
    feed.v = 1;
    feed.enabled = true;
    feed.at = now;
    feed.week = "Week 10 of 13";
    feed.cards = 7;
    feed.classes = {
        {"FINC3600", "Lecture", "ABS Lecture Theatre 1010", now + seconds{2400}, now + seconds{6000},
         magenta},
        {"AMED3003", "Tutorial", std::nullopt, now + seconds{93600}, now + seconds{97200}, olive},
    };
    feed.due = {
        {"AMED3003", "Oral presentation", now + seconds{172800}, 20.0, olive},
        {"FINC3600", "Part 2 report", now + seconds{259200}, 30.0, magenta},
    };
    return feed;
}

Timeline build_timeline(Instant now, const Loaded& loaded, const LocalTime& local) {
    std::vector<Instant> dates{now};
    if (const Feed* feed = feed_of(loaded)) {
        for (const ClassItem& item : feed->classes) {
            dates.push_back(item.start);
            dates.push_back(item.end);
        }
        for (const DueItem& item : feed->due)
            dates.push_back(item.due + kDueGrace);
    }
    // Counting from the minute's start puts ticks on the clock's minutes: built at 10:00:30, the
    // first tick is 10:01:00.
    Instant base = local.minute_start(now).value_or(now);
    for (int k = 1; k <= 60; ++k)
        dates.push_back(base + seconds{60 * k});
    for (int k = 65; k <= 180; k += 5)
        dates.push_back(base + seconds{60 * k});

    // Both bounds are inclusive, so `now` itself stays and the timeline has at least one entry, as
    // current_entry requires.
    std::erase_if(dates, [&](Instant d) { return d < now || d > now + kHorizon; });
    std::sort(dates.begin(), dates.end());
    // unique removes only neighbouring equals, so it relies on the sort; a class starting on a
    // minute tick would otherwise appear twice.
    dates.erase(std::unique(dates.begin(), dates.end()), dates.end());

    Timeline timeline;
    timeline.entries.reserve(dates.size());
    for (Instant d : dates)
        timeline.entries.push_back(Entry{d, loaded});
    timeline.reload = now + kReloadAfter;
    return timeline;
}

// Only a missing feed is replaced by the sample; a feed that is off stays off in a preview too.
Entry snapshot(Instant now, const Loaded& loaded, Mode mode) {
    if (mode == Mode::Preview && std::holds_alternative<Missing>(loaded))
        return Entry{now, sample(now)};
    return Entry{now, loaded};
}

const Entry& current_entry(const Timeline& timeline, Instant now) {
    assert(!timeline.entries.empty());
    // Finds the first entry later than `now` and steps back one: with entries at 10:00 and 10:01,
    // 10:00:40 gives 10:00. The reference points into the timeline, which must outlive it.
    auto after = std::upper_bound(timeline.entries.begin(), timeline.entries.end(), now,
                                  [](Instant t, const Entry& e) { return t < e.date; });
    if (after == timeline.entries.begin())
        return timeline.entries.front();
    return *std::prev(after);
}

} // namespace widgets
