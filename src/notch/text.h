// Everything the notch card says, as pure functions of the published snapshot, the time, the card's
// phase and the companion's latest line: what is happening now, the short texts beside the notch and in
// the body, the buttons, the countdown cards, clock and date wording, and which changes of activity are
// worth announcing. All local times are UTC plus the snapshot's published offset, never the system's
// time zone, because the main window decides which zone the student lives in.
#pragma once

#include "notch/content.h"
#include "notch/machine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace notch {

inline constexpr std::int64_t k_minute_ms = 60'000;
inline constexpr std::int64_t k_hour_ms = 3'600'000;
inline constexpr std::int64_t k_day_ms = 86'400'000;

// A study block as the card talks about it.
struct Running {
    std::optional<std::int64_t> paused;
    std::string name;  // label, else unit, else "Study"
    std::string title; // the slot's title, or "Study block" when empty
    std::optional<std::string> id;
    std::optional<std::string> goal;
    std::optional<std::string> hue;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool started = false;

    static Running of(const Slot& slot);
    bool operator==(const Running&) const = default;
};

enum class ActivityKind : std::uint8_t {
    Recording = 0,
    Block = 1,
    CheckIn = 2,
    Class = 3,
    Break = 4,
    ClassSoon = 5,
    DueSoon = 6,
    Quiet = 7,
};

// What is happening now. Which fields carry data depends on the kind:
//   Recording  start (when it began), name (its label, or "Recording")
//   Block, CheckIn  block
//   Class      end, hue, name
//   Break      start, end, next, name (its title, or "Break")
//   ClassSoon  start, hue, name
//   DueSoon    at, name
//   Quiet      nothing: only a fresh said line is waiting
struct Activity {
    ActivityKind kind = ActivityKind::Quiet;
    Running block;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t at = 0;
    std::optional<std::string> hue;
    std::string name;
    std::optional<std::string> next;

    bool operator==(const Activity&) const = default;
};

enum class ClockStyle : std::uint8_t { Block = 0, Break = 1, CheckIn = 2 };

// A countdown drawn as flip cards.
struct Clock {
    std::u32string digits;              // one character per card
    std::optional<std::string> caption; // "min", "sec", "done?"
    std::optional<std::size_t> split;   // hours and minutes: index of the last hour digit
    double progress = 0;                // 0 to 1
    bool not_started = false;
    bool paused = false;
    ClockStyle style = ClockStyle::Block;

    bool operator==(const Clock&) const = default;
};

struct ClockCards {
    std::u32string digits;
    std::optional<std::string> caption;
    std::optional<std::size_t> split;

    bool operator==(const ClockCards&) const = default;
};

// Which drop half to highlight.
enum class TextSide : std::uint8_t { File = 0, Ask = 1, None = 2 };

enum class Glyph : std::uint8_t { None = 0, ClassOrBlock = 1, Due = 2, Fresh = 3, Recording = 4, Break = 5 };

// Button ids and the action each reports.
enum class Action : std::uint8_t {
    Start = 0,
    More = 1,
    Pause = 2,
    Resume = 3,
    Done = 4,
    Yes = 5,
    Partly = 6,
    Missed = 7,
};
std::string_view action_name(Action a); // "start", "more", ...

struct Text {
    std::optional<Clock> clock;
    std::string line;   // beside the notch, left
    std::string value;  // beside the notch, right
    std::string line2;  // the body's first line
    std::string value2; // the body's second line
    std::vector<Action> actions;
    std::optional<std::string> hue;
    TextSide side = TextSide::None;
    Glyph glyph = Glyph::None;

    bool operator==(const Text&) const = default;
};

enum class MomentKind : std::uint8_t { Nothing, Say, Started, Ended };
struct Moment {
    MomentKind kind = MomentKind::Nothing;
    std::string line; // Say

    bool operator==(const Moment&) const = default;
};

std::optional<Activity> activity(const NotchContent& content, std::int64_t now, bool fresh);

// Durations as the card writes them: "{}m" under an hour, "{}h {}m", or "{}h" on the hour.
std::string left_rounded_down(std::int64_t target, std::int64_t now);
std::string left_rounded_up(std::int64_t remaining);
std::string elapsed(std::int64_t start, std::int64_t now);

ClockCards clock_cards(std::int64_t remaining);
std::optional<Clock> clock_for(const Activity& activity, std::int64_t now);

// The local time of day on a 12-hour dial: "9am", "9:05am", "12pm".
std::string clock(std::int64_t ms, std::int32_t tz_offset_min);
// When something is due: "overdue", "in 5 min", "today 3pm", "tomorrow 9am", "Fri 2pm", "14 Mar".
std::string when(std::int64_t at, std::int64_t now, std::int32_t tz_offset_min);

Text text_for(const Phase& phase, const NotchContent& content, std::int64_t now, bool fresh,
              const std::optional<std::string>& seen);

Moment moment(const std::optional<Activity>& previous, const std::optional<Activity>& current,
              std::int64_t now);

} // namespace notch
