#include "companion/gtk.h"

// GoogleTest first: the X headers define None, which it uses as a name.
#include "support/gtk_loop.h"
#include "log.h"
#include "support/display_lock.h"
#include "support/log_recorder.h"
#include "support/x_input.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <cstdlib>

// keybinder opens a display connection of its own for the life of the process and never closes it;
// the X libraries' frames carry no frame pointers, so the leak is named by its library.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libX11.so\nleak:libxcb.so\n";
}

namespace {

using CompanionGtk = gtktest::Gtk;

// Another X client holding Ctrl+Shift+O on the root window, as a desktop's own shortcut would.
class KeyHolder {
  public:
    explicit KeyHolder(const char* name) : m_display(XOpenDisplay(name)) {
        if (!m_display)
            return;
        m_code = XKeysymToKeycode(m_display, XK_O);
        XGrabKey(m_display, m_code, ControlMask | ShiftMask, DefaultRootWindow(m_display), False, GrabModeAsync,
                 GrabModeAsync);
        XSync(m_display, False);
    }
    ~KeyHolder() {
        if (!m_display)
            return;
        XUngrabKey(m_display, m_code, ControlMask | ShiftMask, DefaultRootWindow(m_display));
        XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }

  private:
    Display* m_display;
    KeyCode m_code = 0;
};

} // namespace

TEST_F(CompanionGtk, AShortcutAnotherProgramHoldsIsLoggedAndStartUpGoesOn) {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        GTEST_SKIP() << "not an X display";
    const char* name = std::getenv("DISPLAY");
    DisplayLock lock(name ? name : "");
    gtktest::LoopApp app;
    {
        KeyHolder holder(name);
        ASSERT_TRUE(holder.ok());
        LogRecorder log;
        EXPECT_EQ(companion::gtk::register_shortcut(app), nullptr);
        std::vector<std::string> warned;
        for (const auto& r : log.all())
            if (r.level == tlog::Level::Warn && r.target == "app_lib::companion")
                warned.push_back(r.text);
        ASSERT_EQ(warned.size(), 1u);
        EXPECT_EQ(warned[0],
                  "CmdOrCtrl+Shift+O could not be registered, so Wemi opens from the orb and the menu bar only (the "
                  "shortcut CmdOrCtrl+Shift+O is taken by another program)");
    }
    // Once the other program lets go, the shortcut is ours.
    LogRecorder log;
    EXPECT_NE(companion::gtk::register_shortcut(app), nullptr);
    EXPECT_TRUE(log.all().empty());
}

TEST_F(CompanionGtk, TheShortcutFiresOnAKeyPress) {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        GTEST_SKIP() << "not an X display";
    int fired = 0;
    auto bound = shell::GlobalShortcut::bind(companion::gtk::k_shortcut, [&fired] { ++fired; });
    ASSERT_TRUE(bound.ok()) << bound.error();
    settle();
    {
        XInput input;
        ASSERT_TRUE(input.ok()) << input.error();
        ASSERT_TRUE(input.chord({XK_Control_L, XK_Shift_L, XK_o}));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fired == 0 && std::chrono::steady_clock::now() < deadline)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(fired, 1);
}
