/*
 * Turns a snapshot of blocks, classes, breaks and due items, together with the current time, into
 * the texts, clock digits and actions of the card. activity() picks the one thing that counts as
 * current, and text_for() hands that result to wings() and clock_for() before adding the body that
 * the phase calls for. moment() compares two such results, an earlier and a later one, to find
 * what deserves an announcement. Nothing is kept between calls here: `now` and the time zone
 * offset are passed in. Times are in milliseconds since 1970, and the offset is added only to find
 * a local day or a time of day.
 */
#include "notch/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

namespace notch {
namespace {

// Times in the snapshot are whatever the page sent, so every difference saturates instead of
// overflowing; a nonsense time then reads as very far away, never as a wrapped-around one.
std::int64_t sub(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // A difference can only overflow upwards when `b` is negative and downwards when it is
    // positive, so the sign of `b` alone picks the limit.
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

std::int64_t add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // A sum overflows only when both operands have the same sign, so the sign of `b` gives the
    // direction.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

// Division rounded towards negative infinity, where C++ rounds towards zero. Without the
// correction the last millisecond before 1970 would land on day 0 instead of day -1. `b` must not
// be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// For a positive `b` the result lies in 0 to b - 1 even when `a` is negative: floor_mod(-1, 7) is
// -1 + 7 = 6.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) {
    return a - floor_div(a, b) * b;
}

// Whole minutes, rounded up; 0 for a negative span.
std::int64_t minutes_up(std::int64_t remaining) {
    if (remaining <= 0)
        return 0;
    // The remainder is tested instead of adding almost a minute before dividing, because that sum
    // could overflow for a saturated span. 60'001 ms gives 1 + 1 = 2.
    return remaining / k_minute_ms + (remaining % k_minute_ms != 0 ? 1 : 0);
}

// Shifts an instant so that plain division by a day or an hour gives local values. The result is
// no longer a real instant and must not be compared with `now`. The offset is widened first so the
// product is computed in 64 bits.
std::int64_t local(std::int64_t ms, std::int32_t tz_offset_min) {
    return add(ms, static_cast<std::int64_t>(tz_offset_min) * k_minute_ms);
}

// The caller decides whether hours are split off: 90 gives "1h 30m" with `hours` and "90m"
// without, and 120 gives "2h" because zero minutes are dropped.
std::string hours_and_minutes(std::int64_t minutes, bool hours) {
    if (!hours)
        return fmt::format("{}m", minutes);
    const std::int64_t h = minutes / 60;
    const std::int64_t m = minutes % 60;
    return m == 0 ? fmt::format("{}h", h) : fmt::format("{}h {}m", h, m);
}

// Returns a reference to one of its arguments, so the result must not outlive them. Only presence
// is tested: a label that is present but empty still wins over the unit.
const std::string& label_or_unit(const std::optional<std::string>& label,
                                 const std::optional<std::string>& unit, const std::string& otherwise) {
    if (label)
        return *label;
    if (unit)
        return *unit;
    return otherwise;
}

const std::string& name_of(const Slot& s) {
    return label_or_unit(s.label, s.unit, s.title);
}

// A class as the body names it: "COMP1511 Lecture", or the title alone when it names the unit already.
std::string display_name(const Slot& s) {
    const std::optional<std::string>& lu = s.label ? s.label : s.unit;
    // An empty label or unit is found at position 0 of the title, so it also gives the title
    // alone, without a leading space.
    if (!lu || s.title.find(*lu) != std::string::npos)
        return s.title;
    return fmt::format("{} {}", *lu, s.title);
}

// The end is exclusive, so of two slots that touch, only the later one is running at the shared
// instant.
bool running(const Slot& s, std::int64_t now) {
    return s.start <= now && now < s.end;
}

// The earliest slot passing `keep`; the first one in the list wins a tie.
template <typename T, typename Key, typename Keep>
const T* earliest(const std::vector<T>& items, Key key, Keep keep) {
    // The result points into `items` and is null when nothing passes. The strict comparison below
    // is what lets the first of equal items win.
    const T* best = nullptr;
    for (const auto& item : items)
        if (keep(item) && (!best || key(item) < key(*best)))
            best = &item;
    return best;
}

void with_place(std::string& line, const Slot& s) {
    if (s.place)
        line.append(" \u00B7 ").append(*s.place);
}

// The two texts beside the notch, the colour and the status glyph.
void wings(Text& t, const std::optional<Activity>& a, std::int64_t now, std::int32_t offset) {
    if (!a)
        return;
    switch (a->kind) {
    case ActivityKind::Recording:
        t.line = a->name;
        t.value = elapsed(a->start, now);
        t.glyph = Glyph::Recording;
        break;
    case ActivityKind::Block: {
        const Running& b = a->block;
        t.line = b.name;
        // While paused, the time left is measured from the moment of the pause, so it stands
        // still: a block ending at 10:00 and paused at 9:40 reads "paused, 20m left" whatever
        // `now` is.
        if (b.paused)
            t.value = fmt::format("paused, {} left", left_rounded_up(sub(b.end, *b.paused)));
        else
            t.value = fmt::format("{} left", left_rounded_up(sub(b.end, now)));
        t.hue = b.hue;
        t.glyph = Glyph::ClassOrBlock;
        break;
    }
    case ActivityKind::CheckIn:
        t.line = a->block.name;
        t.value = "done?";
        t.hue = a->block.hue;
        t.glyph = Glyph::ClassOrBlock;
        break;
    case ActivityKind::Class:
        t.line = a->name;
        t.value = fmt::format("ends {}", left_rounded_down(a->end, now));
        t.hue = a->hue;
        t.glyph = Glyph::ClassOrBlock;
        break;
    case ActivityKind::Break:
        t.line = a->name;
        t.value = fmt::format("{} left", left_rounded_down(a->end, now));
        t.glyph = Glyph::Break;
        break;
    case ActivityKind::ClassSoon:
        t.line = a->name;
        t.value = left_rounded_down(a->start, now);
        t.hue = a->hue;
        t.glyph = Glyph::ClassOrBlock;
        break;
    case ActivityKind::DueSoon:
        t.line = a->name;
        t.value = clock(a->at, offset);
        t.glyph = Glyph::Due;
        break;
    case ActivityKind::Quiet:
        t.glyph = Glyph::Fresh;
        break;
    }
}

// Shared by the alert and the peek, so the question and its three answers are the same in both.
// The goal is shown when there is one, otherwise the title.
void check_in_body(Text& t, const Running& b) {
    t.line2 = "Did you finish it?";
    t.value2 = b.goal ? *b.goal : b.title;
    t.actions = {Action::Yes, Action::Partly, Action::Missed};
}

// Fills two independent lines: `line2` says what is on now or next today, and `value2` shows the
// seen line or, failing that, the next due item. A running block only gets this far during a
// recording or once it is answered; otherwise activity() would have made it the current block and
// peek_body() would have handled it.
void general_peek(Text& t, const NotchContent& c, std::int64_t now, const std::optional<std::string>& seen) {
    const std::int32_t offset = c.tz_offset_min;
    if (auto it =
            std::find_if(c.blocks.begin(), c.blocks.end(), [&](const Slot& s) { return running(s, now); });
        it != c.blocks.end()) {
        t.line2 = fmt::format("Study block: {} \u00B7 {} left", it->title, left_rounded_down(it->end, now));
    } else if (auto cl = std::find_if(c.classes.begin(), c.classes.end(),
                                      [&](const Slot& s) { return running(s, now); });
               cl != c.classes.end()) {
        t.line2 = fmt::format("{} \u00B7 ends in {}", display_name(*cl), left_rounded_up(sub(cl->end, now)));
        with_place(t.line2, *cl);
    } else {
        // Days are compared by local day number, so "today" ends at the user's midnight and not at
        // midnight UTC.
        const std::int64_t today = floor_div(local(now, offset), k_day_ms);
        const Slot* next = earliest(
            c.classes, [](const Slot& s) { return s.start; },
            [&](const Slot& s) {
                return s.start > now && floor_div(local(s.start, offset), k_day_ms) == today;
            });
        if (next) {
            // Rounding up happens before the choice below, so 59 and a half minutes count as 60
            // and show the clock time instead of "in 60 min".
            const std::int64_t minutes = minutes_up(sub(next->start, now));
            const std::string at =
                minutes > 59 ? clock(next->start, offset) : fmt::format("in {} min", minutes);
            t.line2 = fmt::format("{} \u00B7 {}", display_name(*next), at);
            with_place(t.line2, *next);
        } else {
            t.line2 = "No more classes today";
        }
    }

    if (seen) {
        // If nothing is left of the line after plain(), the due item is shown as though no line
        // had been seen.
        const std::string line = plain(*seen);
        if (!line.empty()) {
            t.value2 = fmt::format("New: {}", line);
            return;
        }
    }
    const Due* due = earliest(
        c.due, [](const Due& d) { return d.at; }, [&](const Due& d) { return d.at > now; });
    if (!due) {
        t.value2 = "Nothing due this week";
        return;
    }
    const std::string w = when(due->at, now, offset);
    if (due->label || due->unit)
        t.value2 =
            fmt::format("Next due: {}, {} \u00B7 {}", due->title, due->label ? *due->label : *due->unit, w);
    else
        t.value2 = fmt::format("Next due: {} \u00B7 {}", due->title, w);
}

// A block, a check-in and a break each have their own body. Other activities, and no activity at
// all, share general_peek(), which is the only place where `seen` is used.
void peek_body(Text& t, const std::optional<Activity>& a, const NotchContent& c, std::int64_t now,
               const std::optional<std::string>& seen) {
    if (a && a->kind == ActivityKind::Block) {
        const Running& b = a->block;
        t.line2 = b.paused ? fmt::format("{} \u00B7 paused", b.title)
                           : fmt::format("{} \u00B7 until {}", b.title, clock(b.end, c.tz_offset_min));
        t.value2 = b.goal.value_or("");
        // A block that has not been started offers Start alone; pausing and finishing become
        // available only afterwards.
        if (!b.started)
            t.actions = {Action::Start};
        else
            t.actions = {Action::More, b.paused ? Action::Resume : Action::Pause, Action::Done};
        return;
    }
    if (a && a->kind == ActivityKind::CheckIn) {
        check_in_body(t, a->block);
        return;
    }
    if (a && a->kind == ActivityKind::Break) {
        t.line2 = fmt::format("{} until {}", a->name, clock(a->end, c.tz_offset_min));
        if (a->next)
            t.value2 = fmt::format("Then {}", *a->next);
        return;
    }
    general_peek(t, c, now, seen);
}

struct CivilDate {
    std::int64_t year;
    unsigned month; // 1 to 12
    unsigned day;   // 1 to 31
};

// The proleptic Gregorian date of a day count since 1970-01-01.
CivilDate civil_from_days(std::int64_t z) {
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day comes last, so
    // it does not disturb the month arithmetic below.
    z += 719468;
    // 400 Gregorian years are 146097 days. Subtracting 146096 from a negative count makes the
    // truncating division round down, which keeps `doe` within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<std::uint64_t>(z - era * 146097);
    // Takes the leap days out of the count so that dividing by 365 gives the year within the era.
    // For 1970-01-01, `doe` is 135080 and this gives (135080 - 92 + 3 - 0) / 365 = 369.
    const std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Counted from March, the months repeat a pattern of 153 days per five months. Day 306 gives
    // 1532 / 153 = 10, which is January.
    const std::uint64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, hence the added 1: 369 + 4 * 400
    // + 1 = 1970.
    return {static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

constexpr const char* k_weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* k_months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Gives the last two decimal digits with a leading zero, so 7 becomes "07". `n` must not be
// negative, since the remainders would then fall below the character '0'; clock_cards() passes
// values from 0 to 60.
std::u32string two_digits(std::int64_t n) {
    return {static_cast<char32_t>(U'0' + (n / 10) % 10), static_cast<char32_t>(U'0' + n % 10)};
}

// A total of zero or less counts as 1, which avoids a division by zero, and the clamp covers times
// before the start or past the end.
double fraction(std::int64_t done, std::int64_t total) {
    const double p = static_cast<double>(done) / static_cast<double>(std::max<std::int64_t>(total, 1));
    return std::clamp(p, 0.0, 1.0);
}

// Fills only the digits, caption and split. Progress and style are left for clock_for() to set.
Clock with_cards(std::int64_t remaining) {
    ClockCards cards = clock_cards(remaining);
    Clock out;
    out.digits = std::move(cards.digits);
    out.caption = std::move(cards.caption);
    out.split = cards.split;
    return out;
}

} // namespace

// Done and Yes share the name "done", so a caller that sees only the name cannot tell the button
// from the check-in answer.
std::string_view action_name(Action a) {
    switch (a) {
    case Action::Start:
        return "start";
    case Action::More:
        return "more";
    case Action::Pause:
        return "pause";
    case Action::Resume:
        return "resume";
    case Action::Done:
    case Action::Yes:
        return "done";
    case Action::Partly:
        return "partly";
    case Action::Missed:
        return "missed";
    }
    return "";
}

// Supplies the fallbacks in one place, so the code that shows a block need not handle a missing
// name or an empty title. Of the start mark only its presence is kept.
Running Running::of(const Slot& s) {
    Running r;
    r.paused = s.paused;
    r.name = s.label ? *s.label : s.unit ? *s.unit : "Study";
    r.title = s.title.empty() ? "Study block" : s.title;
    r.id = s.id;
    r.goal = s.goal;
    r.hue = s.hue;
    r.start = s.start;
    r.end = s.end;
    r.started = s.started.has_value();
    return r;
}

// The checks run in order of priority and the first match returns: recording, block, check-in,
// class, break, class soon, due soon, then quiet. Moving one changes what the card shows whenever
// two apply at once. With no match and `fresh` false there is no activity.
std::optional<Activity> activity(const NotchContent& c, std::int64_t now, bool fresh) {
    constexpr std::int64_t k_pause_keeps = 12 * k_hour_ms;
    constexpr std::int64_t k_check_in_for = 180'000;

    if (c.recording) {
        Activity a;
        a.kind = ActivityKind::Recording;
        a.start = c.recording->started;
        a.name = is_blank(c.recording->label) ? "Recording" : c.recording->label;
        return a;
    }

    // A paused block stays current after its end, for up to 12 hours from the pause.
    for (const auto& b : c.blocks) {
        if (b.answered || b.start > now)
            continue;
        // Only a pause made before the end counts. A block ending at 10:00 and paused at 9:40
        // stays current until just before 21:40, and after that it is dropped without a check-in,
        // because the next loop skips paused blocks.
        const bool paused_within = b.paused && *b.paused < b.end && sub(now, *b.paused) < k_pause_keeps;
        if (paused_within || now < b.end) {
            Activity a;
            a.kind = ActivityKind::Block;
            a.block = Running::of(b);
            return a;
        }
    }

    const Slot* asked = nullptr;
    for (const auto& b : c.blocks) {
        if (!b.id || b.answered || b.paused)
            continue;
        // The question stands for the first three minutes after the end, the last instant
        // excluded. Among several candidates the latest end wins and, unlike in earliest(), the
        // later entry wins a tie.
        const std::int64_t ago = sub(now, b.end);
        if (ago >= 0 && ago < k_check_in_for && (!asked || b.end >= asked->end))
            asked = &b;
    }
    if (asked) {
        Activity a;
        a.kind = ActivityKind::CheckIn;
        a.block = Running::of(*asked);
        return a;
    }

    for (const auto& cl : c.classes) {
        if (running(cl, now)) {
            Activity a;
            a.kind = ActivityKind::Class;
            a.end = cl.end;
            a.hue = cl.hue;
            a.name = name_of(cl);
            return a;
        }
    }

    for (const auto& br : c.breaks) {
        if (!running(br, now))
            continue;
        Activity a;
        a.kind = ActivityKind::Break;
        a.start = br.start;
        a.end = br.end;
        a.name = br.title.empty() ? "Break" : br.title;
        // What follows the break must start between one minute before its end and ten minutes
        // after, both included: for a break ending at 11:00, from 10:59 to 11:10. The saturating
        // helpers keep an extreme end time from wrapping the window round.
        const std::int64_t from = sub(br.end, 60'000);
        const std::int64_t to = add(br.end, 600'000);
        auto in_window = [&](const Slot& s) { return s.start >= from && s.start <= to; };
        auto start_of = [](const Slot& s) { return s.start; };
        // Blocks are searched first, so a block in the window is named even when a class starts
        // earlier. Answered blocks are passed over.
        const Slot* next =
            earliest(c.blocks, start_of, [&](const Slot& s) { return !s.answered && in_window(s); });
        if (!next)
            next = earliest(c.classes, start_of, in_window);
        if (next)
            a.next = name_of(*next);
        return a;
    }

    const Slot* soon = earliest(
        c.classes, [](const Slot& s) { return s.start; },
        [&](const Slot& s) {
            // Covers the last 15 minutes before the start, with exactly 15 included. At the start
            // itself the class is running and has been caught above.
            const std::int64_t until = sub(s.start, now);
            return until > 0 && until <= 900'000;
        });
    if (soon) {
        Activity a;
        a.kind = ActivityKind::ClassSoon;
        a.start = soon->start;
        a.hue = soon->hue;
        a.name = name_of(*soon);
        return a;
    }

    const Due* due = earliest(
        c.due, [](const Due& d) { return d.at; },
        [&](const Due& d) {
            const std::int64_t until = sub(d.at, now);
            return until > 0 && until <= 3 * k_hour_ms;
        });
    if (due) {
        Activity a;
        a.kind = ActivityKind::DueSoon;
        a.at = due->at;
        a.name = label_or_unit(due->label, due->unit, due->title);
        return a;
    }

    // `fresh` matters only here, so it never hides any of the activities above.
    if (fresh) {
        Activity a;
        a.kind = ActivityKind::Quiet;
        return a;
    }
    return std::nullopt;
}

// Never reads below "1m", even once the target has passed. 119'999 ms gives "1m", and 5'400'000 ms
// gives "1h 30m".
std::string left_rounded_down(std::int64_t target, std::int64_t now) {
    const std::int64_t left = sub(target, now);
    const std::int64_t minutes = std::max<std::int64_t>(std::max<std::int64_t>(left, 0) / k_minute_ms, 1);
    return hours_and_minutes(minutes, left >= k_hour_ms);
}

// Unlike the version that rounds down, this one reaches "0m". The hour is decided on the rounded
// minutes, so 3'540'001 ms becomes 60 minutes and reads "1h", not "60m".
std::string left_rounded_up(std::int64_t remaining) {
    const std::int64_t minutes = minutes_up(remaining);
    return hours_and_minutes(minutes, minutes >= 60);
}

// Counts whole minutes gone, with a floor of "1m" that also covers a start in the future.
std::string elapsed(std::int64_t start, std::int64_t now) {
    const std::int64_t gone = sub(now, start);
    const std::int64_t minutes = std::max<std::int64_t>(std::max<std::int64_t>(gone, 0) / k_minute_ms, 1);
    return hours_and_minutes(minutes, gone > k_hour_ms - 1);
}

ClockCards clock_cards(std::int64_t remaining) {
    const std::int64_t r = std::max<std::int64_t>(remaining, 0);
    ClockCards out;
    // Exactly one minute still counts in seconds and shows "60" with "sec"; one millisecond more
    // rounds up to "02" with "min".
    if (r > k_minute_ms) {
        const std::int64_t minutes = minutes_up(r);
        if (minutes < 60) {
            out.digits = two_digits(minutes);
            out.caption = "min";
            return out;
        }
        // Hours stop at 99 so that they fit two digits. The minutes beside them are still taken
        // from the uncapped value.
        const std::int64_t hours = std::min<std::int64_t>(minutes / 60, 99);
        if (hours >= 10)
            out.digits.push_back(static_cast<char32_t>(U'0' + hours / 10));
        out.digits.push_back(static_cast<char32_t>(U'0' + hours % 10));
        // The index of the last hour digit, taken before the minutes are appended. 90 minutes
        // gives the digits "130" and split 0; 12 hours gives "1200" and split 1.
        out.split = out.digits.size() - 1;
        out.digits += two_digits(minutes % 60);
        return out;
    }
    const std::int64_t seconds = r / 1000 + (r % 1000 != 0 ? 1 : 0);
    out.digits = two_digits(seconds);
    out.caption = "sec";
    return out;
}

// Only a block, a check-in and a break have a clock; for other kinds the result is empty.
std::optional<Clock> clock_for(const Activity& a, std::int64_t now) {
    switch (a.kind) {
    case ActivityKind::Block: {
        const Running& b = a.block;
        // One reference time serves both the digits and the progress, so a pause freezes them
        // together. A block from 9:00 to 10:00 paused at 9:15 shows 45 min and a progress of 0.25.
        const std::int64_t at = b.paused.value_or(now);
        Clock out = with_cards(std::max<std::int64_t>(sub(b.end, at), 0));
        out.progress = fraction(sub(at, b.start), sub(b.end, b.start));
        out.not_started = !b.started;
        out.paused = b.paused.has_value();
        out.style = ClockStyle::Block;
        return out;
    }
    case ActivityKind::CheckIn: {
        Clock out;
        out.digits = U"\u2713";
        out.caption = "done?";
        out.progress = 1;
        out.style = ClockStyle::CheckIn;
        return out;
    }
    case ActivityKind::Break: {
        Clock out = with_cards(sub(a.end, now));
        out.progress = fraction(sub(now, a.start), sub(a.end, a.start));
        out.style = ClockStyle::Break;
        return out;
    }
    default:
        return std::nullopt;
    }
}

std::string clock(std::int64_t ms, std::int32_t tz_offset_min) {
    // The floored remainder keeps the time of day within 0 to 24 hours even for instants before
    // 1970, so the hour below is 0 to 23.
    const std::int64_t of_day = floor_mod(local(ms, tz_offset_min), k_day_ms);
    const std::int64_t hour = of_day / k_hour_ms;
    const std::int64_t minute = (of_day / k_minute_ms) % 60;
    // Both midnight and noon read 12 on the dial: 0:05 gives "12:05am" and 13:00 gives "1pm".
    const std::int64_t dial = hour % 12 == 0 ? 12 : hour % 12;
    const char* suffix = hour < 12 ? "am" : "pm";
    if (minute == 0)
        return fmt::format("{}{}", dial, suffix);
    return fmt::format("{}:{:02}{}", dial, minute, suffix);
}

std::string when(std::int64_t at, std::int64_t now, std::int32_t tz_offset_min) {
    if (at <= now)
        return "overdue";
    const std::int64_t minutes = minutes_up(sub(at, now));
    if (minutes <= 59)
        return fmt::format("in {} min", minutes);
    const std::int64_t day = floor_div(local(at, tz_offset_min), k_day_ms);
    // Counts midnights crossed in local time, not spans of 24 hours: at 23:00, something due at
    // 0:30 is 90 minutes away and reads "tomorrow 12:30am".
    const std::int64_t days = day - floor_div(local(now, tz_offset_min), k_day_ms);
    if (days == 0)
        return fmt::format("today {}", clock(at, tz_offset_min));
    if (days == 1)
        return fmt::format("tomorrow {}", clock(at, tz_offset_min));
    // Stops at 6 because day 7 would carry today's weekday name. Day 0 was a Thursday, index 4 in
    // the table, hence the added 4; anything further off shows the day and month.
    if (days >= 2 && days <= 6)
        return fmt::format("{} {}", k_weekdays[floor_mod(day + 4, 7)], clock(at, tz_offset_min));
    const CivilDate date = civil_from_days(day);
    return fmt::format("{} {}", date.day, k_months[date.month - 1]);
}

// Off returns an empty text before anything is computed. In the other phases the wings and the
// clock follow the current activity, and the phase decides only what is added below them.
Text text_for(const Phase& phase, const NotchContent& c, std::int64_t now, bool fresh,
              const std::optional<std::string>& seen) {
    Text t;
    if (phase.kind == PhaseKind::Off)
        return t;
    const std::optional<Activity> a = activity(c, now, fresh);
    wings(t, a, now, c.tz_offset_min);
    if (a)
        t.clock = clock_for(*a, now);

    switch (phase.kind) {
    case PhaseKind::Off:
    case PhaseKind::Rest:
    case PhaseKind::Open:
        break;
    case PhaseKind::Said:
        t.line2 = phase.line;
        break;
    case PhaseKind::Drag: {
        const std::optional<std::string>& to = c.unit_label ? c.unit_label : c.unit;
        t.line2 = to ? fmt::format("File to {}", *to) : "File to your notes";
        if (c.ask)
            t.value2 = "Ask Wemi about it";
        // The Ask side is taken only while asking is available; a drag over that half otherwise
        // counts as File. With no side given, `t.side` keeps its default.
        if (phase.side)
            t.side = (*phase.side == DropSide::Ask && c.ask) ? TextSide::Ask : TextSide::File;
        break;
    }
    case PhaseKind::Alert:
        // An alert for anything but a check-in adds no body, only the wings and the clock.
        if (a && a->kind == ActivityKind::CheckIn)
            check_in_body(t, a->block);
        break;
    case PhaseKind::Peek:
        peek_body(t, a, c, now, seen);
        break;
    }
    return t;
}

// Expects two results of activity() from successive looks at the day. A default Moment means that
// nothing is to be announced.
Moment moment(const std::optional<Activity>& previous, const std::optional<Activity>& current,
              std::int64_t now) {
    auto starts_now = [](const Running& b) {
        return Moment{MomentKind::Say, fmt::format("{} {} starts now", b.name, b.title)};
    };
    auto just_began = [&](const Running& b) {
        // A block counts as just begun for its first two minutes, so one that is first noticed
        // halfway through is not announced as starting now.
        const std::int64_t ago = sub(now, b.start);
        return ago >= 0 && ago < 120'000;
    };
    if (!previous) {
        if (current && current->kind == ActivityKind::Block && just_began(current->block))
            return starts_now(current->block);
        return {};
    }
    if (!current)
        return {};
    const bool was_block = previous->kind == ActivityKind::Block;
    if (was_block && current->kind == ActivityKind::Block) {
        const Running& before = previous->block;
        const Running& after = current->block;
        // The start is compared as well as the id, so a block that has been moved, or two blocks
        // without an id, count as different. For the same block only the change to started is
        // reported; pausing and resuming pass silently.
        if (before.id == after.id && before.start == after.start) {
            if (!before.started && after.started)
                return {MomentKind::Started, {}};
            return {};
        }
        // A different block is a new block arriving; it is announced as below.
    }
    // Requires the same id, so a check-in for some other block is not reported as the end of this
    // one.
    if (was_block && current->kind == ActivityKind::CheckIn && previous->block.id == current->block.id)
        return {MomentKind::Ended, {}};
    if (current->kind == ActivityKind::Block) {
        // Coming out of a break, the block is announced however long ago it began. After other
        // activities, such as a recording that ends mid-block, it must have just begun.
        if (previous->kind == ActivityKind::Break || just_began(current->block))
            return starts_now(current->block);
    }
    return {};
}

} // namespace notch
