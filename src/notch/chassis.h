// The decisions of the notch card's panel, kept free of any window system so they can be tested as
// tables: where the card is mounted and whether it hides, how big each look is and where it sits, how a
// shape change moves, when the pill shows and when it reads the pointer, which scroll gesture opens or
// closes the card, which half a file is dragged over, what a card button does to the published block,
// and which clock cards flip.
// Every coordinate here is in points with the origin at the bottom left of the primary screen, y growing
// upwards, as the card's geometry is; the panel converts to the toolkit's top-left points once.
#pragma once

#include "notch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace notch {

struct Frame {
    double x = 0, y = 0, width = 0, height = 0;
    double top() const { return y + height; }
    bool operator==(const Frame&) const = default;
};

// The camera notch of a screen: its left edge, its bottom edge, its width and the screen's top inset.
struct NotchRect {
    double x = 0, y = 0, width = 0, top_inset = 0;
    bool operator==(const NotchRect&) const = default;
};

struct ScreenInfo {
    std::optional<NotchRect> notch;
    double top_inset = 0;
    Frame frame;
    Frame visible;
    bool built_in = false;
    bool mirrored = false;
    bool operator==(const ScreenInfo&) const = default;
};

// One CRTC of the X server as XRandR reports it: where its picture starts, in device pixels, its size
// and how many outputs show that picture.
struct Crtc {
    int x = 0, y = 0, width = 0, height = 0;
    int outputs = 0;
};
// Which screens show the same picture as another screen, one answer per screen, each given by its top-left
// corner in device pixels: the CRTC that starts there drives two outputs or more, or another lit CRTC
// starts at the same corner (clone mode gives each output a CRTC of its own, all at one place).
std::vector<bool> mirrored_screens(const std::vector<std::pair<int, int>>& corners, const std::vector<Crtc>& crtcs);

// A notch is taken only in these bounds; anything else is some other shape of screen.
std::optional<NotchRect> notch_of(const Frame& frame, double left_aux, double right_aux, double top_inset);

// The panel's frame and the shape drawn in it.
struct Extent {
    double x = 0, y = 0, width = 0, height = 0;
    Shape shape;
    bool operator==(const Extent&) const = default;
};

enum class MountKind : std::uint8_t { Off, Pill, Notch };
struct Mount {
    MountKind kind = MountKind::Off;
    ScreenInfo screen;  // Pill: the screen the pill is on
    NotchRect notch;    // Notch: the notch it hugs
    Frame frame;        // Notch: the notched screen's frame
    bool operator==(const Mount&) const = default;
};

// What one placement of the card starts from, and what the last one left behind.
struct ApplyInput {
    Prefs prefs;
    std::vector<ScreenInfo> screens;
    bool full_screen = false; // the active window covers its screen
    std::optional<std::int64_t> hidden_until;
    std::int64_t now = 0;
    bool forced = false;
    std::optional<bool> orb_on;
    std::optional<Placement> placement;
    std::optional<bool> notch_found;
};

struct ApplyDecision {
    Placement placement = Placement::Nothing; // where Wemi lives before hiding
    Placement effective = Placement::Nothing; // after hiding a card that lives in the notch
    bool hidden = false;
    std::optional<std::int64_t> hidden_until; // what is left of "hide for an hour"
    bool notch_found = false;
    Mount mount;
    std::optional<bool> set_orb; // tell the host, when set
    bool home_changed = false;   // tell the main window's page
};
ApplyDecision decide_apply(const ApplyInput& in);

// The look's size for a notch of width `notch_width` and top inset `top_inset`, on a screen of the given
// frame, placed under the notch's centre and kept on the screen.
Extent extent_for(std::uint8_t look, std::uint8_t sub, const NotchRect& notch, const Frame& screen);

inline constexpr double k_pill_width = 220;
inline constexpr double k_pill_height = 28;
// The pill under the top edge of the screen's visible area, centred.
Extent pill_extent(const ScreenInfo& screen);

enum class PillMove : std::uint8_t { Stay, Reveal, Hide };
// What the pointer at (x, y) does to the pill on `screen`.
PillMove pill_pointer(const ScreenInfo& screen, double x, double y, bool shown);

// When the pill reads the pointer. Reading it at the pill's pace all the time would wake the program
// thirty times a second while nothing moves, so the watch sleeps until the X server reports a movement
// (or the mount changes), then reads until the pointer has stayed put for `k_rest_reads` reads in a row:
// long enough that a pointer resting at the top centre has been seen there and answered.
class PointerWatch {
  public:
    static constexpr int k_rest_reads = 15; // half a second at the pill's 30 reads a second
    // The pointer moved, or what it is read against changed: reading starts, or goes on for another
    // spell of rest.
    void wake();
    // A read found the pointer at (x, y): answers true to go on reading, false to sleep again.
    bool read(double x, double y);
    // Whether the pointer at (x, y) is elsewhere than the last read found it: a look after going to
    // sleep catches a movement made before the X server's reports were back on, which none announces.
    bool moved(double x, double y) const;
    bool reading() const { return m_reading; }

  private:
    bool m_reading = false;
    std::optional<std::pair<double, double>> m_last;
    int m_still = 0;
};

// The spring of a shape change: 0 at the start, 1 once settled (0.34 s).
inline constexpr double k_morph_s = 0.34;
inline constexpr double k_fade_s = 0.15;
double spring(double t);
Extent interpolate(const Extent& from, const Extent& to, double p);

enum class MorphStart : std::uint8_t { Immediate, ReplacePending, SameLabels, Start };
struct MorphNow {
    double started = 0; // seconds on the panel's clock
    Extent from, to;
    bool fade = false;
};
// What a render with a new target does, given the panel's visibility, where it is and any running change.
MorphStart morph_start(bool visible, const std::optional<Extent>& shown, const std::optional<MorphNow>& running,
                       const Extent& target);
// Where a new change starts from: the current point of a running spring, the target of a running fade,
// else where the panel is.
Extent morph_from(const std::optional<Extent>& shown, const std::optional<MorphNow>& running, double now);

// One scroll gesture of a wheel or touchpad. X11 reports no gesture phases: a gesture starts after a
// quiet spell or a stop event, and there is no momentum to ignore.
class ScrollGesture {
  public:
    static constexpr double k_threshold = 18;
    static constexpr double k_quiet_ms = 200;
    // `delta_y` in the toolkit's sense (positive downwards, points); `natural` is the desktop's natural
    // scrolling. Answers `closing` once per gesture when the gesture has gone far enough.
    std::optional<bool> feed(double now_ms, double delta_y, bool natural, bool stop);

  private:
    double m_sum = 0;
    bool m_done = false;
    std::optional<double> m_last;
};

// Whether a drag may change the card: only on the notch, while the card is neither off nor open.
bool drag_gate(MountKind mount, PhaseKind phase);
// The half under the pointer: the left files, the right asks when asking is allowed.
DropSide card_side(double x, double width, bool can_ask);
// A press that began off the open card has ended at (x, y): whether the body closes. Off the card's
// horizontal span or below it, it closes; over the card it stays only when a drag went on meanwhile
// (the drag selection changed hands) and the pointer is not above the card's top.
bool release_closes(const Extent& card, double x, double y, bool dragged);
// At most this many files of one drop are taken.
inline constexpr std::size_t k_max_drop = 8;
std::vector<std::string> first_paths(std::vector<std::string> paths);

// Records a card button's action on the published block `id` (answers false when there is none).
bool record_action(NotchContent& content, const std::string& id, Action action, std::int64_t now);

// A countdown face as the panel draws it, with each card's flip.
struct FaceCard {
    CardColours colours;
    std::optional<double> flip; // seconds on the panel's clock
    char32_t glyph = U' ';
    char32_t from = U' ';
    bool operator==(const FaceCard&) const = default;
};
struct Face {
    Clock clock;
    std::vector<FaceCard> cards;
    bool operator==(const Face&) const = default;
};
inline constexpr double k_flip_s = 0.42;
inline constexpr double k_flip_stagger_s = 0.08;
inline constexpr double k_celebration_s = 0.95;
// The face for a clock after `previous`: a restart flips every card from blank, one after another.
Face make_face(const Clock& clock, const std::optional<Face>& previous, bool restart, bool reduce_motion,
               double now);
// Whether anything on the face (or the celebration) still moves at `now`.
bool face_moving(const std::optional<Face>& face, std::optional<double> celebration, double now);

// Whether the one-second tick needs a render: the visible clock or the activity's kind changed.
bool clock_changed(const std::optional<Clock>& shown, const std::optional<Clock>& current);

// The card's accessible name: "Wemi: " and the shown strings, or "Wemi".
std::string accessible_name(const Text& text);

} // namespace notch
