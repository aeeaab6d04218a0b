/*
 * Carries out the companion's window operations through GTK and connects desktop events to the
 * companion's logic. Each operation looks its window up by label in the shell, so one aimed at a
 * missing window does nothing. build_windows creates the orb and then the popover, whose web view
 * gets handlers that pass file drags to the notch. Tray items and the global shortcut call back
 * into on_menu and toggle_popover with a captured App reference, so the App has to outlive both.
 */
#include "companion/gtk.h"

#include "log.h"
#include "notch/gtk.h"
#include "notch/host.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

namespace companion::gtk {
namespace {

// Asks the shell anew on each call and keeps no pointer, so a window that has gone shows up as
// null instead of a stale address.
GtkWindow* window_of(const shell::Shell& shell, std::string_view label) {
    GtkWidget* w = shell.gtk_window(std::string(label));
    return w ? GTK_WINDOW(w) : nullptr;
}

// What a drag over the popover has shown so far: GTK tells of a drop's position and of its data in
// two steps.
struct DragState {
    // Borrowed, not owned: the App has to live as long as the web view can send signals.
    App* app = nullptr;
    // Set between the drop and the arrival of its data, to tell that data from data delivered to
    // the same widget for another request.
    bool awaiting_drop = false;
    // Kept from the drop, since the Drop step is sent only when the data arrives, in a later
    // signal.
    double drop_x = 0;
};

double view_width(GtkWidget* web) { return gtk_widget_get_allocated_width(web); }

// GTK gives positions in logical points already, so the side is found at scale 1.
bool drag_step(GtkWidget* web, DragState& st, notch::gtk::DragKind kind, double x,
               std::vector<std::string> paths = {}) {
    // The width is read at each step, so a resized popover is measured as it is now. The answer
    // tells the motion handler whether the drag was taken.
    return notch::gtk::popover_drag(*st.app, {kind, x, std::move(paths)}, view_width(web), 1.0);
}

// Handlers connected here run before the web view's own, so their return values decide whether the
// page sees a drag. One drop passes through two of them: drag-drop notes the position and asks for
// the data, then drag-data-received sends the Drop step and ends the drag.
void attach_drag_handler(App& app, WebKitWebView* web) {
    auto* st = new DragState{&app};
    // The web view owns the record and deletes it when it goes. Attach once per view: storing a
    // second record under this key would delete the first while its handlers still point to it.
    g_object_set_data_full(G_OBJECT(web), "tuvora-popover-drag", st, [](gpointer p) { delete static_cast<DragState*>(p); });
    g_signal_connect(web, "drag-motion",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint x, gint, guint time, gpointer p) -> gboolean {
                         if (!drag_step(w, *static_cast<DragState*>(p), notch::gtk::DragKind::Over, x))
                             return FALSE; // not docked: the page's own drag and drop
                         // GTK needs a status for each motion that is claimed; copy tells the
                         // source that its files stay where they are.
                         gdk_drag_status(ctx, GDK_ACTION_COPY, time);
                         return TRUE;
                     }),
                     st);
    // GTK also sends a leave just before a drop, so popover_drag can get Leave and then Drop for a
    // single gesture.
    g_signal_connect(web, "drag-leave", G_CALLBACK(+[](GtkWidget* w, GdkDragContext*, guint, gpointer p) {
                         drag_step(w, *static_cast<DragState*>(p), notch::gtk::DragKind::Leave, 0);
                     }),
                     st);
    g_signal_connect(web, "drag-drop",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint x, gint, guint time, gpointer p) -> gboolean {
                         auto* s = static_cast<DragState*>(p);
                         // The docked flag is read directly because the Drop step cannot be sent
                         // yet: its paths are still unknown.
                         if (!notch::with_shared([](const notch::Shared& sh) { return sh.docked; }))
                             return FALSE;
                         // Both fields are set before the request, so the handler for the reply
                         // finds them ready.
                         s->awaiting_drop = true;
                         s->drop_x = x;
                         gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
                         return TRUE;
                     }),
                     st);
    g_signal_connect(web, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                                    guint time, gpointer p) {
                         auto* s = static_cast<DragState*>(p);
                         // Data that no drop here asked for is left to the web view's own handler.
                         if (!s->awaiting_drop)
                             return;
                         s->awaiting_drop = false;
                         std::vector<std::string> uris;
                         // Null when the source offers no URIs; the Drop step is then still sent,
                         // with no paths, and the drag is finished as usual.
                         if (gchar** list = gtk_selection_data_get_uris(data)) {
                             for (gchar** u = list; *u; ++u)
                                 uris.emplace_back(*u);
                             g_strfreev(list);
                         }
                         drag_step(w, *s, notch::gtk::DragKind::Drop, s->drop_x, notch::gtk::local_paths(uris));
                         // Success is TRUE and delete is FALSE, so the source does not remove the
                         // files as it would after a move.
                         gtk_drag_finish(ctx, TRUE, FALSE, time);
                         // Keeps the web view's own handler from taking the same data again.
                         g_signal_stop_emission_by_name(w, "drag-data-received");
                     }),
                     st);
}

} // namespace

bool ShellWindows::exists(std::string_view label) const { return window_of(m_shell, label) != nullptr; }

bool ShellWindows::visible(std::string_view label) const {
    GtkWindow* w = window_of(m_shell, label);
    return w && gtk_widget_get_visible(GTK_WIDGET(w));
}

// show_all also shows the widgets inside the window, which a plain show would leave as they are.
void ShellWindows::show(std::string_view label) {
    if (GtkWindow* w = window_of(m_shell, label))
        gtk_widget_show_all(GTK_WIDGET(w));
}

void ShellWindows::hide(std::string_view label) {
    if (GtkWindow* w = window_of(m_shell, label))
        gtk_widget_hide(GTK_WIDGET(w));
}

void ShellWindows::focus(std::string_view label) {
    if (GtkWindow* w = window_of(m_shell, label))
        gtk_window_present(w);
}

void ShellWindows::unminimise(std::string_view label) {
    if (GtkWindow* w = window_of(m_shell, label))
        gtk_window_deiconify(w);
}

void ShellWindows::move(std::string_view label, Point at) {
    // GTK takes whole points, while computed places can be fractional. Rounding goes to the
    // nearest, so 99.6 becomes 100, where a bare cast would give 99.
    if (GtkWindow* w = window_of(m_shell, label))
        gtk_window_move(w, static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y)));
}

// A missing window gives none, so callers can tell it from one that sits at (0, 0).
std::optional<Point> ShellWindows::position(std::string_view label) const {
    GtkWindow* w = window_of(m_shell, label);
    if (!w)
        return std::nullopt;
    int x = 0, y = 0;
    gtk_window_get_position(w, &x, &y);
    return Point{double(x), double(y)};
}

// Tries the monitor the window is on, then the primary one, then the first, and ends with the
// fixed fallback area when there is no display or monitor.
Area ShellWindows::work_area(std::string_view label) const {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = nullptr;
    GtkWindow* w = window_of(m_shell, label);
    // Until a widget is realised it has no GdkWindow to locate, which can be so for a window that
    // was never shown.
    if (display && w && gtk_widget_get_realized(GTK_WIDGET(w)))
        monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(GTK_WIDGET(w)));
    if (display && !monitor)
        monitor = gdk_display_get_primary_monitor(display);
    // A display may have no primary monitor, so null is an ordinary answer above.
    if (display && !monitor)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return work_area_from(std::nullopt, std::nullopt);
    GdkRectangle g{};
    gdk_monitor_get_geometry(monitor, &g);
    const Area frame{double(g.x), double(g.y), double(g.width), double(g.height)};
    // The point lies one inside the monitor's top left corner, such as (1921, 1) for a monitor at
    // (1920, 0), to stay off the border with a neighbour. If no visible area is found,
    // work_area_from cuts the menu bar from the frame.
    return work_area_from(frame, notch::gtk::visible_area_at(frame.x + 1, frame.y + 1));
}

GtkWindow* ShellWindows::native(std::string_view label) const { return window_of(m_shell, label); }

namespace {

// What both companion windows share: hidden at first, frameless, fixed in size, above other windows,
// on every workspace, off the taskbar and pager, see-through where the page is clear, and drawn
// without GL in Wemi's content process.
config::WindowConfig companion_window(std::string_view label, std::string url, double width, double height) {
    config::WindowConfig c;
    c.label = std::string(label);
    c.url = std::move(url);
    c.title = "Wemi";
    c.width = static_cast<int>(width);
    c.height = static_cast<int>(height);
    c.resizable = false;
    // Starts hidden so that the window can be moved to its place before it is first seen.
    c.visible = false;
    c.transparent = true;
    c.decorations = false;
    c.always_on_top = true;
    c.center = false;
    c.sticky = true;
    c.skip_taskbar = true;
    c.skip_pager = true;
    c.process_group = std::string(k_process_group);
    c.accelerated = false;
    return c;
}

} // namespace

config::WindowConfig orb_config() {
    config::WindowConfig c = companion_window(k_orb, "index.html?surface=orb", k_orb_side, k_orb_side);
    // Clicking the orb must not take the focus from the popover, which would hide it on blur and let
    // the click open it again.
    c.focus = false;
    c.focus_on_map = false;
    // Width and height are both k_orb_side, so the shape is a true circle.
    c.shape = config::WindowConfig::Shape::Circle;
    return c;
}

// Leaves the focus fields alone, unlike the orb: the popover is focused each time it opens, and
// on_focus_out closes it when that focus goes.
config::WindowConfig popover_config() {
    config::WindowConfig c =
        companion_window(k_popover, "index.html?surface=popover", k_popover_width, k_popover_height);
    c.shape = config::WindowConfig::Shape::RoundedRect;
    return c;
}

util::Result<void> build_windows(shell::Shell& shell, std::shared_ptr<window::Opener> opener) {
    // A failure returns at once, so the popover is not tried after a failed orb, while an orb
    // already built stays when the popover fails.
    TRY_VOID(shell.build(window::attach_handlers(opener, window::Request{orb_config(), {}})));
    TRY_VOID(shell.build(window::attach_handlers(opener, window::Request{popover_config(), {}})));
    // The view can be asked for only after the build. Without one, the popover works but takes no
    // file drags. The shell itself is passed as the App and its address is kept by the handlers.
    if (WebKitWebView* web = shell.web_view(std::string(k_popover)))
        attach_drag_handler(shell, web);
    return {};
}

// The ids given to on_menu have to match the ones it compares, since an unknown id is ignored
// there. The entry with an empty label is the separator.
util::Result<std::unique_ptr<shell::Tray>> build_tray(App& app) {
    // AppIndicator menus have no left click and tell nothing of where the icon is, so the popover opens
    // from a menu item of its own, at the top right of the work area.
    std::vector<shell::Tray::Item> items{
        {"Open Wemi", [&app] { on_menu(app, "wemi-toggle"); }},
        {"Open Tuvora", [&app] { on_menu(app, "wemi-open"); }},
        {"", {}},
        {"Quit Tuvora", [&app] { on_menu(app, "wemi-quit"); }},
    };
    // The reported visibility decides what closing the main window does: on_close_requested hides
    // it while the icon is shown and otherwise asks the app to exit.
    return shell::Tray::create("wemi", "face-smile-symbolic", "Wemi", std::move(items),
                               [](bool shown) { set_tray_shown(shown); });
}

std::unique_ptr<shell::GlobalShortcut> register_shortcut(App& app) {
    auto bound = shell::GlobalShortcut::bind(k_shortcut, [&app] { toggle_popover(app); });
    // A failed binding, for instance when another program holds the keys, is not an error for the
    // caller, who has to accept null.
    if (!bound.ok()) {
        tlog::warn("app_lib::companion",
                   "{} could not be registered, so Wemi opens from the orb and the menu bar only ({})", k_shortcut,
                   bound.error());
        return nullptr;
    }
    return std::move(bound).value();
}

} // namespace companion::gtk
