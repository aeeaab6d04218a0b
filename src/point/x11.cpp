#include "point/x11.h"

#include "util/locked.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace point::x11 {

namespace {

struct CloseDisplay {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, CloseDisplay>;

struct FreeX {
    void operator()(void* p) const { XFree(p); }
};
template <typename T> using XPtr = std::unique_ptr<T, FreeX>;

// Frees an extension event's data however the caller leaves the block.
class EventData {
  public:
    EventData(Display* d, XGenericEventCookie* c) : m_d(d), m_c(c), m_ok(XGetEventData(d, c)) {}
    ~EventData() {
        if (m_ok)
            XFreeEventData(m_d, m_c);
    }
    EventData(const EventData&) = delete;
    EventData& operator=(const EventData&) = delete;
    bool ok() const { return m_ok; }

  private:
    Display* m_d;
    XGenericEventCookie* m_c;
    bool m_ok;
};

// What a physical key means to point-and-ask.
enum class Role : std::uint8_t { Typing, Cmd, Opt, Ctrl, Shift, OtherModifier, Escape };

constexpr int first_button_back = 8;
constexpr int first_button_forward = 9;

using Clock = std::chrono::steady_clock;

struct Connection {
    DisplayPtr display;
    Window root = 0;
    int xi_opcode = 0;
    int xkb_event = -1;
    int pointer = 0;
    std::array<Role, 256> roles{};
    std::optional<Clock::time_point> last_key;
    // The keys held as the keymap was last read. It is read again only after a key went down or up
    // (or the mapping changed), and at least every `keymap_every` samples, so an idle round costs one
    // query of the server, not two.
    bool keys_changed = true;
    int samples_since_keymap = 0;
    std::uint8_t held = 0;
    bool escape = false;
    // Where the last sample found the pointer, in pixels.
    double sampled_x = 0;
    double sampled_y = 0;
};

constexpr int keymap_every = 25;

Role role_of(KeySym s) {
    switch (s) {
    case XK_Super_L:
    case XK_Super_R:
        return Role::Cmd;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return Role::Opt;
    case XK_Control_L:
    case XK_Control_R:
        return Role::Ctrl;
    case XK_Shift_L:
    case XK_Shift_R:
        return Role::Shift;
    case XK_Escape:
        return Role::Escape;
    default:
        break;
    }
    // Caps Lock, AltGr and the like change what is typed but type nothing themselves.
    if (IsModifierKey(s) || s == XK_ISO_Level3_Shift || s == XK_ISO_Level5_Shift)
        return Role::OtherModifier;
    return Role::Typing;
}

// Reads the keys' meanings from the server's current keyboard mapping (its unshifted column).
void load_roles(Connection& c) {
    c.roles.fill(Role::Typing);
    int min_code = 0;
    int max_code = 0;
    XDisplayKeycodes(c.display.get(), &min_code, &max_code);
    if (min_code < 0 || max_code > 255 || min_code > max_code)
        return;
    int per = 0;
    XPtr<KeySym> syms(
        XGetKeyboardMapping(c.display.get(), static_cast<KeyCode>(min_code), max_code - min_code + 1, &per));
    if (!syms || per < 1)
        return;
    for (int code = min_code; code <= max_code; ++code)
        c.roles[static_cast<std::size_t>(code)] = role_of(syms.get()[(code - min_code) * per]);
}

bool bit(const unsigned char* mask, int len, int index) {
    return index >= 0 && index / 8 < len && (mask[index / 8] & (1u << (index % 8))) != 0;
}

// Reads the events queued since the last sample: typed keys are remembered by when they were seen,
// and a changed keyboard mapping is read again.
void drain(Connection& c) {
    Display* d = c.display.get();
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
            load_roles(c);
            c.keys_changed = true;
            continue;
        }
        if (c.xkb_event >= 0 && ev.type == c.xkb_event) {
            load_roles(c);
            c.keys_changed = true;
            continue;
        }
        if (ev.type != GenericEvent || ev.xcookie.extension != c.xi_opcode)
            continue;
        EventData data(d, &ev.xcookie);
        if (!data.ok() || (ev.xcookie.evtype != XI_RawKeyPress && ev.xcookie.evtype != XI_RawKeyRelease))
            continue;
        c.keys_changed = true;
        if (ev.xcookie.evtype != XI_RawKeyPress)
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
        if (raw->detail < 0 || raw->detail > 255)
            continue;
        Role r = c.roles[static_cast<std::size_t>(raw->detail)];
        if (r == Role::Typing || r == Role::Escape)
            c.last_key = Clock::now();
    }
}

struct PointerState {
    double x = 0;
    double y = 0;
    bool left = false;
    bool middle = false;
    bool right = false;
    bool back = false;
    bool forward = false;
};

PointerState query_pointer(Connection& c) {
    PointerState p;
    Window root_ret = 0;
    Window child = 0;
    double root_x = 0;
    double root_y = 0;
    double win_x = 0;
    double win_y = 0;
    XIButtonState buttons{};
    XIModifierState mods{};
    XIGroupState group{};
    XIQueryPointer(c.display.get(), c.pointer, c.root, &root_ret, &child, &root_x, &root_y, &win_x, &win_y,
                   &buttons, &mods, &group);
    XPtr<unsigned char> mask(buttons.mask);
    if (root_ret == 0)
        return p;
    p.x = root_x;
    p.y = root_y;
    p.left = bit(buttons.mask, buttons.mask_len, 1);
    p.middle = bit(buttons.mask, buttons.mask_len, 2);
    p.right = bit(buttons.mask, buttons.mask_len, 3);
    p.back = bit(buttons.mask, buttons.mask_len, first_button_back);
    p.forward = bit(buttons.mask, buttons.mask_len, first_button_forward);
    return p;
}

// The pointer this client is tied to, or else the first master pointer; 0 when there is none.
int master_pointer(Display* d) {
    int id = 0;
    if (XIGetClientPointer(d, None, &id) && id > 0)
        return id;
    int count = 0;
    std::unique_ptr<XIDeviceInfo, void (*)(XIDeviceInfo*)> info(XIQueryDevice(d, XIAllMasterDevices, &count),
                                                                XIFreeDeviceInfo);
    for (int i = 0; info && i < count; ++i)
        if (info.get()[i].use == XIMasterPointer)
            return info.get()[i].deviceid;
    return 0;
}

// Reads which keys of interest are held from the server's keymap.
void read_keymap(Connection& c) {
    std::array<char, 32> keymap{};
    XQueryKeymap(c.display.get(), keymap.data());
    std::uint8_t bits = 0;
    bool escape = false;
    for (int code = 0; code < 256; ++code) {
        if (!bit(reinterpret_cast<const unsigned char*>(keymap.data()), 32, code))
            continue;
        switch (c.roles[static_cast<std::size_t>(code)]) {
        case Role::Cmd:
            bits |= KeySet::Cmd;
            break;
        case Role::Opt:
            bits |= KeySet::Opt;
            break;
        case Role::Ctrl:
            bits |= KeySet::Ctrl;
            break;
        case Role::Shift:
            bits |= KeySet::Shift;
            break;
        case Role::Escape:
            escape = true;
            break;
        case Role::Typing:
        case Role::OtherModifier:
            break;
        }
    }
    c.held = bits;
    c.escape = escape;
    c.keys_changed = false;
    c.samples_since_keymap = 0;
}

RawSample sample(Connection& c) {
    RawSample raw;
    PointerState p = query_pointer(c);
    c.sampled_x = p.x;
    c.sampled_y = p.y;
    // The query above was a round trip, so every key event the server sent before answering it is
    // already queued: the key age below is current, and a key that went down or up since the keymap
    // was read has marked it stale.
    drain(c);
    if (c.keys_changed || ++c.samples_since_keymap >= keymap_every)
        read_keymap(c);
    std::uint8_t bits = c.held;
    raw.escape = c.escape;
    if (p.middle)
        bits |= KeySet::Middle;
    if (p.back)
        bits |= KeySet::Back;
    if (p.forward)
        bits |= KeySet::Forward;
    raw.keys = KeySet{bits};
    raw.left = p.left;
    raw.right = p.right;
    if (c.last_key) {
        auto ago = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *c.last_key).count();
        raw.last_key_ago = static_cast<std::uint64_t>(ago < 0 ? 0 : ago);
    }
    return raw;
}

class Reader final : public InputSource {
  public:
    Reader(Connection c, int scale) : m_conn(std::move(c)), m_scale(scale < 1 ? 1 : scale) {}

    Input read_input(std::uint64_t now, bool clicks_spoil) override {
        RawSample raw = m_conn.with([](Connection& c) { return sample(c); });
        return input_from(raw, now, clicks_spoil);
    }

    Pointer pointer() override {
        return m_conn.with([this](Connection& c) {
            drain(c);
            PointerState p = query_pointer(c);
            return Pointer{p.x / m_scale, p.y / m_scale};
        });
    }

    Pointer sampled_pointer() override {
        return m_conn.with([this](Connection& c) { return Pointer{c.sampled_x / m_scale, c.sampled_y / m_scale}; });
    }

  private:
    // One Xlib connection is not safe to use from two threads at once; the polling thread and the
    // chord recorder both read input.
    util::Locked<Connection> m_conn;
    int m_scale;
};

} // namespace

bool wayland_session(const char* wayland_display, const char* session_type) {
    if (wayland_display && *wayland_display)
        return true;
    return session_type && std::string_view(session_type) == "wayland";
}

util::Result<std::unique_ptr<InputSource>> connect(const std::string& display_name, int scale) {
    Connection c;
    c.display.reset(XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str()));
    if (!c.display)
        return util::err("Point and ask could not reach the X display");
    Display* d = c.display.get();
    c.root = DefaultRootWindow(d);

    int event_base = 0;
    int error_base = 0;
    if (!XQueryExtension(d, "XInputExtension", &c.xi_opcode, &event_base, &error_base))
        return util::err("Point and ask needs the X Input extension, which this display lacks");
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(d, &major, &minor) != Success || major < 2 || (major == 2 && minor < 2))
        return util::err("Point and ask needs version 2.2 of the X Input extension");
    c.pointer = master_pointer(d);
    if (c.pointer <= 0)
        return util::err("Point and ask found no pointer on the X display");

    // Raw key presses and releases arrive whichever window has focus; only their timing is kept, never
    // the key, and they tell the reader when the held keys need reading again.
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> bits{};
    XISetMask(bits.data(), XI_RawKeyPress);
    XISetMask(bits.data(), XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(bits.size()), bits.data()};
    XISelectEvents(d, c.root, &mask, 1);

    int xkb_opcode = 0;
    int xkb_event = 0;
    int xkb_error = 0;
    int xkb_major = XkbMajorVersion;
    int xkb_minor = XkbMinorVersion;
    if (XkbQueryExtension(d, &xkb_opcode, &xkb_event, &xkb_error, &xkb_major, &xkb_minor)) {
        unsigned int which = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        if (XkbSelectEvents(d, XkbUseCoreKbd, which, which))
            c.xkb_event = xkb_event;
    }

    load_roles(c);
    XSync(d, False);
    return std::unique_ptr<InputSource>(std::make_unique<Reader>(std::move(c), scale));
}

util::Result<std::unique_ptr<InputSource>> open_input(int scale) {
    if (wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE")))
        return util::err("Point and ask is unavailable under Wayland: it needs an X11 session to read keys "
                         "and the pointer");
    return connect({}, scale);
}

} // namespace point::x11
