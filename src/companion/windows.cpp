/*
 * Works out where the orb and the popover belong and opens, moves and hides the companion's
 * windows through the installed Windows object. Actions fetch that object from a locked slot and
 * do without it when none is installed. Toggling goes to the notch while it is live, and closing
 * goes there while the popover is docked. A dropped orb is snapped to an edge and saved as edge
 * and ratio, from which place() finds the position again on a work area of any size.
 */
#include "companion/windows.h"

#include "app.h"
#include "lifecycle.h"
#include "log.h"
#include "notch.h"

#include <algorithm>
#include <atomic>

namespace companion {
namespace {

util::Locked<std::shared_ptr<Windows>>& windows_slot() {
    static util::Locked<std::shared_ptr<Windows>> slot;
    return slot;
}

// False until the tray reports itself shown, so closing the main window before then asks for an
// exit.
std::atomic<bool> g_tray_shown{false};

// The orb's ranges along the work area: its top-left corner stays a margin inside every edge.
struct Ranges {
    double min_x, max_x, min_y, max_y;
};
// On an area too small for the orb and its margins, each maximum is raised to its minimum. The
// range shrinks to one point instead of turning round, which std::clamp does not allow.
Ranges orb_ranges(const Area& a) {
    const double min_x = a.x + k_margin;
    const double min_y = a.y + k_margin;
    return {min_x, std::max(a.x + a.w - k_orb_side - k_margin, min_x), min_y,
            std::max(a.y + a.h - k_orb_side - k_margin, min_y)};
}

// A range of one point gives 0 instead of dividing by zero; place() then returns that same point.
double ratio_in(double v, double lo, double hi) { return hi - lo == 0 ? 0 : (v - lo) / (hi - lo); }

bool live() {
    return notch::with_shared([](const notch::Shared& s) { return s.live; });
}
bool docked() {
    return notch::with_shared([](const notch::Shared& s) { return s.docked; });
}

// The windows when the popover is there to be opened; a visible popover is hidden instead, and a
// missing one does nothing.
std::shared_ptr<Windows> popover_to_open() {
    auto w = installed_windows();
    if (!w || !w->exists(k_popover))
        return nullptr;
    // This is the closing half of the toggle, so a caller that gets null has nothing left to do.
    if (w->visible(k_popover)) {
        w->hide(k_popover);
        return nullptr;
    }
    return w;
}

void show_and_focus(Windows& w, std::string_view label) {
    w.show(label);
    w.focus(label);
}

} // namespace

// A visible area is taken as it is. A bare monitor loses the menu bar at its top: if the bar were
// 25 high, a height of 1080 at y 0 would become 1055 at y 25, with the bottom edge unmoved.
Area work_area_from(std::optional<Area> monitor, std::optional<Area> visible) {
    if (visible)
        return *visible;
    if (!monitor)
        return k_fallback_area;
    return {monitor->x, monitor->y + k_menu_bar, monitor->w, monitor->h - k_menu_bar};
}

// Places the popover centred below the given rectangle, or above it when only that side has room,
// and then keeps it inside the work area. The rectangle and the area have to be in the same screen
// coordinates.
Point anchor(const Area& area, double ax, double ay, double aw, double ah) {
    const double min_x = area.x + k_margin;
    // May end up less than min_x when room is short. The horizontal choice below tests for that
    // first, because std::clamp needs its bounds in order.
    const double max_x = std::max(area.x + area.w - k_popover_width - k_margin, area.x);
    const double min_y = area.y;
    // An area shorter than the popover pins it to the top edge.
    const double max_y = std::max(area.y + area.h - k_popover_height, area.y);
    double x = ax + aw / 2 - k_popover_width / 2;
    // A work area narrower than the popover and its margins has no room to centre in: the popover
    // starts a margin from its left edge.
    x = max_x < min_x ? min_x : std::clamp(x, min_x, max_x);
    const double below = ay + ah + k_gap;
    const double above = ay - k_gap - k_popover_height;
    // Goes above only when below overflows and above fits. When neither fits, below is kept and
    // the clamp moves it up, where it may cover the anchor.
    double y = (below + k_popover_height > area.y + area.h && above >= area.y) ? above : below;
    y = std::clamp(y, min_y, max_y);
    return {x, y};
}

// Picks the edge nearest to the orb's centre; the bottom is not a candidate. In an area 1000 wide
// at the origin, a centre of (500, 300) is 500 from both sides and 300 from the top, so it goes to
// the top, while (200, 300) goes to the left.
Snap snap(const Area& area, Point orb) {
    const Ranges r = orb_ranges(area);
    const double cx = orb.x + k_orb_side / 2;
    const double cy = orb.y + k_orb_side / 2;
    // A centre dragged beyond an edge counts as distance 0 from it, not as a negative one.
    const double d_left = std::max(cx - area.x, 0.0);
    const double d_right = std::max(area.x + area.w - cx, 0.0);
    const double d_top = std::max(cy - area.y, 0.0);
    Snap out;
    // Ties go to the top first, and below, between the sides, to the left.
    if (d_top <= d_left && d_top <= d_right) {
        out.at = {std::clamp(orb.x, r.min_x, r.max_x), area.y + k_margin};
        // Measured from the clamped position, so the ratio lies between 0 and 1 and place() leads
        // back to the same point.
        out.spot = {OrbEdge::Top, ratio_in(out.at.x, r.min_x, r.max_x)};
        return out;
    }
    const OrbEdge edge = d_left > d_right ? OrbEdge::Right : OrbEdge::Left;
    out.at = {edge == OrbEdge::Right ? r.max_x : r.min_x, std::clamp(orb.y, r.min_y, r.max_y)};
    out.spot = {edge, ratio_in(out.at.y, r.min_y, r.max_y)};
    return out;
}

// The reverse of snap(): in a range from 10 to 930, a ratio of 0.5 gives 470.
Point place(const Area& area, OrbSpot spot) {
    const Ranges r = orb_ranges(area);
    // The state file may hold any number, and a ratio such as 1.7 would put the orb outside its
    // range.
    const double ratio = std::clamp(spot.ratio, 0.0, 1.0);
    switch (spot.edge) {
    case OrbEdge::Top:
        return {r.min_x + ratio * (r.max_x - r.min_x), r.min_y};
    case OrbEdge::Left:
        return {r.min_x, r.min_y + ratio * (r.max_y - r.min_y)};
    case OrbEdge::Right:
        break;
    }
    return {r.max_x, r.min_y + ratio * (r.max_y - r.min_y)};
}

void first_placement(const Paths& paths) {
    WemiState state = load_state(paths);
    // Once a home is recorded it is never chosen again, so this may be called at each start.
    if (state.home)
        return;
    bool earlier = false;
    // Has to run before the save below, which creates "wemi.json" itself and would make a new
    // installation look like an earlier one.
    for (std::string_view name : {"wemi.json", "settings.json", "onboarding.json"})
        if (existing_install(paths, name)) {
            earlier = true;
            break;
        }
    state.home = earlier ? "orb" : "notch";
    state.offer = earlier;
    save_state(paths, state);
}

void install_windows(std::shared_ptr<Windows> windows) {
    windows_slot().with([&](std::shared_ptr<Windows>& w) { w = std::move(windows); });
}

// Hands out a share taken under the lock, so callers use the windows without holding it, and the
// object survives a replacement during their work.
std::shared_ptr<Windows> installed_windows() {
    return windows_slot().with([](const std::shared_ptr<Windows>& w) { return w; });
}

void set_tray_shown(bool shown) { g_tray_shown.store(shown); }
bool tray_shown() { return g_tray_shown.load(); }

void toggle_popover(App& app) {
    tlog::debug("app_lib::companion", "toggling the popover");
    if (live()) {
        notch::toggle(app);
        return;
    }
    auto w = popover_to_open();
    if (!w)
        return;
    std::optional<Point> at;
    if (w->exists(k_orb) && w->visible(k_orb)) {
        // Uses the work area of the orb's monitor, since the popover may last have been on
        // another.
        if (auto orb = w->position(k_orb))
            at = anchor(w->work_area(k_orb), orb->x, orb->y, k_orb_side, k_orb_side);
    } else {
        const Area area = w->work_area(k_popover);
        // An empty rectangle near the top right corner. Centring on it would push the popover past
        // the right edge, so the clamp in anchor() brings it back to a margin from that edge.
        at = anchor(area, area.x + area.w - k_margin, area.y, 0, 0);
    }
    // Without the orb's position the popover opens where it last was.
    if (at)
        w->move(k_popover, *at);
    show_and_focus(*w, k_popover);
}

void popover_under(App&, double x, double y, double width, double height) {
    auto w = popover_to_open();
    if (!w)
        return;
    // Moved while still hidden, so that it does not appear at its old place first.
    w->move(k_popover, anchor(w->work_area(k_popover), x, y, width, height));
    show_and_focus(*w, k_popover);
}

void show_main(App&) {
    auto w = installed_windows();
    if (!w || !w->exists(k_main))
        return;
    w->show(k_main);
    w->unminimise(k_main);
    w->focus(k_main);
}

void apply_orb_enabled(App& app, bool on) {
    auto w = installed_windows();
    if (!w || !w->exists(k_orb))
        return;
    if (!on) {
        w->hide(k_orb);
        return;
    }
    // Computed anew from the saved spot, so the orb fits the present work area even if the screen
    // has changed.
    w->move(k_orb, place(w->work_area(k_orb), load_state(app).spot));
    w->show(k_orb);
}

// True lets the close go on; false means it was dealt with here, by hiding the window or asking
// for an exit.
bool on_close_requested(App& app, std::string_view label) {
    if (label != k_main)
        return true;
    // Pairs with the release store in on_menu: once quitting has begun, the main window must
    // really close instead of being hidden.
    if (QUITTING.load(std::memory_order_acquire))
        return true;
    auto w = installed_windows();
    // Without a tray icon, its menu could not bring a hidden main window back, so closing ends the
    // app.
    if (!tray_shown() || !w) {
        app.request_exit(0);
        return false;
    }
    w->hide(k_main);
    return false;
}

void on_focus_out(App& app, std::string_view label) {
    if (label != k_popover)
        return;
    // A docked popover is closed by the notch. The flag is false for lost focus and true for the
    // explicit close command.
    if (docked()) {
        notch::body_closed(app, false);
        return;
    }
    if (auto w = installed_windows())
        w->hide(k_popover);
}

void on_menu(App& app, std::string_view id) {
    if (id == "wemi-toggle") {
        toggle_popover(app);
    } else if (id == "wemi-open") {
        show_main(app);
    } else if (id == "wemi-quit") {
        // Set before the exit is requested, so that a close arriving during the exit is let
        // through.
        QUITTING.store(true, std::memory_order_release);
        app.request_exit(0);
    }
}

void register_window_commands(cmd::Table& table) {
    using cmd::Args;
    using cmd::Mode;
    table.add("wemi_popover_toggle", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        toggle_popover(a.app());
        return cmd::ok();
    });
    table.add("wemi_popover_close", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        if (docked())
            notch::body_closed(a.app(), true);
        else if (auto w = installed_windows())
            w->hide(k_popover);
        return cmd::ok();
    });
    // The offsets are added to the window's present position, not to where the drag began, so each
    // call has to send only the movement since the last one. Nothing is clamped until the drop.
    table.add("wemi_orb_drag", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        const double dx = TRY(a.req<double>("dx"));
        const double dy = TRY(a.req<double>("dy"));
        auto w = installed_windows();
        if (!w)
            return cmd::ok();
        if (auto at = w->position(k_orb))
            w->move(k_orb, {at->x + dx, at->y + dy});
        return cmd::ok();
    });
    table.add("wemi_orb_drop", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto w = installed_windows();
        if (!w)
            return cmd::ok();
        auto at = w->position(k_orb);
        if (!at)
            return cmd::ok();
        const Snap s = snap(w->work_area(k_orb), *at);
        w->move(k_orb, s.at);
        // Loads the full record and changes only the spot, so the notified ids, the home and the
        // offer survive the save.
        WemiState state = load_state(a.app());
        state.spot = s.spot;
        save_state(a.app(), state);
        return cmd::ok();
    });
    table.add("wemi_show_main", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        show_main(a.app());
        return cmd::ok();
    });
}

} // namespace companion
