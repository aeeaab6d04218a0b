// What point-and-ask knows of other windows: the window under a screen point, and one finished capture
// of it (its pixels, the JPEG the assistant sees, and the words recognised in it). The platform layer
// (point::x11) finds and photographs windows; the arithmetic that does not need a display is here.
#pragma once

#include "point/records.h"
#include "util/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace point {

// The window found under a point.
struct WindowHit {
    std::optional<std::string> app;
    Rect frame; // screen points
    std::uint32_t number = 0;
    bool operator==(const WindowHit&) const = default;
};

// Pixels in memory, 8-bit RGB rows (no alpha), at the window's device resolution.
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb; // width * height * 3
};

// One finished capture; never changed once shared. `taken` is on the point-and-ask clock.
struct Shot {
    std::shared_ptr<const Pixels> pixels;
    std::string image; // base64 JPEG
    std::vector<Word> words;
    std::optional<std::string> app;
    Rect frame;
    std::uint32_t number = 0;
    std::uint64_t taken = 0;
    Size pixel_size;
    Size image_size;
};
using ShotPtr = std::shared_ptr<const Shot>;

inline constexpr std::size_t k_max_base64_source = 4'000'000;
inline constexpr std::uint32_t k_longest_side = 1568;
inline constexpr std::size_t k_max_words = 900;

inline constexpr const char* k_capture_failed = "Tuvora could not capture that window";
inline constexpr const char* k_too_large = "That window came back too large to send";
inline constexpr const char* k_wayland =
    "Tuvora cannot look at other windows in a Wayland session. Log in with an X11 session, then open Tuvora "
    "again.";
// The capture failure with the system's cause after it.
std::string capture_failed(const std::string& cause);

// The JPEG size of a capture: the longer side at most 1568 pixels, halves rounded away from zero.
Size scaled_size(Size full);

// The recognised word within 6 screen points of a point: its box in screen points, id and text.
struct WordHit {
    Rect box;
    std::uint32_t id = 0;
    std::string text;
};
std::optional<WordHit> word_at(const Shot& shot, double x, double y);

// Where the close-up around a screen point is cut from the full pixels; absent for small captures.
struct Crop {
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Crop&) const = default;
};
std::optional<Crop> close_up_crop(Size full, const Rect& frame, double x, double y);

// Images: encoding and scaling, off the main thread.
namespace image {
// A JPEG of quality 80 whose longer side is at most `longest` pixels (0: no scaling).
util::Result<std::vector<std::uint8_t>> jpeg(const Pixels& pixels, std::uint32_t longest,
                                             std::optional<Crop> crop = std::nullopt);
// A PNG whose longer side is at most `longest` pixels.
util::Result<std::vector<std::uint8_t>> png(const Pixels& pixels, std::uint32_t longest);
// The pixel size of an encoded image, or absent.
std::optional<Size> size_of(const std::vector<std::uint8_t>& encoded);
} // namespace image

// Standard base64 with padding; bytes above the cap are refused with the too-large sentence.
util::Result<std::string> base64_capped(const std::vector<std::uint8_t>& bytes, std::size_t cap);

// The close-up JPEG text of a shot around a screen point, or absent.
std::optional<std::string> close_up(const Shot& shot, double x, double y);

// Words recognised in pixels; boxes in the pixels' own coordinates. Implementations are thread-safe.
class TextRecognizer {
  public:
    virtual ~TextRecognizer() = default;
    virtual std::vector<Word> recognise(const Pixels& pixels) = 0;
};

// The windows of the desktop.
class WindowSystem {
  public:
    virtual ~WindowSystem() = default;
    // False where other windows cannot be looked at (a Wayland session).
    virtual bool screen_access() = 0;
    virtual std::optional<WindowHit> window_at(double x, double y) = 0;
    // The window's own pixels, or the capture error sentence.
    virtual util::Result<Pixels> grab(const WindowHit& hit) = 0;
};

// The student's pick of one window with the pointer: a crosshair until a left click (its place in
// screen points), absent when Escape cancels; the error sentence when the pointer or keyboard cannot be
// taken.
class Picker {
  public:
    virtual ~Picker() = default;
    virtual util::Result<std::optional<Pointer>> pick() = 0;
};

// Grabs, recognises and encodes one window into a Shot (taken left 0 for the caller to stamp).
util::Result<Shot> shoot(WindowSystem& windows, TextRecognizer& recognizer, const WindowHit& hit);

} // namespace point
