// The overlay's state and the steps that change it, free of any window system: the clock and the
// monitors are handed in, and what the panel must do afterwards (show, hide, move to another screen,
// run its frame timer, repaint) is read back from the state. The GTK panel (point/gtk) applies the
// steps on the main thread and paints the state; tests run them headless.
//
// Everything here is in screen points (origin top left of the first screen, y down); times are
// milliseconds of the overlay's clock.
#pragma once

#include "point/caption.h"
#include "point/flight.h"
#include "point/records.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace point::overlay {

// The assistant's speaking loudness in thousandths, written from any thread, read by the painter.
inline std::atomic<unsigned> LEVEL{0};

// One mark on screen.
struct Drawn {
    MarkGeom mark;
    double started = 0;
    bool faded = false;
    // Only "label" marks with text carry a label; its opacity follows the frame timer.
    bool label = false;
    double label_alpha = 0;
};

inline constexpr double k_mark_ms = 320;

struct Env {
    // The monitors' frames in screen points, the first the primary.
    std::function<std::vector<Rect>()> monitors;
    caption::Measure measure;
};

struct State {
    std::optional<Rect> hover;
    std::optional<flight::Park> park;
    std::vector<Drawn> drawn;
    std::vector<Pointer> lasso_points;
    std::optional<caption::Caption> caption;
    double born = 0;
    Rect covered;
    Pointer pointer_at;
    bool catching = false;
    bool lasso_closed = false;
    bool answered = false;
    Face face = Face::Hidden;

    // What the panel shows: ordered in, its frame timer running, a repaint asked for.
    bool visible = false;
    bool timer = false;
    bool dirty = false;
};

// The painter's ease-out over 320 ms for a mark `age` ms old.
double reveal(double age);

class Overlay {
  public:
    Overlay(Env env, double now);

    void lasso_reset();
    void face(Face state, double now);
    void clear();
    void hover(const std::optional<Rect>& box);
    void marks(const std::vector<MarkGeom>& list, bool dim, double now);
    void follow();
    void caption(const std::optional<std::string>& text, caption::Tone tone, double now);
    void face_at(const Pointer& p, double now);
    void catching(bool on);
    void face_near(const Rect& rect, double now);

    // The mouse while catching; an up answers the lasso for `lasso_done`.
    void lasso_down(const Pointer& p);
    void lasso_drag(const Pointer& p);
    std::optional<std::vector<Pointer>> lasso_up(const Pointer& p);

    // One frame of the timer: drops a faded-out caption, moves labels' opacity, and stops the
    // timer once nothing moves.
    void tick(double now);
    bool animating(double now) const;

    // Moves the panel to the screen holding (x, y) unless it is there already.
    void cover(const Pointer& p);

    const State& state() const { return m_s; }
    State& state() { return m_s; }

  private:
    void idle();
    void show() {
        m_s.visible = true;
        m_s.dirty = true;
    }

    Env m_env;
    State m_s;
};

// Whether a screen point lies inside a rectangle, left and top edges included.
bool contains(const Rect& r, const Pointer& p);

// Where the card window goes beside `near` (its top-left corner), on the monitor that holds near's
// centre (else a 1440 × 900 screen at the origin).
Pointer card_place(const Rect& near, double w, double h, const std::vector<Rect>& monitors);

} // namespace point::overlay
