// Adding a lecture from an audio or video file the student already has: the portable half. The
// chosen file is held here behind a token (the page never sees its path); the file's sound is
// recognised in stretches of 30 to 55 s cut at the quietest place, and the recognised words are
// grouped into timed lines. Nothing here touches a file's audio or a recogniser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/locked.h"

namespace speech_file {

// One recognised word; times are seconds, relative to the file once its stretch's offset is added.
struct Word {
    std::string text;
    double start = 0;
    double end = 0;
};

struct Line {
    double at = 0;
    std::string text;
    bool operator==(const Line&) const = default;
};

// The one chosen file: only the latest choice is held, and a new choice replaces the old one so
// its token stops working.
class Chosen {
  public:
    // Holds `path` and gives its token, "file-<now_ms>-<choices before this one>".
    std::string hold(std::filesystem::path path, std::uint64_t now_ms);
    // The held path when `token` is the held token byte for byte; the slot keeps it.
    std::optional<std::filesystem::path> held(std::string_view token) const;
    void release();

  private:
    struct Slot {
        std::uint64_t choices = 0;
        std::optional<std::pair<std::string, std::filesystem::path>> picked;
    };
    util::Locked<Slot> m_slot;
};

// Whether the file name carries one of the audio and video extensions the dialog offers (letters
// compared without case: GTK's patterns are case-sensitive, this check is not).
bool offered(std::string_view name);

// Index of the last block of the next stretch: the middle of the longest quiet run of levels in the
// window [lo - 1, hi) (from 0 when lo is 0); the last block of the window when nothing is quiet.
std::size_t pick_cut(const std::vector<float>& levels, std::size_t lo, std::size_t hi);

// Groups one stretch's words into lines, breaking on the word limit, pauses, the span of a line and,
// after an end mark, on a shorter limit or pause.
std::vector<Line> group_words(const std::vector<Word>& words);

} // namespace speech_file
