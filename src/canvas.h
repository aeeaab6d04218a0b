// Canvas: for now the one gate every native writer passes an output folder through. The Canvas file
// download, the PDF conversion and the notch's file drops all name a destination that came from the
// page; nothing is created until the destination is known to lie inside a folder the caller allows.
#pragma once

#include "util/result.h"

#include <filesystem>
#include <span>
#include <string_view>

namespace canvas {

// The one refusal, whatever the roots were.
inline constexpr std::string_view k_outside_roots =
    "Download destination must be inside your notes folder or the app data folder";

// Turns `dest` into the canonical path of an existing directory inside one of `roots`, creating the
// missing plain-named directories on the way, or refuses. Roots that do not resolve are ignored.
// Only a failure to create the directories says why ("Couldn't create the download folder (...)");
// every other failure is k_outside_roots. Blocking; keeps no state.
util::Result<std::filesystem::path> confine_dest(const std::filesystem::path& dest,
                                                 std::span<const std::filesystem::path> roots);

} // namespace canvas
