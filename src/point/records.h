// The records that point-and-ask passes between native code and the "wemi-point" surface, with their
// JSON forms. Writers give compact objects with the fields in a fixed order; readers accept what the
// surface sends (objects, or arrays in field order for the geometry it sends back) and fail with the
// JSON reader's message, which names the record ("struct Rect") so the shell's argument error says
// what was expected.
//
// Two coordinate spaces meet here. Screen points are global desktop coordinates with the origin at the
// top left of the main display and y growing downwards; image pixels are positions inside a capture's
// JPEG. A capture's Frame relates the two.
#pragma once

#include "util/result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace point {

using OrderedJson = nlohmann::ordered_json;

// A point in screen points.
struct Pointer {
    double x = 0;
    double y = 0;

    // An object with "x" and "y" or an array [x, y].
    static util::Result<Pointer> from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const Pointer&) const = default;
};

// A rectangle; its space depends on where it is used.
struct Rect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    // An object with "x", "y", "w" and "h" or an array [x, y, w, h].
    static util::Result<Rect> from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const Rect&) const = default;
};

// A pixel size.
struct Size {
    std::uint32_t w = 0;
    std::uint32_t h = 0;

    static util::Result<Size> from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const Size&) const = default;
};

// Where a capture sits on the screen: the window's frame in screen points and the JPEG's pixel size.
struct Frame {
    Rect window;
    Size image;

    // The screen point of an image pixel position. An image with no width or height maps everything to
    // the window's corner rather than dividing by zero.
    Pointer to_screen(double px, double py) const;

    static util::Result<Frame> from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const Frame&) const = default;
};

// One recognised word: ids run 1..n without gaps; line numbers may skip values.
struct Word {
    std::uint32_t id = 0;
    std::string text;
    std::uint32_t line = 0;
    Rect box; // image pixels

    static util::Result<Word> from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const Word&) const = default;
};

// A place the gesture pointed at, in image pixels. Only a "circled" anchor carries a box; without one
// the key is left out rather than written as null.
struct Anchor {
    std::uint32_t id = 0;
    double x = 0;
    double y = 0;
    std::string said; // "end", "rested", "circled" or "clicked"
    std::optional<Rect> box;

    static util::Result<Anchor> from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const Anchor&) const = default;
};

// The answer of a capture. "closeUp" and "app" are always written, as null when absent.
struct PointCapture {
    std::string image; // base64 JPEG
    std::optional<std::string> close_up;
    Frame frame;
    std::vector<Word> words;
    std::vector<Anchor> anchors;
    std::optional<std::string> app;

    static util::Result<PointCapture> from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const PointCapture&) const = default;
};

// One mark to draw on the overlay, in screen points.
struct MarkGeom {
    std::string kind;
    Rect rect;
    std::optional<Pointer> from;
    std::optional<Pointer> to;
    std::optional<std::string> text;

    // An object with these keys or an array [kind, rect, from, to, text]; rect may not be null.
    static util::Result<MarkGeom> from_json(const nlohmann::json& j);
    // The marks argument: an array of marks, failing as a whole when one element does not read.
    static util::Result<std::vector<MarkGeom>> list_from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const MarkGeom&) const = default;
};

// The marks the overlay knows how to draw, in their order; other kinds (the surface also produces
// "point") are dropped quietly.
std::vector<MarkGeom> drawable_marks(std::vector<MarkGeom> marks);

// The assistant's face on the overlay; on the wire its lower-case name.
enum class Face : std::uint8_t { Hidden = 0, Listening = 1, Thinking = 2, Speaking = 3, Resting = 4 };
const char* face_name(Face f);
// A name as a string, or a one-entry object whose key is the name and whose value is null.
util::Result<Face> face_from_json(const nlohmann::json& j);

// Payload of "point://hold-start": the pointer where the hold started and the held action's id.
struct HoldStart {
    double x = 0;
    double y = 0;
    std::string action;

    static util::Result<HoldStart> from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const HoldStart&) const = default;
};

// The answer of the status command.
struct PointStatus {
    bool enabled = false;
    bool screen = false;
    std::string chord;

    static util::Result<PointStatus> from_json(const nlohmann::json& j);
    OrderedJson to_json() const;
    bool operator==(const PointStatus&) const = default;
};

// Compact JSON text of a written record. Text that is not valid UTF-8 (an application name read from
// a window, say) is written with replacement characters instead of failing.
std::string compact(const OrderedJson& j);

} // namespace point
