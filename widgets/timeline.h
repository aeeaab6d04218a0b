// The widgets' timeline: the moments at which a widget's text must change (every minute for a countdown,
// each class start and end, each deadline's fall-out time), each with the reading it shows, and what an
// entry derives from the feed for the views.
#pragma once

#include "feed.h"
#include "phrases.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace widgets {

// A deadline stays listed for this long after it was due.
inline constexpr std::chrono::seconds kDueGrace{43200};
// A timeline asks to be rebuilt this long after it was built.
inline constexpr std::chrono::seconds kReloadAfter{1800};
// A timeline covers this much time ahead.
inline constexpr std::chrono::seconds kHorizon{86400};

struct Entry {
    Instant date;  // when the entry is shown; the present moment of every view built from it
    Loaded loaded; // the same reading for every entry of one timeline
    bool operator==(const Entry&) const = default;
};

// The first class in feed order that has not ended yet.
std::optional<ClassItem> next_class(const Entry& entry);
// Up to three classes, in feed order, that start strictly after the next class.
std::vector<ClassItem> later_classes(const Entry& entry);
// The deadlines, in feed order, that are due or were due less than 12 hours ago.
std::vector<DueItem> due_items(const Entry& entry);
// The feed's card count; 0 when it has none or there is no feed.
std::int64_t cards(const Entry& entry);
std::optional<std::string> week(const Entry& entry);

// The built-in sample, counted from `now`: shown when previewing without a feed.
Feed sample(Instant now);

struct Timeline {
    std::vector<Entry> entries; // ascending dates, no two equal
    Instant reload;             // when to read the feed again and build a new timeline
};

// Builds the timeline of a reading at `now`. Candidates are now, each class start and end, each
// deadline's fall-out time, and minute ticks counted from the start of the local minute: every minute
// for an hour, then every five minutes up to three hours; only those within 24 hours ahead are kept.
Timeline build_timeline(Instant now, const Loaded& loaded, const LocalTime& local);

// The single entry shown at once; when previewing, a missing feed shows the sample instead.
enum class Mode { Desktop, Preview };
Entry snapshot(Instant now, const Loaded& loaded, Mode mode);

// The entry to show at `now`: the last whose date has come, else the first.
const Entry& current_entry(const Timeline& timeline, Instant now);

} // namespace widgets
