// The caption bubble beside the assistant's face: the text broken into lines of at most 276 points,
// cut to a few lines with an ellipsis, and the bubble's measurements. Text is measured through a
// function handed in (Pango in the program), so the layout itself needs no display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace point::caption {

// 0 the assistant's words, 1 the student's words as heard, 2 a status word.
enum Tone : std::uint8_t { Plain = 0, Heard = 1, Status = 2 };

// "heard" and "status" name their tones; every other string is plain.
Tone tone_of(std::string_view name);

struct Extent {
    double w = 0;
    double h = 0;
};
// The size a string takes in a tone's font.
using Measure = std::function<Extent(std::string_view text, Tone tone)>;

inline constexpr double k_max_line = 276;
inline constexpr double k_fade_ms = 140;

struct Caption {
    std::string text;
    std::vector<std::string> lines;
    double alpha_from = 0;
    double alpha_to = 1;
    double started = 0;
    double bubble_width = 24;
    double bubble_height = 18;
    double line_height = 20;
    double baseline_offset = 0;
    Tone tone = Plain;

    // The opacity at `now` along the current fade.
    double alpha(double now) const;
};

Caption make_caption(const std::string& text, Tone tone, double start_opacity, double now, const Measure& measure);

// The words of a text joined with single spaces.
std::string collapse(std::string_view text);

} // namespace point::caption
