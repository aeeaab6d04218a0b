// Finding and photographing other windows on an X11 display.
#include "point/x11.h"
#include "point/painted.h"

#include "util/locked.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <string_view>

#include <unistd.h>

namespace point::x11 {

namespace {

// Displays whose errors are ours to record; any other display's errors go to the previous handler
// (GDK's), so its own error traps keep working.
util::Locked<std::set<Display*>> g_ours;
// Xlib runs the error handler in the thread that reads the reply, so a per-thread slot keeps one
// caller's error apart from another's. It holds only the last error and is not cleared by reading:
// set it to 0 before the requests to be judged, and let a round trip finish before testing it.
thread_local int t_error = 0;
XErrorHandler g_previous = nullptr;

// Returning normally is what keeps the process alive, since Xlib's default handler exits. Xlib
// ignores the returned value.
int on_error(Display* d, XErrorEvent* e) {
    bool ours = g_ours.with([d](std::set<Display*>& s) { return s.count(d) > 0; });
    if (ours) {
        t_error = e->error_code;
        return 0;
    }
    return g_previous ? g_previous(d, e) : 0;
}

// The handler is process-wide, so it is installed once. A second installation would store on_error
// as its own predecessor and make foreign errors recurse without end.
void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] { g_previous = XSetErrorHandler(on_error); });
}

std::string error_text(Display* d, int code) {
    char buf[128] = {};
    XGetErrorText(d, code, buf, sizeof buf);
    return buf[0] ? std::string(buf) : "X error " + std::to_string(code);
}

struct FreeX {
    void operator()(void* p) const {
        if (p)
            XFree(p);
    }
};

// The constructor fills this by position, so the order of the members must match the order of the
// atoms listed there.
struct Atoms {
    Atom stacking, client_list, type, normal, dialog, state, above, opacity, extents, pid, cm;
};

// A property of 32-bit items (returned by Xlib as longs), or empty.
std::vector<unsigned long> cardinals(Display* d, Window w, Atom prop, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    // The length limit counts 32-bit units, so at most 4096 items are read. A missing property or
    // one of another type also returns Success but with no items, which callers see as an empty
    // list.
    if (XGetWindowProperty(d, w, prop, 0, 4096, False, type, &actual, &format, &n, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands over format 32 data as an array of longs, even where a long has 64 bits, so
        // the items must be read as unsigned long and not as 32-bit integers.
        auto* items = reinterpret_cast<unsigned long*>(data);
        out.assign(items, items + n);
    }
    if (data)
        XFree(data);
    return out;
}

class Windows final : public WindowSystem {
  public:
    // Takes ownership of the display, which the destructor closes. The display must already be in
    // g_ours, because the requests made here can raise errors too.
    Windows(Display* d, int scale, long own_pid) : m_d(d), m_scale(std::max(scale, 1)), m_pid(own_pid) {
        m_root = DefaultRootWindow(d);
        auto atom = [d](const char* n) { return XInternAtom(d, n, False); };
        // A compositing manager announces itself by owning a selection named after the screen, for
        // example _NET_WM_CM_S0 for screen 0. grab() looks for that owner.
        std::string cm = "_NET_WM_CM_S" + std::to_string(DefaultScreen(d));
        m_atoms = {atom("_NET_CLIENT_LIST_STACKING"), atom("_NET_CLIENT_LIST"), atom("_NET_WM_WINDOW_TYPE"),
                   atom("_NET_WM_WINDOW_TYPE_NORMAL"), atom("_NET_WM_WINDOW_TYPE_DIALOG"), atom("_NET_WM_STATE"),
                   atom("_NET_WM_STATE_ABOVE"), atom("_NET_WM_WINDOW_OPACITY"), atom("_GTK_FRAME_EXTENTS"),
                   atom("_NET_WM_PID"), atom(cm.c_str())};
        int event_base = 0, error_base = 0;
        // The server answers a client's Composite requests only at the version the client said it
        // speaks; naming a window's pixmap needs 0.2.
        int major = 0, minor = 2;
        m_composite = XCompositeQueryExtension(d, &event_base, &error_base) &&
                      XCompositeQueryVersion(d, &major, &minor) && (major > 0 || minor >= 2);
    }
    ~Windows() override {
        // The entry goes before the display is closed: once freed, the address may be reused by
        // another connection, whose errors would then be taken for ours.
        g_ours.with([this](std::set<Display*>& s) { s.erase(m_d); });
        XCloseDisplay(m_d);
    }

    bool screen_access() override { return true; }

    // Walks the windows front first, so the first one that contains the point is the one the user
    // sees there. Coordinates and frames are both in screen points.
    std::optional<WindowHit> window_at(double x, double y) override {
        std::lock_guard lock(m_mutex);
        t_error = 0;
        for (Window w : top_down()) {
            auto hit = candidate(w);
            if (!hit)
                continue;
            const Rect& f = hit->frame;
            // Windows under 60 by 40 points are passed over, and the search goes on with what lies
            // beneath them.
            if (f.w < 60 || f.h < 40)
                continue;
            // The right and bottom edges are exclusive, so a point on the border shared by two
            // adjacent windows belongs to just one of them.
            if (x >= f.x && y >= f.y && x < f.x + f.w && y < f.y + f.h)
                return hit;
        }
        return std::nullopt;
    }

    // Prefers the compositor's copy and falls back to reading the screen. The window may have
    // closed or moved since window_at() found it, so its attributes and position are asked for
    // again instead of taken from the hit.
    util::Result<Pixels> grab(const WindowHit& hit) override {
        std::lock_guard lock(m_mutex);
        t_error = 0;
        Window w = static_cast<Window>(hit.number);
        // Where the client area without GTK's shadow sits, in device pixels.
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(m_d, w, &attrs) || t_error)
            return util::err(capture_failed(t_error ? error_text(m_d, t_error) : "the window is gone"));
        Box box = content_box(w, attrs);
        if (box.w <= 0 || box.h <= 0)
            return util::err(capture_failed("the window has no size"));

        // Without a running compositing manager, top-level windows normally have no off-screen
        // pixmap to name. If the composite path fails for any reason, the direct one still gets
        // its try.
        if (XGetSelectionOwner(m_d, m_atoms.cm) != None && m_composite) {
            if (auto p = composite(w, box, attrs.visual))
                return std::move(*p);
        }
        return direct(w, box, attrs.visual);
    }

  private:
    struct Box {
        int x = 0; // inside the window
        int y = 0;
        int w = 0;
        int h = 0;
        int root_x = 0; // of the window's origin
        int root_y = 0;
    };

    // Works in device pixels, unscaled. With GTK extents of 26, 26, 23 and 29 (left, right, top,
    // bottom), a window of 852 by 652 gives an offset of 26, 23 and a size of 800 by 600. Extents
    // larger than the window give a size of 0 or less, which grab() refuses.
    Box content_box(Window w, const XWindowAttributes& a) {
        Box b{0, 0, a.width, a.height, 0, 0};
        Window child = 0;
        XTranslateCoordinates(m_d, w, m_root, 0, 0, &b.root_x, &b.root_y, &child);
        auto ext = cardinals(m_d, w, m_atoms.extents, XA_CARDINAL);
        if (ext.size() == 4) {
            int l = static_cast<int>(ext[0]), r = static_cast<int>(ext[1]);
            int t = static_cast<int>(ext[2]), btm = static_cast<int>(ext[3]);
            b.x = l;
            b.y = t;
            b.w = a.width - l - r;
            b.h = a.height - t - btm;
        }
        return b;
    }

    // Root children and managed clients, front first.
    std::vector<Window> top_down() {
        // The window manager lists its clients bottom first, hence the reversed walk. Only when
        // that list is absent or empty are the root's children used, and those may be frames
        // instead of clients.
        auto list = cardinals(m_d, m_root, m_atoms.stacking, XA_WINDOW);
        std::vector<Window> out;
        if (!list.empty()) {
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                out.push_back(static_cast<Window>(*it));
            return out;
        }
        auto bottom_up = stacking();
        out.assign(bottom_up.rbegin(), bottom_up.rend());
        return out;
    }

    // The root's children, bottom first.
    std::vector<Window> stacking() {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(m_d, m_root, &root, &parent, &children, &n) && children)
            out.assign(children, children + n);
        if (children)
            XFree(children);
        return out;
    }

    // Decides whether a window can be pointed at and describes it. Any failed check gives an empty
    // result, so window_at() moves on to the next window.
    std::optional<WindowHit> candidate(Window w) {
        XWindowAttributes a{};
        // The list may name windows that have since closed. Clearing the slot for each one keeps
        // the error of a vanished window from rejecting those after it.
        t_error = 0;
        if (!XGetWindowAttributes(m_d, w, &a) || t_error)
            return std::nullopt;
        // Override-redirect windows, typically menus and tooltips, bypass the window manager, and
        // InputOnly windows have no pixels to capture.
        if (a.map_state != IsViewable || a.override_redirect || a.c_class != InputOutput)
            return std::nullopt;
        // Only the first listed type counts. A window that declares no type is accepted as an
        // ordinary one.
        auto types = cardinals(m_d, w, m_atoms.type, XA_ATOM);
        if (!types.empty() && types[0] != m_atoms.normal && types[0] != m_atoms.dialog)
            return std::nullopt;
        for (auto s : cardinals(m_d, w, m_atoms.state, XA_ATOM))
            if (s == m_atoms.above)
                return std::nullopt;
        auto opacity = cardinals(m_d, w, m_atoms.opacity, XA_CARDINAL);
        // Opacity is a 32-bit fraction where 0xffffffff is opaque; the mask drops bits added when
        // Xlib widened it to a long. A value of 0x02000000 is about 0.008, so that window counts
        // as invisible.
        if (!opacity.empty() && double(opacity[0] & 0xffffffffUL) / 0xffffffffUL <= 0.01)
            return std::nullopt;
        Box b = content_box(w, a);
        WindowHit hit;
        // Converts from root pixels to screen points. With scale 2, a window origin at 100 and a
        // shadow of 26, the frame starts at (100 + 26) / 2 = 63.
        hit.frame = {double(b.root_x + b.x) / m_scale, double(b.root_y + b.y) / m_scale, double(b.w) / m_scale,
                     double(b.h) / m_scale};
        hit.number = static_cast<std::uint32_t>(w);
        XClassHint hint{};
        // Both strings are allocated by Xlib and must be freed separately, whether or not the
        // class is used. An empty class or one over 255 bytes leaves the app name unset.
        if (XGetClassHint(m_d, w, &hint)) {
            if (hint.res_class && *hint.res_class && std::string_view(hint.res_class).size() <= 255)
                hit.app = std::string(hint.res_class);
            if (hint.res_name)
                XFree(hint.res_name);
            if (hint.res_class)
                XFree(hint.res_class);
        }
        return hit;
    }

    // The root's child that holds `w` (a window manager's frame, or `w` itself); 0 when it is gone.
    Window top_level(Window w) {
        Window top = w;
        // Climbs one parent at a time until the parent is the root. Each step is a round trip, and
        // a window destroyed on the way makes the query fail, which ends the climb with 0.
        for (;;) {
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned n = 0;
            if (!XQueryTree(m_d, top, &root, &parent, &children, &n))
                return 0;
            if (children)
                XFree(children);
            if (parent == root || parent == 0)
                return top;
            top = parent;
        }
    }

    static std::uint8_t channel(unsigned long pixel, unsigned long mask) {
        // An empty mask must leave here: the loop below would never find a set bit, and the
        // division would be by zero.
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        unsigned long max = mask >> shift;
        // Stretches a channel of any width to 0..255. With mask 0xF800 the shift is 11 and the
        // maximum 31, so pixel 0x8000 gives 16 * 255 / 31 = 131.
        return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255 / max);
    }

    // Copies an image into `out` at (dx, dy). An image read from a pixmap carries no colour masks, so
    // those of the window's visual are used.
    static void copy(XImage* img, const Visual* visual, Pixels& out, int dx, int dy) {
        // The image must fit wholly inside the output at the given offset. Both callers ensure
        // this by sizing or clipping the image to the same box the output was made from.
        unsigned long rm = img->red_mask ? img->red_mask : visual->red_mask;
        unsigned long gm = img->green_mask ? img->green_mask : visual->green_mask;
        unsigned long bm = img->blue_mask ? img->blue_mask : visual->blue_mask;
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) {
                unsigned long px = XGetPixel(img, x, y);
                // Three bytes per pixel, rows without padding: in an output 100 wide, the pixel at
                // x 2, y 1 starts at byte (1 * 100 + 2) * 3 = 306.
                std::size_t at = (std::size_t(dy + y) * out.width + std::size_t(dx + x)) * 3;
                out.rgb[at] = channel(px, rm);
                out.rgb[at + 1] = channel(px, gm);
                out.rgb[at + 2] = channel(px, bm);
            }
    }

    static Pixels blank(const Box& b) {
        Pixels p;
        p.width = static_cast<std::uint32_t>(b.w);
        p.height = static_cast<std::uint32_t>(b.h);
        p.rgb.assign(std::size_t(p.width) * p.height * 3, 0);
        return p;
    }

    // The window's own pixels from the compositor's off-screen copy of its top-level: covers and the
    // screen's edges do not matter there.
    std::optional<Pixels> composite(Window w, const Box& box, const Visual* visual) {
        // The compositor redirects the root's children, so the pixmap belongs to the frame around
        // the client and not to the client itself.
        Window top = top_level(w);
        if (!top)
            return std::nullopt;
        int ox = 0, oy = 0;
        Window child = 0;
        // Moves the content box's corner from the client's coordinates into those of the
        // top-level, because the image is cut out of the top-level's pixmap.
        XTranslateCoordinates(m_d, w, top, box.x, box.y, &ox, &oy, &child);
        t_error = 0;
        Pixmap pm = XCompositeNameWindowPixmap(m_d, top);
        // Naming the pixmap sends a request without waiting for a reply, and the id is made up on
        // the client's side. Only after this sync does t_error tell whether the id is valid.
        XSync(m_d, False);
        if (t_error || !pm)
            return std::nullopt;
        XImage* img = XGetImage(m_d, pm, ox, oy, static_cast<unsigned>(box.w), static_cast<unsigned>(box.h), AllPlanes,
                                ZPixmap);
        XSync(m_d, False);
        // Releases our name for the pixmap whether or not the read worked. The image is already a
        // copy in client memory.
        XFreePixmap(m_d, pm);
        if (!img || t_error) {
            if (img)
                XDestroyImage(img);
            return std::nullopt;
        }
        Pixels out = blank(box);
        copy(img, visual, out, 0, 0);
        XDestroyImage(img);
        return out;
    }

    // What the screen shows of the window, clipped to the screen; parts off screen stay black and the
    // places where this program's own windows lie over it are blanked.
    util::Result<Pixels> direct(Window w, const Box& box, const Visual* visual) {
        int sw = DisplayWidth(m_d, DefaultScreen(m_d));
        int sh = DisplayHeight(m_d, DefaultScreen(m_d));
        // XGetImage fails with BadMatch when the requested part of a window reaches beyond the
        // screen, so the box is first cut to the screen in root pixels.
        int left = std::max(box.root_x + box.x, 0);
        int top = std::max(box.root_y + box.y, 0);
        int right = std::min(box.root_x + box.x + box.w, sw);
        int bottom = std::min(box.root_y + box.y + box.h, sh);
        if (right <= left || bottom <= top)
            return util::err(capture_failed("the window is off the screen"));
        t_error = 0;
        // The source corner is relative to the window's origin, so root_x and root_y are taken off
        // again.
        XImage* img = XGetImage(m_d, w, left - box.root_x, top - box.root_y, static_cast<unsigned>(right - left),
                                static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
        XSync(m_d, False);
        if (!img || t_error) {
            int code = t_error;
            if (img)
                XDestroyImage(img);
            return util::err(capture_failed(code ? error_text(m_d, code) : "the window could not be read"));
        }
        Pixels out = blank(box);
        // Where the visible part lands in the output. For content starting at root x -30, left is
        // 0 and ox is 30, so the first 30 columns stay black and the picture keeps the window's
        // full size.
        int ox = left - (box.root_x + box.x);
        int oy = top - (box.root_y + box.y);
        copy(img, visual, out, ox, oy);
        XDestroyImage(img);
        // Only this path needs it: the screen shows whatever covers the window, while the
        // compositor's pixmap holds the window alone.
        blank_own(w, box, out);
        return out;
    }

    // Our own windows above the grabbed one (the card, the companion windows) must not reach the
    // assistant inside someone else's window.
    void blank_own(Window w, const Box& box, Pixels& out) {
        // A process id of 0, the default of open_windows(), turns the blanking off.
        if (m_pid <= 0)
            return;
        auto order = stacking();
        Window top = top_level(w);
        if (!top)
            return;
        auto at = std::find(order.begin(), order.end(), top);
        if (at == order.end())
            return;
        // The order is bottom first, so whatever follows the grabbed top-level lies above it.
        // Windows below cannot cover it and are left out.
        for (auto it = at + 1; it != order.end(); ++it) {
            // The overlay covers a whole screen but shows only what it painted: only that is blanked.
            if (auto boxes = painted::of(*it)) {
                for (const auto& b : *boxes)
                    blank_box(b.x, b.y, b.w, b.h, box, out);
                continue;
            }
            if (!owned(*it))
                continue;
            XWindowAttributes a{};
            if (!XGetWindowAttributes(m_d, *it, &a) || a.map_state != IsViewable)
                continue;
            // These are root children, so the position in their attributes is already in root
            // pixels, as blank_box() expects.
            blank_box(a.x, a.y, a.width, a.height, box, out);
        }
    }

    // Blanks a rectangle given in root pixels out of the captured box.
    static void blank_box(int rx, int ry, int rw, int rh, const Box& box, Pixels& out) {
        // Shifts the rectangle into the box's coordinates and clips it there. With the box at root
        // x 100, a rectangle at 80 and 50 wide gives x0 = 0 and x1 = 30, so columns 0 to 29 turn
        // black. A rectangle entirely above or below the box leaves no rows to fill.
        int x0 = std::max(rx - (box.root_x + box.x), 0);
        int y0 = std::max(ry - (box.root_y + box.y), 0);
        int x1 = std::min(rx + rw - (box.root_x + box.x), box.w);
        int y1 = std::min(ry + rh - (box.root_y + box.y), box.h);
        for (int y = y0; y < y1; ++y)
            std::fill_n(out.rgb.begin() + std::ptrdiff_t((std::size_t(y) * out.width + std::size_t(x0)) * 3),
                        std::max(x1 - x0, 0) * 3, std::uint8_t(0));
    }

    // Whether a root child (or the client inside a window manager's frame) belongs to this process.
    bool owned(Window w) {
        // A process id on the window itself settles the matter. Only without one are its direct
        // children asked, since a window manager's frame usually carries no id of the client
        // inside.
        auto pid = cardinals(m_d, w, m_atoms.pid, XA_CARDINAL);
        if (!pid.empty())
            return static_cast<long>(pid[0]) == m_pid;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        bool mine = false;
        if (XQueryTree(m_d, w, &root, &parent, &children, &n) && children) {
            for (unsigned i = 0; i < n && !mine; ++i) {
                auto p = cardinals(m_d, children[i], m_atoms.pid, XA_CARDINAL);
                mine = !p.empty() && static_cast<long>(p[0]) == m_pid;
            }
        }
        if (children)
            XFree(children);
        return mine;
    }

    Display* m_d;
    Window m_root = 0;
    int m_scale;
    // Compared with _NET_WM_PID, which each client sets for itself.
    long m_pid;
    Atoms m_atoms{};
    bool m_composite = false;
    // Held for the whole of window_at() and grab(), so that the requests of two threads do not mix
    // on the one connection. The private helpers rely on it being held and do not lock it
    // themselves.
    std::mutex m_mutex;
};

// Lets callers hold a valid WindowSystem in every session: it reports no screen access, finds no
// window, and answers each grab with an error.
class None_ final : public WindowSystem {
  public:
    bool screen_access() override { return false; }
    std::optional<WindowHit> window_at(double, double) override { return std::nullopt; }
    util::Result<Pixels> grab(const WindowHit&) override { return util::err(k_wayland); }
};

} // namespace

std::shared_ptr<WindowSystem> open_windows(const std::string& display_name, int scale, long own_pid) {
    Display* d = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    // A display that cannot be opened is not an error here. The caller gets the empty system and
    // never a null pointer.
    if (!d)
        return no_windows();
    install_handler();
    // Registration must come before the constructor, whose requests would otherwise have their
    // errors passed to the previous handler.
    g_ours.with([d](std::set<Display*>& s) { s.insert(d); });
    return std::make_shared<Windows>(d, scale, own_pid);
}

std::shared_ptr<WindowSystem> no_windows() { return std::make_shared<None_>(); }

} // namespace point::x11

namespace point::x11 {

namespace {

class XPicker final : public Picker {
  public:
    XPicker(std::string name, int scale) : m_name(std::move(name)), m_scale(std::max(scale, 1)) {}

    // Blocks the calling thread until the user decides. An error means the grab could not be set
    // up; success with an empty value means the user pressed Escape.
    util::Result<std::optional<Pointer>> pick() override {
        Display* d = XOpenDisplay(m_name.empty() ? nullptr : m_name.c_str());
        if (!d)
            return util::err(capture_failed("the X display could not be reached"));
        // Closes the connection on every way out, and does so last, after the cursor has been
        // freed and the grabs released.
        std::unique_ptr<Display, int (*)(Display*)> closer(d, XCloseDisplay);
        Window root = DefaultRootWindow(d);
        Cursor cross = XCreateFontCursor(d, 34 /* XC_crosshair */);
        // Starting from a failure value matters for the keyboard: if the pointer is never grabbed,
        // its loop is skipped and the check below still sees a failure.
        int pointer = GrabNotViewable;
        int keyboard = GrabNotViewable;
        // Another program may hold a grab for a moment (a menu closing); try for a short while.
        for (int i = 0; i < 50; ++i) {
            // With owner_events False the press is reported to this client and not to the window
            // under the pointer, so picking a window does not also click in it.
            pointer = XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, cross,
                                   CurrentTime);
            if (pointer == GrabSuccess)
                break;
            // Fifty tries with 20 ms between them make about one second for the pointer, and the
            // keyboard loop may add another.
            usleep(20'000);
        }
        if (pointer == GrabSuccess)
            for (int i = 0; i < 50; ++i) {
                keyboard = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
                if (keyboard == GrabSuccess)
                    break;
                usleep(20'000);
            }
        if (pointer != GrabSuccess || keyboard != GrabSuccess) {
            // The pointer may have been grabbed while the keyboard was not. Ungrabbing a pointer
            // that this client does not hold has no effect, so one call serves both cases.
            XUngrabPointer(d, CurrentTime);
            XFreeCursor(d, cross);
            return util::err(capture_failed("the pointer or keyboard is held by another program"));
        }
        XSelectInput(d, root, KeyPressMask);
        KeyCode escape = XKeysymToKeycode(d, XStringToKeysym("Escape"));
        std::optional<Pointer> picked;
        for (;;) {
            XEvent ev;
            XNextEvent(d, &ev);
            // Other keys and other mouse buttons are swallowed, and the loop keeps waiting.
            if (ev.type == KeyPress && ev.xkey.keycode == escape)
                break;
            if (ev.type == ButtonPress && ev.xbutton.button == Button1) {
                // Converts to the same screen points that window_at() takes: with scale 2, a click
                // at root pixel 300, 121 becomes 150, 60.5.
                picked = Pointer{double(ev.xbutton.x_root) / m_scale, double(ev.xbutton.y_root) / m_scale};
                break;
            }
        }
        XUngrabKeyboard(d, CurrentTime);
        XUngrabPointer(d, CurrentTime);
        XFreeCursor(d, cross);
        // Xlib buffers requests, so the sync makes sure the server has handled the ungrabs before
        // the caller goes on.
        XSync(d, False);
        return picked;
    }

  private:
    std::string m_name;
    int m_scale;
};

} // namespace

std::unique_ptr<Picker> open_picker(const std::string& display_name, int scale) {
    return std::make_unique<XPicker>(display_name, scale);
}

} // namespace point::x11
