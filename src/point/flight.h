// The assistant's face on the overlay: where it lands beside a rectangle it talks about, its curved
// flight there, and the pointer arrow that reaches from the face to the point of interest. Screen
// points throughout (origin top left of the first screen, y down); times in milliseconds of the
// overlay's clock. The face is a 30-point square; its origin is the square's top-left corner.
#pragma once

#include "point/records.h"

#include <optional>

namespace point::flight {

inline constexpr double k_face = 30;

struct Landing {
    Pointer origin;
    Pointer target;
    Pointer toward; // unit vector from the landed face centre towards the rectangle's centre
    double reach = 0;
    double aim = 0;
};

// Where the face lands beside `near` on the covered screen `screen`.
Landing landing(const Rect& near, const Rect& screen);

struct Arrow {
    double angle = 0;
    double length = 0;
    double alpha = 0;
};

// One flight to, and rest beside, a rectangle.
struct Park {
    std::optional<std::pair<double, double>> from_arrow; // angle, length of the arrow this flight replaced
    double started = 0;
    Pointer flight_start;
    Pointer flight_control;
    Pointer flight_end;
    double duration_ms = 0;
    Pointer toward;
    Pointer parked_pointer;
    Pointer target;
    double reach = 0;
    double aim = 0;

    // The arrow at `now`.
    Arrow pointer(double now) const;
    // The face origin at `now`.
    Pointer origin(double now) const;
};

// The face origin now: beside the pointer without a park, else along the flight.
Pointer face_origin(const std::optional<Park>& park, const Pointer& pointer_at, double now);

// A new flight to `near`. `current` is the park in force (only used while the face is visible),
// `visible` whether the face is shown.
Park make_park(const Rect& near, const Rect& screen, bool visible, const std::optional<Park>& current,
               const Pointer& pointer_at, double now);

double ease(double u);
double smooth(double u);
double wrap(double delta);

} // namespace point::flight
