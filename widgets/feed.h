// The widget feed: the one file the main application writes for the desktop widgets, and the rules by
// which this program reads it. A reading always ends in one of three states (a full feed, the off form,
// or missing); nothing else of the program ever looks at the file itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace widgets {

// Instants keep millisecond precision, the precision the writer uses.
using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

struct UnitColor {
    std::string light; // "#RRGGBB" as written; turned into a colour only when drawn
    std::string dark;
    bool operator==(const UnitColor&) const = default;
};

struct ClassItem {
    std::string unit;
    std::string title;
    std::optional<std::string> where;
    Instant start;
    Instant end;
    std::optional<UnitColor> color;
    bool operator==(const ClassItem&) const = default;
};

struct DueItem {
    std::string unit;
    std::string name;
    Instant due;
    std::optional<double> weight;
    std::optional<UnitColor> color;
    bool operator==(const DueItem&) const = default;
};

struct Feed {
    std::int64_t v = 1;
    bool enabled = true;
    Instant at;
    std::optional<std::string> week;
    std::vector<ClassItem> classes; // the writer's order (by start); never sorted again here
    std::vector<DueItem> due;       // the writer's order (by due time, then weight)
    std::optional<std::int64_t> cards;
    bool operator==(const Feed&) const = default;
};

struct Off {
    bool operator==(const Off&) const = default;
};
struct Missing {
    bool operator==(const Missing&) const = default;
};

// The outcome of a reading, in this order: a full feed, the off form, or missing.
using Loaded = std::variant<Feed, Off, Missing>;

inline const Feed* feed_of(const Loaded& loaded) {
    return std::get_if<Feed>(&loaded);
}

// The date rule shared by every time field: an internet date-time (RFC 3339) with fractional seconds,
// else one without; "Z" or a "+HH:MM"/"-HH:MM" offset is required. None for anything else.
std::optional<Instant> parse_instant(std::string_view text);

// Decodes a feed text. Any fault anywhere (not JSON, a required key absent or null, a value of the
// wrong type, a bad time) makes the whole feed missing: there is no partial result.
Loaded decode_feed(std::string_view text);

// Reads and decodes the file afresh; nothing is cached between calls. Anything but a readable regular
// file is missing (a pipe or device in its place would otherwise block or never end).
Loaded load_feed(const std::filesystem::path& file);

// The application data folder of the main application, by the XDG rule: $XDG_DATA_HOME when it is set
// to an absolute path, otherwise $HOME/.local/share, with the application identifier appended. The
// arguments are the two variables' values (empty when unset). Empty when HOME is needed but is empty
// or relative, so that the caller never reads a path relative to its working folder.
std::filesystem::path app_data_folder(std::string_view xdg_data_home, std::string_view home);

// The same rule over the process environment; an unset or empty HOME falls back to the home folder of
// the user database entry of the current user.
std::filesystem::path app_data_folder_from_env();

// `widgets/widget.json` inside an application data folder.
std::filesystem::path feed_file(const std::filesystem::path& app_data);

} // namespace widgets
