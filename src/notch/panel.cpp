/*
 * Runs a card window at the top of the screen on X11 with GTK: it places the window, draws it,
 * animates its shape and docks a popover inside it. GTK signals, X event filters, timers and the
 * Panel calls become steps that go through Card::with, so one step runs at a time. Within a step,
 * input_step feeds the state machine and carries out the effects it returns, while render turns
 * the machine's phase and the shared content into text, layout and a target extent for morph.
 * apply_now decides whether the card is mounted as a notch, as a pill revealed by the pointer, or
 * not at all, and later steps go by that mount. The card must belong to a shared_ptr before it
 * runs, because posted steps hold on to it that way.
 */
#include "notch/panel.h"

#include "app.h"
#include "log.h"
#include "notch.h"
#include "notch/chassis.h"
#include "notch/draw.h"
#include "notch/drops.h"
#include "notch/gtk.h"
#include "notch/wake.h"
#include "point/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// Xlib's macros would stand for the card's own names (Glyph::None) below.
namespace {
// Kept as a constant while the macro still exists: Success is undefined just below, yet
// active_full_screen has to compare a return code with it.
constexpr int k_x_success = Success;
constexpr int k_x_property_notify = PropertyNotify;
constexpr int k_x_generic = GenericEvent;
} // namespace
#undef None
#undef Success

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

namespace notch::gtk {
namespace {

constexpr const char* k_target = "app_lib::notch::gtk";
// One wheel step (or one smooth scroll unit) in the card's points: one step opens or closes it.
constexpr double k_points_per_step = 20;
// How long a blur right after opening is ignored, and the hold after a "done" press.
constexpr std::int64_t k_blur_grace_ms = 400;
constexpr std::int64_t k_done_hold_ms = 1100;

// A signal handler as GObject takes it (a plain function of the signal's own arguments).
template <typename F> GCallback callback(F* f) { return reinterpret_cast<GCallback>(f); }

// Wall-clock milliseconds since 1970, the clock that hidden_until, the opening time and the hold
// after a press are measured on. Animations use now_s instead, which does not jump when the system
// time is set.
std::int64_t now_ms() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // A system clock set before 1970 counts as 0, so callers can rely on a time that is not
    // negative.
    return ms < 0 ? 0 : ms;
}

// Seconds on a steady clock, for shape changes and flips.
double now_s() { return double(g_get_monotonic_time()) / 1e6; }

// A one-shot step on the main loop after `ms` (0: the next turn).
void after(guint ms, std::function<void()> step) {
    // GLib carries only a plain pointer, so the step lives on the heap. The destroy callback frees
    // it once the source is gone, and that also releases whatever the step captured, such as a
    // shared_ptr to the card.
    auto* heap = new std::function<void()>(std::move(step));
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, ms,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            // Removing the source after its first run is what makes the step one-shot and triggers
            // the delete.
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Ends a repeating source and sets its id to 0. The zero doubles as "not running" for the code
// that starts timers, and makes a second stop do nothing. A timer's own callback may lead here:
// GLib then ignores the G_SOURCE_CONTINUE it returns, since the source is already destroyed.
void stop(guint& source) {
    if (source)
        g_source_remove(source);
    source = 0;
}

// The test builds' notch ("WxH"), top centre of the primary screen.
std::optional<std::pair<double, double>> test_notch() {
#ifdef TUVORA_TEST_BUILD
    const char* v = std::getenv("TUVORA_TEST_NOTCH");
    double w = 0, h = 0;
    // Both numbers must be read: "200x32" gives 200 by 32, while "200" fills only one field and
    // counts as no test notch.
    if (v && std::sscanf(v, "%lfx%lf", &w, &h) == 2)
        return std::make_pair(w, h);
#endif
    return std::nullopt;
}

// The X server's lit CRTCs, from the configuration it already has (no probing of outputs).
std::vector<Crtc> x_crtcs() {
    // Returns an empty list when there is no X11 display or the server lacks RandR, so callers
    // need no check of their own.
    std::vector<Crtc> out;
    GdkDisplay* gd = gdk_display_get_default();
    if (!gd || !GDK_IS_X11_DISPLAY(gd))
        return out;
    Display* d = GDK_DISPLAY_XDISPLAY(gd);
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(d, &event_base, &error_base))
        return out;
    // The configuration can change between these requests, and an X error outside a trap would end
    // the program. Each push needs its matching pop.
    gdk_x11_display_error_trap_push(gd);
    if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d))) {
        for (int i = 0; i < res->ncrtc; ++i) {
            XRRCrtcInfo* info = XRRGetCrtcInfo(d, res, res->crtcs[i]);
            // A CRTC the server no longer knows gives null; it is skipped and the rest are still
            // read.
            if (!info)
                continue;
            // Mode 0 means the CRTC is switched off. Its position and size say nothing about a
            // screen, so it is left out.
            if (info->mode != 0)
                out.push_back({info->x, info->y, int(info->width), int(info->height), info->noutput});
            XRRFreeCrtcInfo(info);
        }
        XRRFreeScreenResources(res);
    }
    gdk_x11_display_error_trap_pop_ignored(gd);
    return out;
}

// The screens in the card's upward coordinates. Linux screens report no notch.
std::vector<notch::ScreenInfo> card_screens() {
    std::vector<notch::ScreenInfo> out;
    const auto all = screens();
    if (all.empty())
        return out;
    // The bottom edge of the first screen is the line from which upward coordinates count.
    // primary_height works out the same number, and the two must agree, or the card would be
    // placed with a different origin than its screens.
    const double H = all.front().frame.y + all.front().frame.h;
    // Turns a top-left area into an upward one by measuring its bottom edge from H. With H 1080,
    // an area at y 0 that is 1048 high lands at 1080 - 0 - 1048 = 32.
    auto up = [H](const companion::Area& a) { return Frame{a.x, H - a.y - a.h, a.w, a.h}; };
    std::vector<std::pair<int, int>> corners;
    for (const auto& s : all) {
        notch::ScreenInfo info;
        info.frame = up(s.frame);
        info.visible = up(s.visible);
        out.push_back(info);
        // RandR counts in device pixels while the frames are scaled, so the corners are multiplied
        // back: x 1280 at scale 2 becomes 2560, which can be matched with a CRTC's x. One corner
        // is added per screen, in the same order as out.
        corners.emplace_back(int(std::lround(s.frame.x * s.scale)), int(std::lround(s.frame.y * s.scale)));
    }
    const auto mirrored = mirrored_screens(corners, x_crtcs());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].mirrored = mirrored[i];
    if (auto n = test_notch()) {
        notch::ScreenInfo& primary = out.front();
        // The strip on either side of a centred notch: a screen 1512 wide with a test notch of 200
        // leaves (1512 - 200) / 2 = 656 on each side.
        const double aux = (primary.frame.width - n->first) / 2;
        primary.notch = notch_of(primary.frame, aux, aux, n->second);
        // The inset and the built-in flag follow whether notch_of accepted the measures, so a
        // refused test notch leaves an ordinary screen.
        primary.top_inset = primary.notch ? n->second : 0;
        primary.built_in = primary.notch.has_value();
    }
    return out;
}

// The height used to flip between the toolkit's downward y and the card's upward y, as H - y. It
// is read afresh on each call because the screens can change, and it is 0 when there are none.
double primary_height() {
    const auto all = screens();
    return all.empty() ? 0 : all.front().frame.y + all.front().frame.h;
}

// Whether the active window covers its screen (_NET_WM_STATE_FULLSCREEN).
bool active_full_screen() {
    // Asks the root window which window is active, then looks for the full-screen atom in that
    // window's state. No X11 display, no active window or an unreadable property all count as "not
    // full screen".
    GdkDisplay* gd = gdk_display_get_default();
    if (!gd || !GDK_IS_X11_DISPLAY(gd))
        return false;
    Display* d = GDK_DISPLAY_XDISPLAY(gd);
    auto property = [d](Window w, const char* name, Atom type, unsigned long max) {
        std::vector<unsigned long> values;
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, rest = 0;
        unsigned char* data = nullptr;
        // The active window belongs to another program and may close between the two reads; the
        // trap turns the resulting X error into an empty list.
        gdk_x11_display_error_trap_push(gdk_display_get_default());
        const int rc = XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, long(max), False, type, &actual,
                                          &format, &n, &rest, &data);
        gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
        // The type asked for may not match or the property may be missing; then the format is not
        // 32 and no values are taken, even though the call itself succeeded.
        if (rc == k_x_success && data && format == 32) {
            // Xlib hands out 32-bit property items as C longs, which take 8 bytes each on 64-bit
            // Linux. Reading them as 32-bit integers would split every value in two.
            auto* longs = reinterpret_cast<unsigned long*>(data);
            values.assign(longs, longs + n);
        }
        // Xlib allocates the buffer, so it is released on each path where one was returned,
        // including a wrong format.
        if (data)
            XFree(data);
        return values;
    };
    const auto active = property(DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    // Window managers write 0 here when no window is active, and 0 is not a window that can be
    // asked for its state.
    if (active.empty() || active[0] == 0)
        return false;
    const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
    for (unsigned long a : property(Window(active[0]), "_NET_WM_STATE", XA_ATOM, 32))
        if (a == full)
            return true;
    return false;
}

bool reduce_motion_setting() {
    // Starts as TRUE so that missing settings mean "animate", and the function then answers false.
    gboolean animations = TRUE;
    if (GtkSettings* s = gtk_settings_get_default())
        g_object_get(s, "gtk-enable-animations", &animations, nullptr);
    return !animations;
}

std::string font_family() {
    gchar* name = nullptr;
    if (GtkSettings* s = gtk_settings_get_default())
        g_object_get(s, "gtk-font-name", &name, nullptr);
    // The fallback holds when there are no settings, when the font name is unset, or when the name
    // carries a size but no family.
    std::string family = "Sans";
    if (name) {
        PangoFontDescription* d = pango_font_description_from_string(name);
        // The family still belongs to the description, so it is copied into the string before the
        // description is freed. "Cantarell 11" yields "Cantarell".
        if (const char* f = pango_font_description_get_family(d))
            family = f;
        pango_font_description_free(d);
        g_free(name);
    }
    return family;
}

// Natural scrolling as the desktop sets it for the kind of device, when its settings exist.
bool natural_scrolling(bool touchpad) {
    const char* id = touchpad ? "org.gnome.desktop.peripherals.touchpad" : "org.gnome.desktop.peripherals.mouse";
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    // g_settings_new ends the program when a schema is not installed, so the schema is looked up
    // first. TRUE also searches the parent sources. Desktops without these schemas get false.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema)
        return false;
    bool natural = false;
    // Reading a key the schema lacks would also end the program, so the key is checked even when
    // the schema exists.
    if (g_settings_schema_has_key(schema, "natural-scroll")) {
        GSettings* s = g_settings_new(id);
        natural = g_settings_get_boolean(s, "natural-scroll");
        g_object_unref(s);
    }
    g_settings_schema_unref(schema);
    return natural;
}

// Sizes the popover. Its content asks for the size; the window must take exactly that. A window the
// desktop may not resize takes its content's natural size, and a web view's natural width is the width
// its page was last laid out at: after the card's 616 points the popover would come back 616 wide. So
// the window is sized as a resizable one and pinned to the size by its least and greatest sizes, which
// still keeps the desktop from resizing it.
void size_popover(GtkWindow* popover, int w, int h) {
    // The request goes on the content as well, because a window cannot be smaller than what its
    // child asks for. A popover without content is still sized as a window.
    if (GtkWidget* content = gtk_bin_get_child(GTK_BIN(popover)))
        gtk_widget_set_size_request(content, w, h);
    gtk_window_set_resizable(popover, TRUE);
    GdkGeometry hints{};
    hints.min_width = hints.max_width = w;
    hints.min_height = hints.max_height = h;
    gtk_window_set_geometry_hints(popover, nullptr, &hints, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_window_set_default_size(popover, w, h);
    gtk_window_resize(popover, w, h);
}

// What the card should say once the running shape change ends. look and sub are kept beside the
// finished layout so that step_morph can lay the same text out again for each shape in between.
struct Pending {
    Text text;
    Layout layout;
    std::uint8_t look = 0;
    std::uint8_t sub = 0;
};

class Card;
Card* g_card = nullptr; // the one card, for the test-build hooks

// Extents, frames and layout rectangles count y upward from the bottom of the first screen, while
// GTK and X count downward from the top. primary_height converts positions on the screen, and up
// converts positions inside the card.
class Card final : public Panel, public std::enable_shared_from_this<Card> {
  public:
    // Only takes over the host. The window, signals and timers are made in build, after make_card
    // has put the card into a shared_ptr.
    explicit Card(std::unique_ptr<Host> host) : m_host(std::move(host)) {}

    void build() {
        // A popup window bypasses the window manager, so it goes exactly where place moves it,
        // even over the desktop's panel. The price is that nobody restacks it, which is why raise
        // is called so often.
        m_window = gtk_window_new(GTK_WINDOW_POPUP);
        gtk_window_set_title(GTK_WINDOW(m_window), "Wemi");
        gtk_window_set_type_hint(GTK_WINDOW(m_window), GDK_WINDOW_TYPE_HINT_DOCK);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(m_window), TRUE);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(m_window), TRUE);
        // The card must not take the keyboard from the program the user is working in when it
        // appears or is clicked.
        gtk_window_set_accept_focus(GTK_WINDOW(m_window), FALSE);
        gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
        gtk_window_set_decorated(GTK_WINDOW(m_window), FALSE);
        // Keeps the theme from painting a background behind the card, which would fill the
        // transparent parts around the silhouette.
        gtk_widget_set_app_paintable(m_window, TRUE);
        GdkScreen* screen = gtk_widget_get_screen(m_window);
        m_composited = gdk_screen_is_composited(screen);
        // A visual can only be chosen before the window is realized. Without a compositor the
        // alpha channel would show as black, so the normal visual stays and reshape cuts the
        // window instead.
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && m_composited)
            gtk_widget_set_visual(m_window, rgba);
        m_area = gtk_drawing_area_new();
        // A drawing area receives no pointer events unless they are asked for. The smooth-scroll
        // mask brings touchpad movement as fractions, while GDK_SCROLL_MASK covers wheels that
        // report whole steps.
        gtk_widget_add_events(m_area, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_POINTER_MOTION_MASK
                                          | GDK_BUTTON_PRESS_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
        gtk_container_add(GTK_CONTAINER(m_window), m_area);
        atk_object_set_name(gtk_widget_get_accessible(m_area), "Wemi");
        GtkTargetEntry uris{const_cast<gchar*>("text/uri-list"), 0, 0};
        // With no default behaviours GTK answers nothing by itself: on_drag_motion has to report a
        // status, the drop handler has to request the data, and the received handler has to call
        // gtk_drag_finish.
        gtk_drag_dest_set(m_area, GtkDestDefaults(0), &uris, 1, GDK_ACTION_COPY);
        g_signal_connect(m_area, "draw", callback(+[](GtkWidget*, cairo_t* cr, gpointer self) -> gboolean {
                             static_cast<Card*>(self)->on_draw(cr);
                             return TRUE;
                         }),
                         this);
        g_signal_connect(m_area, "enter-notify-event",
                         callback(+[](GtkWidget*, GdkEventCrossing* e, gpointer self) -> gboolean {
                             // An inferior crossing only passes between the area and a child
                             // window of it, so the pointer has not really come in. The leave
                             // handler makes the same test.
                             if (e->detail != GDK_NOTIFY_INFERIOR)
                                 static_cast<Card*>(self)->with([](Card& c) { c.input_step(Input::hover_in()); });
                             return FALSE;
                         }),
                         this);
        g_signal_connect(m_area, "leave-notify-event",
                         callback(+[](GtkWidget*, GdkEventCrossing* e, gpointer self) -> gboolean {
                             if (e->detail != GDK_NOTIFY_INFERIOR)
                                 static_cast<Card*>(self)->with([](Card& c) {
                                     // No motion event follows once the pointer is outside, so a
                                     // highlighted button would stay lit if it were not cleared
                                     // here.
                                     if (c.m_view.hovered) {
                                         c.m_view.hovered.reset();
                                         c.redraw();
                                     }
                                     c.input_step(Input::hover_out());
                                 });
                             return FALSE;
                         }),
                         this);
        g_signal_connect(m_area, "motion-notify-event",
                         callback(+[](GtkWidget*, GdkEventMotion* e, gpointer self) -> gboolean {
                             // The step may be posted to a later turn, when the event no longer
                             // exists, so the coordinates are copied out first.
                             const double x = e->x, y = e->y;
                             static_cast<Card*>(self)->with([x, y](Card& c) { c.on_motion(x, y); });
                             return FALSE;
                         }),
                         this);
        g_signal_connect(m_area, "button-press-event",
                         callback(+[](GtkWidget*, GdkEventButton* e, gpointer self) -> gboolean {
                             // GTK sends a double click as an extra event on top of the two plain
                             // presses. Dropping the extra one keeps a double click at two
                             // presses.
                             if (e->type != GDK_BUTTON_PRESS)
                                 return TRUE;
                             auto* card = static_cast<Card*>(self);
                             // The menu is opened at once and not as a step, because it needs the
                             // event itself, which a posted step would outlive.
                             if (e->button == 3) {
                                 card->context_menu(reinterpret_cast<GdkEvent*>(e));
                                 return TRUE;
                             }
                             if (e->button == 1) {
                                 const double x = e->x, y = e->y;
                                 card->with([x, y](Card& c) { c.on_press(x, y); });
                             }
                             return TRUE;
                         }),
                         this);
        g_signal_connect(m_area, "scroll-event",
                         callback(+[](GtkWidget*, GdkEventScroll* e, gpointer self) -> gboolean {
                             static_cast<Card*>(self)->on_scroll(e);
                             return TRUE;
                         }),
                         this);
        g_signal_connect(m_area, "drag-motion",
                         callback(+[](GtkWidget*, GdkDragContext* ctx, gint x, gint, guint time, gpointer self) {
                             return static_cast<Card*>(self)->on_drag_motion(ctx, x, time);
                         }),
                         this);
        g_signal_connect(m_area, "drag-leave", callback(+[](GtkWidget*, GdkDragContext*, guint, gpointer self) {
                             static_cast<Card*>(self)->on_drag_leave();
                         }),
                         this);
        g_signal_connect(m_area, "drag-drop",
                         callback(+[](GtkWidget* w, GdkDragContext* ctx, gint x, gint, guint time, gpointer self) {
                             auto* card = static_cast<Card*>(self);
                             // Must be set before the data is requested: the "leave" that GTK
                             // sends ahead of a drop has posted a check, and this flag tells that
                             // check to leave the drag alone.
                             card->m_dropping = true;
                             // Where the file was let go decides between filing and asking, so the
                             // x is kept until the data arrives in the next signal.
                             card->m_drop_x = x;
                             gtk_drag_get_data(w, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
                             return TRUE;
                         }),
                         this);
        g_signal_connect(m_area, "drag-data-received",
                         callback(+[](GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data, guint,
                                        guint time, gpointer self) {
                             auto* card = static_cast<Card*>(self);
                             std::vector<std::string> uris;
                             // Null when the source sent something other than a list of URIs. The
                             // list then stays empty, and the drop is finished as failed.
                             if (gchar** list = gtk_selection_data_get_uris(data)) {
                                 for (gchar** u = list; *u; ++u)
                                     uris.emplace_back(*u);
                                 g_strfreev(list);
                             }
                             // Runs before gtk_drag_finish so that the source learns whether at
                             // least one local file was taken. The FALSE beside it tells the
                             // source not to delete its original.
                             const bool ok = card->dropped(uris, card->m_drop_x);
                             gtk_drag_finish(ctx, ok, FALSE, time);
                         }),
                         this);
        gtk_widget_show(m_area);

        GdkScreen* gscreen = gdk_screen_get_default();
        g_signal_connect(gscreen, "monitors-changed", callback(+[](GdkScreen*, gpointer self) {
                             static_cast<Card*>(self)->with([](Card& c) { c.apply_now(true); });
                         }),
                         this);
        if (GtkSettings* s = gtk_settings_get_default())
            g_signal_connect(s, "notify::gtk-enable-animations",
                             callback(+[](GObject*, GParamSpec*, gpointer self) {
                                 static_cast<Card*>(self)->with([](Card& c) { c.m_reduce_motion = reduce_motion_setting(); });
                             }),
                             this);
        // The active window and the workspace: a full-screen window may have come or gone.
        GdkWindow* root = gdk_get_default_root_window();
        // Adds to the events already selected on the root window; setting only the new one would
        // cut off what GDK itself listens for there.
        gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
        gdk_window_add_filter(root, &Card::root_filter, this);
        // Presses anywhere on the screen, raw from the X server: how a click in another program is seen.
        Display* xd = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        int xi_event = 0, xi_error = 0;
        // The opcode found here is how raw_filter tells XInput events from the generic events of
        // other extensions.
        if (XQueryExtension(xd, "XInputExtension", &m_xi_opcode, &xi_event, &xi_error)) {
            select_raw(false);
            // A filter on the null window is shown every X event that GDK reads, so raw_filter and
            // drag_filter must first pick out their own.
            gdk_window_add_filter(nullptr, &Card::raw_filter, this);
        }
        // Every drag between programs takes the drag selection first: a change of its owner is how a
        // drag that began while the body was open is noticed.
        int fixes_event = 0, fixes_error = 0, fixes_major = 5, fixes_minor = 0;
        // XFixes expects a client to state the version it speaks before it makes other requests,
        // hence the second call before the selection is watched. Without the extension
        // m_drag_changes stays at 0, and no press is taken for a drag.
        if (XFixesQueryExtension(xd, &fixes_event, &fixes_error)
            && XFixesQueryVersion(xd, &fixes_major, &fixes_minor)) {
            m_fixes_event = fixes_event;
            m_drag_selection = XInternAtom(xd, "XdndSelection", False);
            XFixesSelectSelectionInput(xd, DefaultRootWindow(xd), m_drag_selection, XFixesSetSelectionOwnerNotifyMask);
            gdk_window_add_filter(nullptr, &Card::drag_filter, this);
        }

        // Back from a sleep the screens may have changed under the card: place it again.
        m_wake = std::make_unique<WakeWatch>([this] { with([](Card& c) { c.apply_now(true); }); });

        // Catches what no signal announces, such as the end of an hour's hiding or a new minute in
        // the text. The id is kept apart from the one-second tick, which runs only while a clock
        // is shown.
        m_clock_timer = g_timeout_add_seconds(30, +[](gpointer self) -> gboolean {
            static_cast<Card*>(self)->with([](Card& c) { c.tick_clock(); });
            return G_SOURCE_CONTINUE;
        }, this);
        m_reduce_motion = reduce_motion_setting();
        m_view.font = font_family();
        g_card = this;
    }

    // Panel
    void refresh() override {
        with([](Card& c) { c.render(); });
    }
    void apply() override {
        with([](Card& c) { c.apply_now(true); });
    }
    void input(const Input& in) override {
        with([in](Card& c) { c.input_step(in); });
    }
    void closed(bool by_student) override {
        with([by_student](Card& c) {
            // The student closing the popover is obeyed at once. Any other close counts as a lost
            // focus and is ignored during the first 400 ms: opened at 1000, a close at 1300 does
            // nothing and one at 1400 is acted on. With no opening time there is no grace to wait
            // for.
            if (by_student) {
                c.input_step(Input::close());
            } else if (!c.m_opened_at || now_ms() - *c.m_opened_at >= k_blur_grace_ms) {
                c.blurred();
            }
        });
    }
    void filed(const util::Result<std::string>& outcome) override {
        const bool ok = outcome.ok();
        // The line is built now and moved into the step, because outcome is a reference that a
        // posted step could outlive.
        std::string line = ok ? "Filed in " + *outcome : outcome.error();
        with([line = std::move(line), ok](Card& c) { c.report(line, !ok); });
    }
    void popover_drop(const std::vector<std::string>& paths, DropSide side) override {
        with([paths, side](Card& c) {
            // The files are left in m_files because drop_files takes them from there, as it does
            // after a drop on the card itself.
            c.m_files = first_paths(paths);
            c.drop_files(side == DropSide::Ask);
        });
    }

    // Runs the step on the card, or on the next main-loop turn when a step is already running; the
    // step is never lost. Afterwards the card's liveness is published.
    void with(std::function<void(Card&)> step) {
        // Steps change the machine and the view together, so a second one must not start halfway
        // through the first; GTK calls made by a step can emit signals that lead back here. The
        // posted copy holds a shared_ptr, so the card lives until it has run. A caller cannot
        // count on the step being finished when this returns.
        if (m_busy) {
            auto self = shared_from_this();
            after(0, [self, step = std::move(step)]() mutable { self->with(std::move(step)); });
            return;
        }
        m_busy = true;
        step(*this);
        m_busy = false;
        // Live means mounted as a notch with the machine not off. A pill on the screen does not
        // count, and neither does a notch that is hidden.
        const bool live = m_mount.kind == MountKind::Notch && m_machine.phase.kind != PhaseKind::Off;
        with_shared([live](Shared& s) { s.live = live; });
    }

    // The current look drawn into a new image at `scale`; null while the card is not shown.
    cairo_surface_t* look(int scale) {
        // Without a settled extent there is no shape worth drawing. Otherwise the caller owns the
        // returned surface and has to destroy it.
        if (!m_shown)
            return nullptr;
        const Shape& s = m_view.shape;
        // Rounded up so that a fractional edge is not cut off: a width of 300.25 at scale 2 is
        // 600.5 and gives an image 601 pixels wide.
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, int(std::ceil(s.panel_width() * scale)), int(std::ceil(s.inner_height * scale)));
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        draw(cr, m_view, now_s());
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        return surface;
    }

    // False both when the card is not shown and when the file cannot be written; the surface from
    // look is released in either of the later cases.
    bool snapshot(const char* path, int scale) {
        cairo_surface_t* surface = look(scale);
        if (!surface)
            return false;
        const bool ok = cairo_surface_write_to_png(surface, path) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return ok;
    }

    // The last part of a drop, for a real one and for a test. It returns whether any URI named a
    // local file, which is known before the step runs, so the drag can be finished even if the
    // step is posted.
    bool dropped(const std::vector<std::string>& uris, double x) {
        m_dropping = false;
        std::vector<std::string> paths = local_paths(uris);
        // Taken together with x, before the step: the shape may have changed by the time a posted
        // step runs, and x would then be compared with the wrong width.
        const double width = m_view.shape.panel_width();
        const bool any = !paths.empty();
        with([paths = std::move(paths), x, width](Card& c) {
            c.m_dragging = false;
            // Only remote or unreadable URIs came in, so the card leaves its drag look as if the
            // pointer had moved away.
            if (paths.empty()) {
                c.input_step(Input::drag_exit());
                return;
            }
            // Must come before the input, because the machine may answer with a DropFiles effect
            // that is carried out inside that very call and reads m_files.
            c.m_files = paths;
            c.input_step(Input::drop(card_side(x, width, can_ask())));
        });
        return any;
    }

#ifdef TUVORA_TEST_BUILD
    // Plays a drag the way GTK would deliver it: enter, side, then the drop. It refuses where
    // on_drag_motion would refuse, and refuses when busy because the steps would be posted and
    // come after the drop.
    bool feed_drop(const std::vector<std::string>& uris, double x) {
        if (m_busy || !drag_gate(m_mount.kind, m_machine.phase.kind))
            return false;
        const DropSide side = card_side(x, m_view.shape.panel_width(), can_ask());
        with([side](Card& c) {
            c.input_step(Input::drag_enter());
            c.input_step(Input::drag_side(side));
        });
        return dropped(uris, x);
    }

    CardProbe probe() {
        CardProbe p;
        p.visible = gtk_widget_get_visible(m_window);
        gtk_window_get_position(GTK_WINDOW(m_window), &p.x, &p.y);
        gtk_window_get_size(GTK_WINDOW(m_window), &p.width, &p.height);
        p.phase = std::string(to_string(m_machine.phase.kind));
        if (GdkWindow* w = gtk_widget_get_window(m_window))
            p.window = gdk_x11_window_get_xid(w);
        p.shape = m_view.shape;
        p.drag_changes = m_drag_changes;
        p.name = atk_object_get_name(gtk_widget_get_accessible(m_area));
        // Buttons are paired with actions by index, so the shorter of the two lists sets the
        // limit.
        if (m_view.layout)
            for (std::size_t i = 0; i < m_view.actions.size() && i < m_view.layout->buttons.size(); ++i) {
                const Rect& r = m_view.layout->buttons[i];
                // The rectangle's top edge in upward terms is y + height, and that edge becomes
                // the downward y. With an inner height of 100, a button at y 10 that is 20 high
                // starts 100 - 30 = 70 below the window's top.
                if (r.present())
                    p.buttons.push_back({p.x + int(std::lround(r.x)), p.y + int(std::lround(up(r.y + r.height))),
                                         int(std::lround(r.width)), int(std::lround(r.height))});
            }
        return p;
    }
#endif

  private:
    // Only counts. blurred notes the count when a press begins and press_watch compares it at the
    // release, so a drag shows up as a difference. The event is passed on for GDK's own drag
    // handling.
    static GdkFilterReturn drag_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
        auto* card = static_cast<Card*>(self);
        const auto* e = static_cast<XEvent*>(xevent);
        if (e->type == card->m_fixes_event + XFixesSelectionNotify
            && reinterpret_cast<const XFixesSelectionNotifyEvent*>(e)->selection == card->m_drag_selection)
            ++card->m_drag_changes;
        return GDK_FILTER_CONTINUE;
    }

    // The raw events of the root window: presses (always) and movements (while the pill's watch sleeps),
    // wherever the pointer is and whoever has grabbed it.
    void select_raw(bool motion) {
        Display* xd = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        // Each selection replaces the former mask for these devices on the root window, so presses
        // have to be named again whenever motion is switched on or off.
        XISetMask(bits, XI_RawButtonPress);
        if (motion)
            XISetMask(bits, XI_RawMotion);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(xd, DefaultRootWindow(xd), &mask, 1);
        // Sends the request now. It would otherwise wait in Xlib's buffer until some later call,
        // and movements in the meantime would go unreported.
        XFlush(xd);
        m_raw_motion = motion;
    }

    static GdkFilterReturn raw_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
        auto* e = static_cast<XEvent*>(xevent);
        auto* card = static_cast<Card*>(self);
        if (e->type != k_x_generic || e->xcookie.extension != card->m_xi_opcode)
            return GDK_FILTER_CONTINUE;
        if (e->xcookie.evtype == XI_RawMotion) {
            // Movements already queued when the reports were switched off still arrive; the flag
            // drops them.
            if (card->m_raw_motion)
                card->with([](Card& c) { c.pointer_moved(); });
            return GDK_FILTER_CONTINUE;
        }
        if (e->xcookie.evtype != XI_RawButtonPress)
            return GDK_FILTER_CONTINUE;
        // detail holds the button number. Only left (1) and right (3) count as a click elsewhere,
        // so turning the wheel, which X reports as buttons 4 and up, leaves the body open. The
        // data pointer is checked because it is null unless the event's data has been fetched.
        const auto* raw = static_cast<const XIRawEvent*>(e->xcookie.data);
        if (raw && (raw->detail == 1 || raw->detail == 3) && card->m_press_watch)
            card->with([](Card& c) { c.outside_press(); });
        return GDK_FILTER_CONTINUE;
    }

    static GdkFilterReturn root_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
        const auto* e = static_cast<XEvent*>(xevent);
        if (e->type == k_x_property_notify) {
            Display* d = e->xproperty.display;
            const Atom a = e->xproperty.atom;
            if (a == XInternAtom(d, "_NET_ACTIVE_WINDOW", False) || a == XInternAtom(d, "_NET_CURRENT_DESKTOP", False))
                static_cast<Card*>(self)->with([](Card& c) {
                    // Not forced, since a new active window usually changes nothing about the
                    // placement. The raise comes afterwards because the window just brought
                    // forward may now lie over the card.
                    c.apply_now(false);
                    c.raise();
                });
        }
        return GDK_FILTER_CONTINUE;
    }

    // Placement
    void apply_now(bool forced) {
        ApplyInput in;
        in.prefs = m_host->prefs();
        m_reduce_motion = reduce_motion_setting();
        in.screens = card_screens();
        in.full_screen = active_full_screen();
        in.now = now_ms();
        in.forced = forced;
        in.orb_on = m_orb_on;
        in.placement = m_placement;
        in.notch_found = m_notch_found;
        in.hidden_until = with_shared([](const Shared& s) { return s.hidden_until; });
        const ApplyDecision d = decide_apply(in);
        // Published before the mount changes, because input_step below reads peek and sneak from
        // the shared state.
        with_shared([&](Shared& s) {
            s.peek = in.prefs.peek;
            s.sneak = in.prefs.sneak;
            s.notch = d.notch_found;
            s.placement = d.placement;
            s.hidden_until = d.hidden_until;
        });
        m_full_screen = in.full_screen;
        m_screens = in.screens;
        // An empty set_orb means the orb stays as it is, so the host is told only when the
        // decision names a state, and that state goes into the next decision.
        if (d.set_orb) {
            m_host->set_orb(*d.set_orb);
            m_orb_on = d.set_orb;
        }
        switch (d.mount.kind) {
        case MountKind::Notch:
            stop_pill_watch();
            m_pill_shown = false;
            // Set before the input, because a Render effect from the machine draws by m_mount and
            // needs the new notch.
            m_mount = d.mount;
            input_step(Input::hidden(d.hidden));
            // The input need not lead to a render when the machine was already showing, yet the
            // notch or the frame may have moved, so one is asked for here.
            if (!d.hidden)
                render();
            break;
        case MountKind::Pill:
            // The machine is hidden while the old mount still stands, so that its effects, such as
            // closing the body, belong to the place they came from. The pill itself is drawn
            // without the machine.
            input_step(Input::hidden(true));
            m_mount = d.mount;
            // The pointer may already rest at the top centre of a screen the pill has just come to.
            pointer_moved();
            render();
            break;
        case MountKind::Off:
            input_step(Input::hidden(true));
            m_mount = d.mount;
            stop_pill_watch();
            m_pill_shown = false;
            hide_panel();
            break;
        }
        // Done last, so that the host finds the new mount and placement in force if it asks the
        // card for something in return.
        if (d.home_changed) {
            m_placement = d.placement;
            m_notch_found = d.notch_found;
            m_host->home_changed();
        }
    }

    // Machine
    void input_step(const Input& in) {
        // Reads the two preferences fresh for this step, lets the machine move to its next phase,
        // then carries out the effects in the order they were given. Callers must already be
        // inside with.
        const auto [peek, sneak] = with_shared([](const Shared& s) { return std::make_pair(s.peek, s.sneak); });
        const Effects effects = m_machine.step(in, peek, sneak);
        for (const Effect& e : effects) {
            switch (e.kind) {
            // These timers are not cancelled when the phase changes. Each one hands back the
            // generation of its effect, so a late one can be told from the current one.
            case EffectKind::PeekTimer: timer_input(300, Input::peek_due(e.generation)); break;
            case EffectKind::LeaveTimer: timer_input(150, Input::leave_due(e.generation)); break;
            case EffectKind::SaidTimer: timer_input(4000, Input::said_due(e.generation)); break;
            case EffectKind::AlertTimer: timer_input(e.ms, Input::alert_due(e.generation)); break;
            case EffectKind::OpenBody:
                // open_body fits the popover into m_shown, which still holds the old extent until
                // the shape change ends. The wish is remembered, and settle carries it out.
                if (m_morph)
                    m_open_pending = true;
                else
                    open_body();
                break;
            case EffectKind::CloseBody: close_body(); break;
            case EffectKind::See: with_shared([](Shared& s) { s.see(); }); break;
            case EffectKind::DropFiles: drop_files(e.ask); break;
            case EffectKind::Render: render(); break;
            }
        }
    }

    // Sends the input through the main loop even when ms is 0, so it arrives after the current
    // step has ended and not in the middle of it.
    void timer_input(guint ms, Input in) {
        auto self = shared_from_this();
        after(ms, [self, in]() { self->with([in](Card& c) { c.input_step(in); }); });
    }

    // Rendering
    void render() {
        const std::int64_t now = now_ms();
        // While the check mark of a finished block is held, every render is skipped, or the next
        // tick would wipe it. The timer set in pressed clears the hold and renders.
        if (m_hold_until && now < *m_hold_until)
            return;
        if (m_mount.kind == MountKind::Off) {
            hide_panel();
            return;
        }
        if (m_mount.kind == MountKind::Pill) {
            render_pill();
            return;
        }
        const NotchRect& notch = m_mount.notch;
        const auto current = with_shared([&](const Shared& s) { return activity(s.content, now, s.fresh); });
        // What happened is found by comparing the activity of the last render with the present
        // one, so m_activity may be replaced only after this line.
        const Moment said = moment(m_activity, current, now);
        m_activity = current;
        // Only a note for later: set_face uses it up when the labels are put in place, which may
        // be after a shape change.
        if (said.kind == MomentKind::Started)
            m_restart_faces = true;

        const PhaseKind phase = m_machine.phase.kind;
        // look picks the form of the card and sub a variant of it: 0 resting, 1 a said line, 2 a
        // plain peek, 3 a drag, 4 open, 6 a peek at a block, 7 a check-in. render_pill uses 5.
        // extent_for and layout must be given the same pair, or the text would not fit the shape.
        std::uint8_t look = 0, sub = 0;
        std::optional<Text> text;
        with_shared([&](Shared& s) {
            // The resting variant: 0 with no activity, 1 for a quiet one, 2 for any other.
            const std::uint8_t resting = !current ? 0 : current->kind == ActivityKind::Quiet ? 1 : 2;
            // The seen text matters during a peek only. Reaching any other phase clears it, so a
            // later peek does not bring it back.
            std::optional<std::string> seen;
            if (phase == PhaseKind::Peek)
                seen = s.seen;
            else
                s.seen.reset();
            switch (phase) {
            // Leaves the lambda, not render. text stays empty, and that hides the panel below.
            case PhaseKind::Off: return;
            case PhaseKind::Rest: look = 0, sub = resting; break;
            case PhaseKind::Said: look = 1; break;
            case PhaseKind::Peek:
                if (current && current->kind == ActivityKind::Block) {
                    look = 6;
                    // A block that has started is laid out as variant 3, one still to come as
                    // variant 1.
                    sub = current->block.started ? 3 : 1;
                } else if (current && current->kind == ActivityKind::CheckIn) {
                    look = 7;
                } else {
                    look = 2;
                }
                break;
            case PhaseKind::Drag: look = 3, sub = s.content.ask ? 1 : 0; break;
            case PhaseKind::Open: look = 4; break;
            case PhaseKind::Alert:
                // An alert opens the check-in form when there is one to answer; for anything else
                // the resting form is enough.
                if (current && current->kind == ActivityKind::CheckIn)
                    look = 7;
                else
                    look = 0, sub = resting;
                break;
            }
            // Taken in the same with_shared call as look and sub, so that the words and the form
            // describe the same content.
            text = text_for(m_machine.phase, s.content, now, s.fresh, seen);
        });
        // Nothing to say means nothing to show, and the one-second tick would have no clock to
        // follow.
        if (!text) {
            stop(m_tick_timer);
            hide_panel();
            return;
        }
        // The tick runs only while a clock is on the card. An existing timer is kept, so that
        // renders in between do not shift its rhythm.
        if (text->clock && !m_tick_timer)
            m_tick_timer = g_timeout_add_seconds(1, +[](gpointer self) -> gboolean {
                static_cast<Card*>(self)->with([](Card& c) { c.tick_second(); });
                return G_SOURCE_CONTINUE;
            }, this);
        if (!text->clock)
            stop(m_tick_timer);
        // tick_second compares against this to see whether the next second changes what is shown.
        m_shown_clock = text->clock;

        const Extent target = extent_for(look, sub, notch, m_mount.frame);
        // Laid out for the final shape. The shapes on the way there get layouts of their own in
        // step_morph.
        const Layout layout = notch::layout(look, sub, target.shape, notch.width, notch.top_inset);
        const bool raise_now = look == 4;
        if (raise_now != m_raised)
            m_raised = raise_now;
        raise();
        morph(target, *text, layout, look, sub);

        if (said.kind == MomentKind::Ended) {
            if (!m_reduce_motion) {
                m_view.celebration = now_s();
                animate();
            }
            // Posted and not called directly, because render may itself be running as an effect of
            // input_step, and the machine must finish that step first.
            timer_input(0, Input::alert());
        } else if (said.kind == MomentKind::Say) {
            timer_input(0, Input::said(said.line));
        }
    }

    // Draws the pill from the resting text, whatever the machine's phase, since the machine is
    // kept hidden while the pill is mounted. Without m_pill_shown it hides the window instead.
    void render_pill() {
        if (!m_pill_shown) {
            hide_panel();
            return;
        }
        const std::int64_t now = now_ms();
        Text text = with_shared([&](const Shared& s) { return text_for(Phase::rest(), s.content, now, s.fresh, {}); });
        // Joins line and value into one: "Maths" and "10:30" become "Maths · 10:30", a line
        // without a value stands alone, and with no line at all the name is shown.
        std::string line = text.line.empty()    ? std::string("Wemi")
                           : text.value.empty() ? text.line
                                                : text.line + " \u00b7 " + text.value;
        // The pill's single text goes into line2, and the other fields are emptied so that
        // set_labels draws neither a clock face, a glyph nor buttons.
        text.line2 = std::move(line);
        text.line.clear();
        text.value.clear();
        text.clock.reset();
        text.glyph = Glyph::None;
        text.actions.clear();
        const Extent target = pill_extent(m_mount.screen);
        const Layout layout = notch::layout(5, 0, target.shape, 0, 0);
        m_raised = false;
        raise();
        morph(target, text, layout, 5, 0);
    }

    // The pill's pointer watch: read at 30 a second while the pointer moves, asleep while it rests.
    void pointer_moved() {
        if (m_mount.kind != MountKind::Pill)
            return;
        // Wakes the watch even when the timer already runs, so that continued movement keeps it
        // from falling asleep.
        m_pill_watch.wake();
        if (m_pill_timer)
            return;
        // While the position is read by timer, the raw reports would only repeat it, at a much
        // higher rate.
        if (m_raw_motion)
            select_raw(false);
        m_pill_timer = g_timeout_add(33, +[](gpointer self) -> gboolean {
            static_cast<Card*>(self)->with([](Card& c) { c.pill_read(); });
            return G_SOURCE_CONTINUE;
        }, this);
    }

    // Leaves the watch as new, with neither its timer nor the raw reports running, so that a card
    // mounted elsewhere is not woken by the pointer.
    void stop_pill_watch() {
        stop(m_pill_timer);
        m_pill_watch = {};
        if (m_raw_motion)
            select_raw(false);
    }

    static std::pair<int, int> pointer_at() {
        GdkDisplay* gd = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gd));
        int x = 0, y = 0;
        // Asked for directly, because the pointer is usually over another program's window and GTK
        // sends the card no motion for that.
        gdk_device_get_position(pointer, nullptr, &x, &y);
        return {x, y};
    }

    void pill_read() {
        // The mount may have changed since the timer was started; the watch then ends itself.
        if (m_mount.kind != MountKind::Pill) {
            stop_pill_watch();
            return;
        }
        const auto [x, y] = pointer_at();
        pill_pointer(x, y);
        // Without the X server's raw events nothing would wake the watch: it reads for good.
        if (m_pill_watch.read(x, y) || m_xi_opcode < 0)
            return;
        stop(m_pill_timer);
        select_raw(true);
        // Read once more after the reports are back on: a movement since the last read was announced
        // by nothing.
        const auto [x2, y2] = pointer_at();
        if (m_pill_watch.moved(x2, y2))
            pointer_moved();
    }

    // Compares the pointer with the pill's place, in upward coordinates, and changes the window
    // only when the answer is to reveal or hide.
    void pill_pointer(int x, int y) {
        const double H = primary_height();
        switch (notch::pill_pointer(m_mount.screen, x, H - y, m_pill_shown)) {
        case PillMove::Stay: break;
        case PillMove::Reveal:
            // Set before drawing, because render_pill hides the window whenever this is false.
            m_pill_shown = true;
            render_pill();
            break;
        case PillMove::Hide:
            m_pill_shown = false;
            hide_panel();
            break;
        }
    }

    void tick_clock() {
        // When the hiding time runs out a render is not enough: only apply_now takes hidden_until
        // into a new mount. With a tick every 30 seconds, the card is back at most about that long
        // after the time has passed.
        const bool hidden_over = with_shared([](const Shared& s) { return s.hidden_until && now_ms() >= *s.hidden_until; });
        // A change of screens the desktop did not announce (a mirror set up behind GDK's back) is caught here.
        if (active_full_screen() != m_full_screen || hidden_over || card_screens() != m_screens)
            apply_now(false);
        else
            render();
    }

    void tick_second() {
        const std::int64_t now = now_ms();
        const auto current = with_shared([&](const Shared& s) { return activity(s.content, now, s.fresh); });
        // Works out the clock without drawing anything, so a second in which nothing visible
        // changes costs no layout or redraw.
        const std::optional<Clock> clock = current ? clock_for(*current, now) : std::nullopt;
        // True when an activity came or went, or when one kind turned into another, such as a
        // block into a check-in. A clock that happens to look the same would hide that change.
        const bool kind_changed = current.has_value() != m_activity.has_value()
                                  || (current && m_activity && current->kind != m_activity->kind);
        if (clock_changed(m_shown_clock, clock) || kind_changed)
            render();
    }

    // Shape changes
    void place(const Extent& e) {
        const double H = primary_height();
        m_view.shape = e.shape;
        // GTK does not accept a window size of 0, and a very small extent could round down to it.
        const int w = std::max(1, int(std::lround(e.width)));
        const int h = std::max(1, int(std::lround(e.height)));
        // A window cannot shrink below its size request, and the last extent may have been larger,
        // so the request follows each new size.
        gtk_widget_set_size_request(m_window, w, h);
        gtk_window_resize(GTK_WINDOW(m_window), w, h);
        // e.y is the card's lower edge counted upward. With H 1080, an extent at y 1040 that is 40
        // high goes to 1080 - 1040 - 40 = 0, the top of the screen.
        gtk_window_move(GTK_WINDOW(m_window), int(std::lround(e.x)), int(std::lround(H - e.y - e.height)));
        // Comes after m_view.shape has been set, because the cut is made from that shape.
        reshape();
        redraw();
    }

    // Without a compositor the window is cut to the silhouette, for both drawing and input.
    void reshape() {
        // Before the first show there is no GDK window to cut, which is why show calls this again.
        if (m_composited || !gtk_widget_get_realized(m_window))
            return;
        cairo_region_t* region = silhouette_region(m_view.shape);
        GdkWindow* w = gtk_widget_get_window(m_window);
        gdk_window_shape_combine_region(w, region, 0, 0);
        gdk_window_input_shape_combine_region(w, region, 0, 0);
        cairo_region_destroy(region);
    }

    void show() {
        if (!gtk_widget_get_visible(m_window)) {
            // Showing may create the GDK window for the first time, so the cut that place could
            // not make yet is made straight afterwards.
            gtk_widget_show(m_window);
            reshape();
        }
        raise();
    }

    void raise() {
        // The card goes up first and the docked popover after it. The other way round the card
        // would cover the popover that sits inside it.
        if (gtk_widget_get_visible(m_window))
            gdk_window_raise(gtk_widget_get_window(m_window));
        if (m_docked_popover && gtk_widget_get_visible(GTK_WIDGET(m_docked_popover)))
            if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(m_docked_popover)))
                gdk_window_raise(w);
    }

    // Opacity has no effect without a compositor, so the window is then kept fully opaque and a
    // fade simply appears.
    void set_alpha(double a) { gtk_widget_set_opacity(m_window, m_composited ? a : 1.0); }

    // Brings the card to a new extent and text. morph_start chooses between four ways: jump there,
    // change only the text that waits for a running change, change only the labels, or start a new
    // animation.
    void morph(const Extent& target, const Text& text, const Layout& layout, std::uint8_t look, std::uint8_t sub) {
        const bool visible = gtk_widget_get_visible(m_window);
        switch (morph_start(visible, m_shown, m_morph, target)) {
        case MorphStart::Immediate:
            // The running change is dropped before placing, or its timer would move the window
            // again. The window is shown last, so that it first appears with the right shape and
            // text.
            m_morph.reset();
            stop(m_morph_timer);
            place(target);
            set_labels(text, layout, look);
            set_alpha(1);
            show();
            m_shown = target;
            return;
        // The shape change goes on as it is; only what will be written at its end is replaced.
        case MorphStart::ReplacePending: m_pending = Pending{text, layout, look, sub}; return;
        case MorphStart::SameLabels: set_labels(text, layout, look); return;
        case MorphStart::Start: break;
        }
        const double now = now_s();
        // Worked out before m_morph is overwritten, because a new change that interrupts an old
        // one has to start from where the card is at this moment.
        const Extent from = morph_from(m_shown, m_morph, now);
        m_pending = Pending{text, layout, look, sub};
        // The lower lines and the buttons have no fitting place until the final shape is reached.
        // They are emptied here, which also keeps a press from hitting a button, and settle puts
        // them back from m_pending.
        m_view.labels[2].text.clear();
        m_view.labels[3].text.clear();
        m_view.actions.clear();
        m_view.hovered.reset();
        m_morph = MorphNow{now, from, target, m_reduce_motion};
        // A fade does not move the card: it is put at its target while transparent, and step_morph
        // then raises the opacity.
        if (m_morph->fade) {
            place(target);
            set_alpha(0);
        }
        // A timer left from an interrupted change is kept, since step_morph reads m_morph afresh
        // on every run.
        if (!m_morph_timer)
            m_morph_timer = g_timeout_add(16, +[](gpointer self) -> gboolean {
                static_cast<Card*>(self)->with([](Card& c) { c.step_morph(); });
                return G_SOURCE_CONTINUE;
            }, this);
    }

    void step_morph() {
        if (!m_morph) {
            stop(m_morph_timer);
            return;
        }
        const double t = now_s() - m_morph->started;
        if (m_morph->fade) {
            // Rises evenly from 0 to 1 over k_fade_s: halfway through the time the opacity is 0.5.
            // The cap keeps a late timer from going beyond 1.
            const double a = std::min(t / k_fade_s, 1.0);
            set_alpha(a);
            if (a >= 1)
                settle(m_morph->to);
            return;
        }
        if (t >= k_morph_s) {
            // The exact target is placed at the end, because the last animated frame may fall
            // short of it or lie past it.
            place(m_morph->to);
            settle(m_morph->to);
            return;
        }
        const Extent now = interpolate(m_morph->from, m_morph->to, spring(t));
        place(now);
        if (m_pending && m_mount.kind == MountKind::Notch) {
            // The upper line and its value travel with the changing shape, so they are laid out
            // for this frame's shape and not for the final one.
            const Layout l = notch::layout(m_pending->look, m_pending->sub, now.shape, m_mount.notch.width,
                                           m_mount.notch.top_inset);
            m_view.layout = l;
            m_view.labels[0] = {m_pending->text.line, l.frames[0], Align::Left};
            // With a clock the value stays blank, since the clock face is drawn in its place.
            m_view.labels[1] = {m_pending->text.clock ? std::string() : m_pending->text.value, l.frames[1], Align::Right};
        }
    }

    void settle(const Extent& e) {
        m_morph.reset();
        stop(m_morph_timer);
        // Must be set before open_body, which reads the card's place from m_shown and does nothing
        // without it.
        m_shown = e;
        set_alpha(1);
        // Empties m_pending before the labels are set, so the same text is not applied a second
        // time.
        if (auto p = std::exchange(m_pending, std::nullopt))
            set_labels(p->text, p->layout, p->look);
        if (m_open_pending) {
            m_open_pending = false;
            // The card may have been closed again while the shape was changing, and the remembered
            // wish to open is then dropped.
            if (m_machine.phase.kind == PhaseKind::Open)
                open_body();
        }
    }

    // Besides hiding the window it forgets the running change, the waiting text and the last
    // extent, so the next morph has no old place to start from. An empty m_shown also makes look
    // return null and keeps open_body from running.
    void hide_panel() {
        m_morph.reset();
        stop(m_morph_timer);
        m_pending.reset();
        m_shown.reset();
        if (gtk_widget_get_visible(m_window))
            gtk_widget_hide(m_window);
    }

    // Copies text and layout into the view that on_draw paints. It is called when the card stands
    // in its final shape, either at once or from settle.
    void set_labels(const Text& text, const Layout& layout, std::uint8_t look) {
        m_view.layout = layout;
        m_view.glyph = text.glyph;
        m_view.options_look = look == 3;
        m_view.side = text.side == TextSide::None ? std::nullopt
                                                  : std::optional<DropSide>(text.side == TextSide::Ask ? DropSide::Ask
                                                                                                       : DropSide::File);
        // Cleared first, so that a missing hue, or one hex_rgb cannot read, leaves no accent
        // instead of the one before.
        m_view.accent.reset();
        if (text.hue)
            if (auto rgb = hex_rgb(*text.hue))
                m_view.accent = Rgb{(*rgb)[0], (*rgb)[1], (*rgb)[2]};
        m_view.actions = text.actions;
        // With the buttons gone, a remembered index would point past the end of the list.
        if (m_view.actions.empty())
            m_view.hovered.reset();
        const Align body = layout.centred ? Align::Centre : Align::Left;
        m_view.labels[0] = {text.line, layout.frames[0], Align::Left};
        m_view.labels[1] = {text.clock ? std::string() : text.value, layout.frames[1], Align::Right};
        m_view.labels[2] = {text.line2, layout.frames[2], body};
        m_view.labels[3] = {text.value2, layout.frames[3], body};
        // The card is drawn by hand, so a screen reader would find nothing in it but this name.
        const std::string name = accessible_name(text);
        atk_object_set_name(gtk_widget_get_accessible(m_area), name.c_str());
        set_face(text.clock);
        redraw();
    }

    void set_face(const std::optional<Clock>& clock) {
        // The note is used up even when there is no clock now, so an old start does not restart
        // some later face.
        const bool restart = std::exchange(m_restart_faces, false);
        if (!clock)
            m_view.face.reset();
        else
            m_view.face = make_face(*clock, m_view.face, restart, m_reduce_motion, now_s());
        animate();
    }

    // Starts its own timer while a face or a celebration is moving, and the timer calls back here.
    // When nothing moves any more the timer is stopped, and one last redraw paints the state at
    // rest.
    void animate() {
        if (face_moving(m_view.face, m_view.celebration, now_s())) {
            redraw();
            if (!m_anim_timer)
                m_anim_timer = g_timeout_add(16, +[](gpointer self) -> gboolean {
                    static_cast<Card*>(self)->with([](Card& c) { c.animate(); });
                    return G_SOURCE_CONTINUE;
                }, this);
        } else {
            stop(m_anim_timer);
            redraw();
        }
    }

    void redraw() {
        if (m_area)
            gtk_widget_queue_draw(m_area);
    }

    void on_draw(cairo_t* cr) { draw(cr, m_view, now_s()); }

    // Pointer and keys of the view (the card's upward coordinates from the toolkit's downward ones).
    double up(double y) const { return m_view.shape.inner_height - y; }

    void on_motion(double x, double y) {
        std::optional<std::size_t> hit;
        // Tells which button is under the pointer by index, or nothing. y is flipped first,
        // because the layout counts upward.
        if (!m_view.actions.empty() && m_view.layout)
            hit = press_at(*m_view.layout, m_view.actions.size(), x, up(y));
        // Motion events come in great numbers; only a change of button is worth a redraw.
        if (hit != m_view.hovered) {
            m_view.hovered = hit;
            redraw();
        }
    }

    void on_press(double x, double y) {
        // Buttons come first: a press on one must not also count as a click on the card, which
        // would open or close it.
        if (!m_view.actions.empty() && m_view.layout)
            if (auto hit = press_at(*m_view.layout, m_view.actions.size(), x, up(y))) {
                pressed(*hit);
                return;
            }
        if (m_mount.kind == MountKind::Notch) {
            input_step(Input::click());
        } else if (m_mount.kind == MountKind::Pill) {
            const Frame& f = m_mount.screen.frame;
            const double H = primary_height();
            const double visible_top = H - m_mount.screen.visible.top();
            // The pill has no body of its own, so the popover is anchored just below the desktop's
            // panel. With H 1080 and a visible top at 1048 the panel ends at 32, and the anchor
            // begins at 38, centred on the screen.
            m_host->popover_under(f.x + f.width / 2 - k_pill_width / 2, visible_top + 6, k_pill_width, k_pill_height);
        }
    }

    void on_scroll(GdkEventScroll* e) {
        double dy = 0;
        switch (e->direction) {
        case GDK_SCROLL_UP: dy = -1; break;
        case GDK_SCROLL_DOWN: dy = 1; break;
        case GDK_SCROLL_SMOOTH: dy = e->delta_y; break;
        // Sideways scrolling does not open or close the card.
        default: return;
        }
        // The source device is the real one behind the shared pointer; only its type tells a
        // touchpad from a mouse, and the desktop keeps a scrolling direction for each.
        GdkDevice* source = gdk_event_get_source_device(reinterpret_cast<GdkEvent*>(e));
        const bool touchpad = source && gdk_device_get_source(source) == GDK_SOURCE_TOUCHPAD;
        const bool natural = natural_scrolling(touchpad);
        const bool stop_event = gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e));
        const double at = double(e->time);
        // One wheel step counts as 20 points and a smooth movement of 0.5 as 10. feed gathers them
        // and answers only when the gesture means something; the answer says whether it closes.
        if (auto closing = m_scroll.feed(at, dy * k_points_per_step, natural, stop_event)) {
            const bool c = *closing;
            with([c](Card& card) { card.input_step(Input::scroll(c)); });
        }
    }

    void context_menu(GdkEvent* event) {
        GtkWidget* menu = gtk_menu_new();
        // Each entry's action is a plain function pointer stored on the menu item, so the handler
        // needs no allocation to free. That is why the lambdas given below may not capture
        // anything.
        auto item = [menu, this](const char* label, void (*act)(Card&)) {
            GtkWidget* it = gtk_menu_item_new_with_label(label);
            g_object_set_data(G_OBJECT(it), "act", reinterpret_cast<gpointer>(act));
            g_signal_connect(it, "activate", callback(+[](GtkMenuItem* mi, gpointer self) {
                                 auto act = reinterpret_cast<void (*)(Card&)>(g_object_get_data(G_OBJECT(mi), "act"));
                                 static_cast<Card*>(self)->with([act](Card& c) { act(c); });
                             }),
                             this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), it);
        };
        item("Use the floating orb",
             [](Card& c) { c.m_host->intent(cmd::Json{{"kind", "home"}, {"home", "orb"}}); });
        item("Hide Wemi for an hour", [](Card& c) {
            const std::int64_t until = now_ms() + k_hour_ms;
            with_shared([until](Shared& s) { s.hidden_until = until; });
            // Run in the same step, so the card disappears at once and not at the next 30-second
            // tick.
            c.apply_now(false);
        });
        item("Wemi settings", [](Card& c) {
            c.m_host->intent(cmd::Json{{"kind", "open"}, {"to", "/settings/wemi"}});
            c.m_host->show_main();
        });
        gtk_widget_show_all(menu);
        g_signal_connect(menu, "deactivate", callback(+[](GtkMenuShell* m, gpointer) {
                             // Destroyed after the activated item has run.
                             after(0, [m]() { gtk_widget_destroy(GTK_WIDGET(m)); });
                         }),
                         nullptr);
        gtk_menu_popup_at_pointer(GTK_MENU(menu), event);
    }

    gboolean on_drag_motion(GdkDragContext* ctx, double x, guint time) {
        const bool has_uris =
            gtk_drag_dest_find_target(m_area, ctx, nullptr) != GDK_NONE;
        if (!has_uris || m_busy || !drag_gate(m_mount.kind, m_machine.phase.kind)) {
            // An action of 0 tells the source that nothing can be dropped here. TRUE is still
            // returned, because the motion has been answered.
            gdk_drag_status(ctx, GdkDragAction(0), time);
            return TRUE;
        }
        const DropSide side = card_side(x, m_view.shape.panel_width(), can_ask());
        // GTK sends a stream of motions and no separate enter signal, so the first one after
        // m_dragging was clear stands for it. The side is reported on every motion, since it
        // follows the pointer.
        const bool entering = !m_dragging;
        m_dragging = true;
        with([entering, side](Card& c) {
            if (entering)
                c.input_step(Input::drag_enter());
            c.input_step(Input::drag_side(side));
        });
        gdk_drag_status(ctx, GDK_ACTION_COPY, time);
        return TRUE;
    }

    void on_drag_leave() {
        // The toolkit says "leave" just before a drop; the drop decides what happens then.
        auto self = shared_from_this();
        // Put off by one turn, so that a drop that follows directly has set m_dropping by the time
        // this looks.
        after(0, [self]() {
            if (self->m_dropping || !self->m_dragging)
                return;
            self->m_dragging = false;
            self->with([](Card& c) { c.input_step(Input::drag_exit()); });
        });
    }

    // The open body with the docked popover
    void open_body() {
        // Only a notch has a body, and the popover is fitted into the settled extent, so nothing
        // can open before there is one.
        if (m_mount.kind != MountKind::Notch || !m_shown)
            return;
        GtkWindow* popover = m_host->popover();
        if (!popover)
            return;
        // The flag is what close_body later reads to know that the popover is its own to hide, and
        // what report reads to send messages to the popover.
        with_shared([](Shared& s) { s.docked = true; });
        m_host->dock(true);
        const Extent& e = *m_shown;
        const double H = primary_height();
        // 12 points stay free on the left and right. Below, the height gives up the notch strip
        // plus 16 points: 12 at the bottom and 4 under the strip. A card 640 wide and 400 high
        // with an inset of 32 leaves 616 by 352.
        const double w = std::max(e.shape.inner_width - 24, 0.0);
        const double h = std::max(e.height - m_mount.notch.top_inset - 16, 0.0);
        const double x = e.x + e.shape.pad + 12;
        // With H 1080 and that card's lower edge at 680, the popover's top is 1080 - (680 + 12 +
        // 352) = 36, which is 4 below the notch strip.
        const double top = H - (e.y + 12 + h);
        size_popover(popover, int(w), int(h));
        gtk_window_move(popover, int(std::lround(x)), int(std::lround(top)));
        m_host->show_popover();
        gtk_window_set_keep_above(popover, TRUE);
        // Set before raise, which lifts the popover above the card only when it knows about it.
        m_docked_popover = popover;
        raise();
        // Starts the grace period in which a lost focus is ignored, because showing the popover
        // can itself move the focus about.
        m_opened_at = now_ms();
        m_press_watch = true;
    }

    void close_body() {
        // Switched off first, so that presses and blurs caused by the closing itself are no longer
        // taken for clicks elsewhere.
        m_press_watch = false;
        stop(m_watch_timer);
        m_watching = false;
        m_drag_watch.reset();
        m_opened_at.reset();
        // Reads and clears the flag in one go. The popover is hidden only if it was docked, so one
        // that the student opened on its own stays.
        const bool docked = with_shared([](Shared& s) { return std::exchange(s.docked, false); });
        if (GtkWindow* popover = m_host->popover()) {
            // Back to the popover's own size, so the next toggle anchors it as itself.
            if (docked)
                m_host->hide_popover();
            size_popover(popover, int(companion::k_popover_width), int(companion::k_popover_height));
        }
        // The popover belongs to the host, so the pointer is dropped once it is no longer docked;
        // raise and over then leave it alone.
        m_docked_popover = nullptr;
        m_host->dock(false);
    }

    struct PointerState {
        double x = 0, y = 0; // top-left points
        GdkModifierType mask = GdkModifierType(0);
    };
    // Asks for position and buttons as they are now. The events seen so far would not tell whether
    // a button pressed in another program is still held.
    PointerState pointer_state() {
        PointerState p;
        GdkDisplay* gd = gdk_display_get_default();
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gd));
        gdk_window_get_device_position_double(gdk_get_default_root_window(), pointer, &p.x, &p.y, &p.mask);
        return p;
    }

    bool over(GtkWidget* w, double x, double y) {
        if (!w || !gtk_widget_get_visible(w))
            return false;
        int wx = 0, wy = 0;
        gtk_window_get_position(GTK_WINDOW(w), &wx, &wy);
        const int ww = gtk_widget_get_allocated_width(w), wh = gtk_widget_get_allocated_height(w);
        // The right and lower edges are outside: a window at x 100 that is 200 wide covers 100 up
        // to, but not including, 300.
        return x >= wx && x < wx + ww && y >= wy && y < wy + wh;
    }

    // A left or right press anywhere while the body is open: one off the card and the popover is a
    // click elsewhere, as the popover's page would hear of a lost focus.
    void outside_press() {
        if (!m_press_watch || m_machine.phase.kind != PhaseKind::Open)
            return;
        const PointerState p = pointer_state();
        // Presses on the card or the popover have handlers of their own there; raw events report
        // them as well and must not close the body.
        if (over(m_window, p.x, p.y) || over(GTK_WIDGET(m_docked_popover), p.x, p.y))
            return;
        // The same grace as in closed, since the press that opened the body may be reported here
        // too.
        if (!m_opened_at || now_ms() - *m_opened_at >= k_blur_grace_ms)
            blurred();
    }

    // Decides what a lost focus means. With the left button up the body closes now. With it held
    // down the press may be the start of a file drag towards the card, so press_watch waits for
    // the release.
    void blurred() {
        if (m_machine.phase.kind != PhaseKind::Open)
            return;
        const PointerState p = pointer_state();
        if (!(p.mask & GDK_BUTTON1_MASK)) {
            input_step(Input::close_if_open());
            return;
        }
        if (!m_watching) {
            m_watching = true;
            // Noted only when the watch begins. A second blur during the same press must not
            // replace it, or a drag that started in between would be overlooked.
            m_drag_watch = m_drag_changes;
            m_watch_timer = g_timeout_add(33, +[](gpointer self) -> gboolean {
                static_cast<Card*>(self)->with([](Card& c) { c.press_watch(); });
                return G_SOURCE_CONTINUE;
            }, this);
        }
    }

    // A press that began off the card: when it ends on the card (a file dragged in), the body stays.
    void press_watch() {
        const PointerState p = pointer_state();
        // Still held down: look again in 33 ms.
        if (p.mask & GDK_BUTTON1_MASK)
            return;
        stop(m_watch_timer);
        const bool was_watching = std::exchange(m_watching, false);
        // The selection changed hands during the press, so it was a drag: a count of 4 at the
        // start and 5 now, for instance.
        const bool dragged = m_drag_watch && *m_drag_watch != m_drag_changes;
        m_drag_watch.reset();
        // The body may have been closed by other means while the button was down.
        if (!was_watching || m_machine.phase.kind != PhaseKind::Open || !m_shown)
            return;
        if (release_closes(*m_shown, p.x, primary_height() - p.y, dragged))
            input_step(Input::close_if_open());
    }

    // Buttons, drops and reports
    void pressed(std::size_t index) {
        const std::int64_t now = now_ms();
        if (index >= m_view.actions.size())
            return;
        // Copied out, because the calls below can change the view's list of actions.
        const Action action = m_view.actions[index];
        // An action belongs to a block or a check-in and is sent with the block's id, so without
        // either there is nothing to answer.
        if (!m_activity || (m_activity->kind != ActivityKind::Block && m_activity->kind != ActivityKind::CheckIn)
            || !m_activity->block.id)
            return;
        const std::string id = *m_activity->block.id;
        m_host->intent(cmd::Json{{"kind", "block"}, {"id", id}, {"action", std::string(action_name(action))}});
        // Noted in the shared content straight away, so that the card's next render need not wait
        // for the host to report back.
        with_shared([&](Shared& s) { record_action(s.content, id, action, now); });
        // These two answers are continued in the main window, so it is brought up and the card
        // closes.
        if (action == Action::Partly || action == Action::Missed) {
            m_host->show_main();
            input_step(Input::close());
            render();
        } else if (action == Action::Done || action == Action::Yes) {
            // Shows a check mark as a full clock face for the length of the hold, in place of the
            // time.
            Clock check;
            check.digits = U"\u2713";
            check.style = ClockStyle::CheckIn;
            check.progress = 1;
            m_restart_faces = true;
            set_face(check);
            if (!m_reduce_motion) {
                m_view.celebration = now_s();
                animate();
            }
            // From here on render returns early: pressed at 5000, the check mark stands until
            // 6100.
            m_hold_until = now + k_done_hold_ms;
            auto self = shared_from_this();
            after(guint(k_done_hold_ms), [self]() {
                self->with([](Card& c) {
                    // Cleared by hand before rendering, because the timer and the wall clock may
                    // disagree by a little, and render would then still find the hold in force.
                    c.m_hold_until.reset();
                    c.input_step(Input::close());
                    c.render();
                });
            });
        } else {
            render();
        }
    }

    void drop_files(bool ask) {
        // Takes the files and leaves the list empty, so that a second effect cannot file them
        // twice.
        std::vector<std::string> files = std::exchange(m_files, {});
        // Asking works on one file, so only the first is held and passed on. When asking is not
        // possible, the files are filed as if they had been dropped on the other side.
        if (ask && can_ask()) {
            if (!files.empty())
                if (auto held = hold(files.front()))
                    m_host->dropped(*held);
            return;
        }
        // Read once, so that files dropped together go to the same unit even if the content
        // changes meanwhile.
        const auto unit = with_shared([](const Shared& s) { return s.content.unit; });
        for (const auto& path : files)
            m_host->file(path, unit);
    }

    void report(const std::string& text, bool bad) {
        // With the body open the popover covers the card's own lines, so the message goes there.
        // Otherwise the machine shows it; the bad flag reaches only the popover.
        if (with_shared([](const Shared& s) { return s.docked; }))
            m_host->said(text, bad);
        else
            input_step(Input::report(text));
    }

    std::unique_ptr<Host> m_host;
    Machine m_machine;
    Mount m_mount;
    CardView m_view;
    ScrollGesture m_scroll;
    // The extent the card last settled at, empty while it is hidden. During a shape change it
    // still holds the old one.
    std::optional<Extent> m_shown;
    std::optional<MorphNow> m_morph;
    // Filled while a shape change runs, and taken by settle.
    std::optional<Pending> m_pending;
    // The activity as the last render saw it; moments are found against it, and pressed takes the
    // block's id from it.
    std::optional<Activity> m_activity;
    std::optional<Clock> m_shown_clock;
    // Files between a drop and the effect that handles them.
    std::vector<std::string> m_files;
    std::optional<std::int64_t> m_opened_at;
    std::optional<std::int64_t> m_hold_until;
    std::optional<Placement> m_placement;
    std::optional<bool> m_notch_found;
    // Empty until the first decision about the orb, so that "not yet told" differs from "off".
    std::optional<bool> m_orb_on;
    std::unique_ptr<WakeWatch> m_wake;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_area = nullptr;
    GtkWindow* m_docked_popover = nullptr;
    // GLib source ids; 0 means the timer is not running.
    guint m_clock_timer = 0, m_tick_timer = 0, m_morph_timer = 0, m_anim_timer = 0, m_pill_timer = 0,
          m_watch_timer = 0;
    int m_xi_opcode = -1;
    int m_fixes_event = -1;
    unsigned long m_drag_selection = 0;
    std::uint64_t m_drag_changes = 0;              // owner changes of the drag selection seen so far
    std::optional<std::uint64_t> m_drag_watch;     // the count when the press watch began
    double m_drop_x = 0;
    // True while a step runs inside with.
    bool m_busy = false;
    bool m_composited = false;
    bool m_full_screen = false;
    std::vector<notch::ScreenInfo> m_screens; // as the last placement saw them
    bool m_open_pending = false;
    bool m_raised = false;
    bool m_reduce_motion = false;
    bool m_pill_shown = false;
    bool m_restart_faces = false;
    bool m_dragging = false;
    bool m_dropping = false;
    bool m_watching = false;
    bool m_press_watch = false;
    bool m_raw_motion = false; // raw movements are selected, for the pill's sleeping watch
    PointerWatch m_pill_watch;

};

} // namespace

std::shared_ptr<Panel> make_card(std::unique_ptr<Host> host) {
    GdkDisplay* display = gdk_display_get_default();
    const bool x11 = display && GDK_IS_X11_DISPLAY(display);
    // XWayland offers an X11 display even in a Wayland session, so the session is checked as well
    // as the display. The card relies on placing its own window and on raw events from the whole
    // screen, which X11 provides.
    if (point::x11::wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")) || !x11)
        return nullptr;
    // Put into the shared_ptr before build, whose signals and timers may need shared_from_this.
    auto card = std::make_shared<Card>(std::move(host));
    card->build();
    return card;
}

void install_card(App& app) {
    if (auto card = make_card(make_host(app))) {
        install_panel(std::move(card));
        return;
    }
    tlog::error(k_target, "the notch could not be built, so Wemi stays on the floating orb");
    // Published so that the rest of the program can tell this fallback from an orb that the user
    // chose.
    with_shared([](Shared& s) { s.build_failed = true; });
    // The first host was moved into make_card and is gone with the failed attempt, so the orb gets
    // a new one.
    install_panel(std::make_shared<OrbPanel>(make_host(app)));
}

#ifdef TUVORA_TEST_BUILD
bool snapshot_card(const char* png_path, int scale) { return g_card && g_card->snapshot(png_path, scale); }

// The caller takes over the surface, or gets null when there is no card or it is not shown.
cairo_surface_t* draw_card(int scale) { return g_card ? g_card->look(scale) : nullptr; }

bool feed_drop(const std::vector<std::string>& uris, double x) {
    return g_card && g_card->feed_drop(uris, x);
}

std::optional<CardProbe> probe_card() {
    if (!g_card)
        return std::nullopt;
    return g_card->probe();
}
#endif

} // namespace notch::gtk
