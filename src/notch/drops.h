// Files dropped on the card or the popover. An "ask" drop is held behind a random token until the main
// window's interface takes its bytes or forgets it; a "file" drop is copied into the notes folder under
// the unit the main window is working in, or "Inbox". Neither ever moves, replaces or deletes a file
// the student already has.
#pragma once

#include "notch/machine.h"
#include "util/bytes.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace notch {

// The most the interface takes of one dropped file: 30 MiB.
inline constexpr std::uint64_t k_max_take = 31'457'280;
// How many dropped files are held at once; a further drop pushes out the oldest.
inline constexpr std::size_t k_max_held = 4;

// What the popover is told of a held file.
struct Held {
    std::string token; // 24 lower-case hex digits (or "t" and a time when the random source failed)
    std::string name;  // the cleaned file name
};

// A dropped file's name without control characters, "/" or ":", trimmed and without leading dots;
// none when nothing usable (or more than 200 bytes) is left.
std::optional<std::string> safe_name(std::string_view name);

// Holds a dropped file for the interface. None when the file's name is unusable.
std::optional<Held> hold(const std::filesystem::path& path);

// Takes a held file's bytes (once) for the window `caller`; only "main" may.
util::Result<util::Bytes> take(std::string_view token, std::string_view caller);

// Forgets a held file, if it is held.
void forget(std::string_view token);

// Whether the published content lets a drop be asked about.
bool can_ask();

// The side under a drag over the popover: its left half files, its right half asks when asking is
// allowed. `inner_width` is in logical points (0 when unknown), `x` in physical pixels.
DropSide popover_side(double inner_width, double scale, double x, bool can_ask);

// Copies `source` into `root`/<unit folder or Inbox>/ under a free name and answers its path relative
// to the root, or the sentence that says why nothing was filed.
util::Result<std::string> file_into(const std::filesystem::path& root, std::optional<std::string_view> unit,
                                    const std::filesystem::path& source);

} // namespace notch
