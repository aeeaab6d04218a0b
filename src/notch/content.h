// The timetable snapshot that the main window publishes for the notch card, and the cleaning every
// published snapshot goes through. The card never computes a timetable itself: it renders from the last
// snapshot it was given, so everything here is about reading that snapshot strictly and keeping only
// what is safe and short enough to show.
#pragma once

#include "commands.h"
#include "util/result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace notch {

// A class, a study block or a break.
struct Slot {
    std::string title;
    std::optional<std::string> unit;
    std::optional<std::string> label;
    std::optional<std::string> place;
    std::int64_t start = 0; // milliseconds since the Unix epoch
    std::int64_t end = 0;
    std::optional<std::string> hue; // "#rrggbb"
    std::optional<std::string> id;  // study blocks only
    std::optional<std::string> goal;
    std::optional<std::int64_t> started;
    std::optional<std::int64_t> paused;
    bool answered = false;

    static util::Result<Slot> from_json(const cmd::Json& j);
    bool operator==(const Slot&) const = default;
};

// An item due soon.
struct Due {
    std::string title;
    std::optional<std::string> unit;
    std::optional<std::string> label;
    std::int64_t at = 0;

    static util::Result<Due> from_json(const cmd::Json& j);
    bool operator==(const Due&) const = default;
};

// The lecture recording in progress.
struct Recording {
    std::string label;
    std::int64_t started = 0;

    static util::Result<Recording> from_json(const cmd::Json& j);
    bool operator==(const Recording&) const = default;
};

// Every record reads from an object with camelCase keys (missing keys take their defaults, unknown keys
// are ignored) or from an array of its field values in declaration order (shorter leaves defaults,
// longer is refused). Integers must be JSON integers within range; optional strings take null.
struct NotchContent {
    std::vector<Slot> classes;
    std::vector<Slot> blocks;
    std::vector<Due> due;
    std::optional<std::string> unit;
    std::optional<std::string> unit_label;
    std::int32_t tz_offset_min = 0; // local time = UTC + this many minutes
    bool ask = false;
    std::optional<Recording> recording;
    std::vector<Slot> breaks;

    static util::Result<NotchContent> from_json(const cmd::Json& j);
    bool operator==(const NotchContent&) const = default;
};

// The object form, keys in declaration order, absent optionals as null.
cmd::Json to_json(const Slot& s);
cmd::Json to_json(const Due& d);
cmd::Json to_json(const Recording& r);
cmd::Json to_json(const NotchContent& c);

inline constexpr std::size_t k_max_slots = 16;
inline constexpr std::size_t k_max_due = 10;
inline constexpr std::int32_t k_max_offset_min = 840;

// The snapshot as the card keeps it: lists cut, texts cleaned, refused codes and colours dropped.
NotchContent sanitise(NotchContent content);

// Text on one line: runs of white space and control characters become one space, the ends are cut,
// and anything over 80 characters becomes its first 79 (trailing space trimmed) and an ellipsis.
std::string plain(std::string_view text);

// A unit code such as COMP1511: capitals, digits and single hyphens inside, 1 to 48 bytes once
// trimmed. Anything else is refused.
std::optional<std::string> unit_code(std::string_view text);

// A unit's display label: one line of at most 24 characters; empty is absent.
std::optional<std::string> unit_text(const std::optional<std::string>& text);

// A study block's identifier: 1 to 128 characters without control characters, kept unchanged.
std::optional<std::string> block_id(std::string_view text);

// "#rrggbb" (either case) as red, green and blue from 0 to 1.
std::optional<std::array<double, 3>> hex_rgb(std::string_view text);

// Unicode text helpers shared by the card's wording.
bool is_blank(std::string_view text);
// The first `count` characters (Unicode scalar values) of the text.
std::string_view first_chars(std::string_view text, std::size_t count);

} // namespace notch
