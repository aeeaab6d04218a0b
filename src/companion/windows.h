// The companion's two windows: the floating orb "wemi-orb", which sits against the top, left or right
// edge of the work area and remembers where it was left, and the popover "wemi-popover", which opens
// under whatever summoned it. Also the "main" window's close behaviour, the tray menu, the shortcut's
// action and the commands the orb and popover pages call.
//
// Positions are logical points with the origin at the top left of the primary screen. Window
// operations go through `Windows`, which the desktop shell implements over GTK and tests fake; until
// one is installed, every operation here does nothing.
#pragma once

#include "commands.h"
#include "companion.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class App;
typedef struct _GtkWindow GtkWindow;

namespace companion {

inline constexpr std::string_view k_main = "main";
inline constexpr std::string_view k_orb = "wemi-orb";
inline constexpr std::string_view k_popover = "wemi-popover";
// Wemi's windows (the orb, the popover, the point-and-ask card) are small pages of the program's own
// that share one content process; the main window keeps its own, so a long task there never stalls them.
inline constexpr std::string_view k_process_group = "wemi";

inline constexpr double k_orb_side = 72;
inline constexpr double k_margin = 12;
inline constexpr double k_popover_width = 360;
inline constexpr double k_popover_height = 520;
inline constexpr double k_gap = 8;
inline constexpr double k_menu_bar = 25;

// The part of one screen that windows may use.
struct Area {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Area&) const = default;
};
struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

// Used when nothing is known of the screens.
inline constexpr Area k_fallback_area{0, 25, 1440, 875};

// The work area from what the desktop knows: the visible area of the screen when it names one, else the
// screen's whole rectangle less a menu-bar allowance at the top, else the fallback.
Area work_area_from(std::optional<Area> monitor, std::optional<Area> visible);

// Top-left position of the popover hung under (or, without room below, over) the rectangle.
Point anchor(const Area& area, double ax, double ay, double aw, double ah);

// Where a dropped orb snaps (top, left or right edge; never the bottom) and the spot remembered for it.
struct Snap {
    OrbSpot spot;
    Point at;
    bool operator==(const Snap&) const = default;
};
Snap snap(const Area& area, Point orb);

// The orb's position for a remembered spot.
Point place(const Area& area, OrbSpot spot);

// Where Wemi goes at the first start of this version: an earlier install (any of "wemi.json",
// "settings.json" or "onboarding.json" in the data folder) keeps the orb and is offered the notch
// later; a new one starts in the notch. A state that already has a home is left as it is.
void first_placement(const Paths& paths);

// Window operations by label. A window that does not exist makes every operation do nothing.
class Windows {
  public:
    virtual ~Windows() = default;
    virtual bool exists(std::string_view label) const = 0;
    virtual bool visible(std::string_view label) const = 0;
    virtual void show(std::string_view label) = 0; // without taking the focus
    virtual void hide(std::string_view label) = 0;
    virtual void focus(std::string_view label) = 0;
    virtual void unminimise(std::string_view label) = 0;
    virtual void move(std::string_view label, Point at) = 0;
    virtual std::optional<Point> position(std::string_view label) const = 0;
    virtual Area work_area(std::string_view label) const = 0;
    // The native window, for the notch card to hold the popover; null where there is none.
    virtual GtkWindow* native(std::string_view label) const {
        (void)label;
        return nullptr;
    }
};

void install_windows(std::shared_ptr<Windows> windows);
std::shared_ptr<Windows> installed_windows();

// Whether a tray host shows our icon. Closing "main" hides it only then; with nothing that could reach
// the tray's Quit, closing stays the way out.
void set_tray_shown(bool shown);
bool tray_shown();

// The shortcut's action and wemi_popover_toggle: handed to the notch card while it is live; otherwise
// hides a visible popover, or opens it under the visible orb or at the top right of the work area.
void toggle_popover(App& app);
// The popover hung under the rectangle, or hidden when it is visible.
void popover_under(App& app, double x, double y, double w, double h);
void show_main(App& app);
// Places and shows the orb at its remembered spot, or hides it.
void apply_orb_enabled(App& app, bool on);

// A window asked to close: answers whether the close goes ahead. "main" is hidden instead unless the
// application is quitting or no tray host shows our icon (then closing asks to quit).
bool on_close_requested(App& app, std::string_view label);
// A window lost the keyboard focus.
void on_focus_out(App& app, std::string_view label);
// The tray menu's items: "wemi-toggle" (Open Wemi), "wemi-open" and "wemi-quit".
void on_menu(App& app, std::string_view id);

// wemi_popover_toggle, wemi_popover_close, wemi_orb_drag, wemi_orb_drop and wemi_show_main.
void register_window_commands(cmd::Table& table);

} // namespace companion
