// The one XTest input driver of the tests: presses keys and buttons and moves the pointer on an X
// server the way a person would, so that code reading real X input (global shortcuts, point-and-ask,
// drags) sees it. Native tests use the class; end-to-end tests reach it through the tuvora-xinput
// program (e2e/lib/display.mjs). It holds the display's lock while it lives and lets go of every key
// and button it still holds when it ends, so nothing stays pressed for the next test.
#pragma once

#include "support/display_lock.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class XInput {
  public:
    // Opens `display_name` (DISPLAY when null) after taking its lock.
    explicit XInput(const char* display_name = nullptr) {
        const char* name = display_name ? display_name : std::getenv("DISPLAY");
        if (!name || !*name) {
            m_error = "no X display";
            return;
        }
        m_lock = std::make_unique<DisplayLock>(name);
        m_display = XOpenDisplay(name);
        if (!m_display) {
            m_error = std::string("cannot open ") + name;
            return;
        }
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &event_base, &error_base, &major, &minor))
            m_error = "the X server has no XTest";
    }
    ~XInput() {
        if (!m_display)
            return;
        release_all();
        XCloseDisplay(m_display);
    }
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool ok() const { return m_display && m_error.empty(); }
    const std::string& error() const { return m_error; }
    Display* display() const { return m_display; }

    // A key by the names people write in shortcuts ("ctrl", "shift", "alt", "super") or by its X
    // keysym name ("a", "Escape", "F5", "space"); NoSymbol for neither.
    static KeySym keysym(std::string_view name) {
        struct Alias {
            std::string_view name;
            KeySym sym;
        };
        static constexpr Alias aliases[] = {{"ctrl", XK_Control_L}, {"shift", XK_Shift_L},
                                            {"alt", XK_Alt_L},      {"super", XK_Super_L},
                                            {"esc", XK_Escape},     {"enter", XK_Return}};
        for (const Alias& a : aliases)
            if (a.name == name)
                return a.sym;
        return XStringToKeysym(std::string(name).c_str());
    }

    // Presses or releases one key; false when the keyboard has no key for it.
    bool key(KeySym sym, bool down) {
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        if (code == 0)
            return false;
        XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
        XSync(m_display, False);
        if (down)
            m_keys.push_back(code);
        else
            std::erase(m_keys, code);
        return true;
    }

    // Holds the keys down in order and lets go of them in reverse, as a shortcut is pressed.
    bool chord(const std::vector<KeySym>& keys) {
        std::vector<KeySym> held;
        bool all = true;
        for (KeySym k : keys) {
            if (!key(k, true)) {
                all = false;
                break;
            }
            held.push_back(k);
        }
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            key(*it, false);
        return all;
    }

    // Types printable ASCII text, with Shift where the character needs it.
    bool type(std::string_view text) {
        for (char ch : text) {
            const KeySym sym = ch == ' ' ? XK_space : static_cast<KeySym>(static_cast<unsigned char>(ch));
            const KeyCode code = XKeysymToKeycode(m_display, sym);
            if (code == 0)
                return false;
            const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym;
            if (!(shifted ? chord({XK_Shift_L, sym}) : chord({sym})))
                return false;
        }
        return true;
    }

    void move(int x, int y) {
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
        XSync(m_display, False);
    }

    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(m_display, number, down ? True : False, CurrentTime);
        XSync(m_display, False);
        if (down)
            m_buttons.push_back(number);
        else
            std::erase(m_buttons, number);
    }

    void click(unsigned number = 1) {
        button(number, true);
        button(number, false);
    }

    // Presses at the start, moves to the end through a few points between, and lets go there.
    void drag(int x0, int y0, int x1, int y1, unsigned number = 1, int steps = 8) {
        move(x0, y0);
        button(number, true);
        for (int i = 1; i <= steps; ++i)
            move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
        button(number, false);
    }

    void release_all() {
        for (unsigned b : std::vector<unsigned>(m_buttons))
            button(b, false);
        for (KeyCode k : std::vector<KeyCode>(m_keys)) {
            XTestFakeKeyEvent(m_display, k, False, CurrentTime);
            std::erase(m_keys, k);
        }
        XSync(m_display, False);
    }

  private:
    std::unique_ptr<DisplayLock> m_lock;
    Display* m_display = nullptr;
    std::string m_error;
    std::vector<KeyCode> m_keys;
    std::vector<unsigned> m_buttons;
};
