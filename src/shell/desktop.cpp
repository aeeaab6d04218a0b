/*
 * Three desktop services and a drawing check sit here, each over a C library whose callbacks take
 * a bare pointer. The check decides whether GL would run on the processor, and toolkit start-up
 * uses its cached answer to set GDK's environment just while the display opens. Shortcuts and the
 * tray need that display first; each hands out a heap object whose address the library keeps, so
 * the object must live as long as its callbacks may fire. Failures come back as error results, or
 * as false when the display can't be opened.
 */
#include "shell/desktop.h"

#include "log.h"
#include "util/text.h"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#include <gtk/gtk.h>
#include <keybinder.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>

#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string_view>

namespace shell {

// The environment is asked before the devices, so a request for software wins even on a machine
// with a graphics card. A value such as "0" for the first variable decides nothing and falls
// through to the later checks.
bool software_gl(const char* always_software, const char* gallium_driver, const std::filesystem::path& dev) {
    // Read as Mesa reads it: only a yes turns software on.
    std::string always = util::ascii_lower(always_software ? always_software : "");
    if (always == "1" || always == "true" || always == "yes" || always == "y")
        return true;
    std::string_view driver = gallium_driver ? gallium_driver : "";
    // Unlike the yes spellings above, driver names are compared exactly, case included.
    if (driver == "llvmpipe" || driver == "softpipe" || driver == "swr")
        return true;
    std::error_code ec;
    if (std::filesystem::exists(dev / "nvidiactl", ec))
        return false;
    // A missing dri directory sets ec and skips the loop, which ends in true: no device was found.
    // Entries with other names, such as by-path, don't count as devices.
    for (std::filesystem::directory_iterator it(dev / "dri", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with("renderD") || name.starts_with("card"))
            return false;
    }
    return true;
}

bool no_gpu() {
    // The static's initialiser runs once even if threads race here, so the log line appears at
    // most once and later changes to the environment have no effect.
    static const bool software = [] {
        bool s = software_gl(std::getenv("LIBGL_ALWAYS_SOFTWARE"), std::getenv("GALLIUM_DRIVER"));
        if (s)
            tlog::info("app_lib::shell", "no GPU here: pages are drawn without GL");
        return s;
    }();
    return software;
}

bool init_toolkit() {
    // A GDK_GL set by the user short-circuits this, so the machine isn't even probed and the unset
    // below can't remove their value.
    bool gl_off = std::getenv("GDK_GL") == nullptr && no_gpu();
    if (gl_off)
        g_setenv("GDK_GL", "disable", TRUE);
    bool opened = gtk_init_check(nullptr, nullptr);
    if (gl_off)
        g_unsetenv("GDK_GL");
    return opened;
}

util::Result<void> notify(const std::string& title, const std::string& body) {
    // One notification at a time, from whichever thread asks: libnotify's state is not shared safely.
    static std::mutex lock;
    const std::lock_guard guard(lock);
    if (!notify_is_initted() && !notify_init("Tuvora"))
        return util::err("notifications are not available");
    // Bodies carry titles and names from outside (Canvas, senders). A server that reads markup in
    // bodies gets them escaped, so they show as written; the summary is always plain text.
    bool markup = false;
    GList* caps = notify_get_server_caps();
    for (GList* c = caps; c != nullptr; c = c->next)
        markup = markup || g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0;
    g_list_free_full(caps, g_free);
    // Stays null when the server reads no markup, and the body is then sent as it is; escaping it
    // there would show the entities as text.
    Text escaped(markup ? g_markup_escape_text(body.c_str(), -1) : nullptr);
    Ref<NotifyNotification> n(notify_notification_new(title.c_str(), escaped ? escaped.get() : body.c_str(), nullptr));
    Error error;
    if (!notify_notification_show(n.get(), error.out()))
        return util::err(error.message("notifications are not available"));
    return {};
}

std::optional<std::string> gtk_accelerator(const std::string& accelerator) {
    std::string out, key;
    // getline yields no empty piece after a final plus, so "Ctrl+" would otherwise come out as a
    // key named "Ctrl".
    if (accelerator.empty() || accelerator.back() == '+')
        return std::nullopt;
    std::stringstream ss(accelerator);
    std::string part;
    std::vector<std::string> parts;
    while (std::getline(ss, part, '+'))
        parts.push_back(part);
    if (parts.empty())
        return std::nullopt;
    // Every part but the last must be a modifier, spelled in exactly this case.
    // "CmdOrCtrl+Shift+O" splits into three: the first two add "<Ctrl>" and "<Shift>", and "O" is
    // left as the key. An empty part, as in "Ctrl++O", is refused as unknown.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const std::string& m = parts[i];
        if (m == "CmdOrCtrl" || m == "CommandOrControl" || m == "Ctrl" || m == "Control" || m == "Cmd" ||
            m == "Command")
            out += "<Ctrl>";
        else if (m == "Shift")
            out += "<Shift>";
        else if (m == "Alt" || m == "Option")
            out += "<Alt>";
        else if (m == "Super" || m == "Meta")
            out += "<Super>";
        else
            return std::nullopt;
    }
    key = parts.back();
    if (key.empty())
        return std::nullopt;
    return out + key;
}

GlobalShortcut::~GlobalShortcut() {
    if (!m_keystring.empty())
        keybinder_unbind_all(m_keystring.c_str());
}

util::Result<std::unique_ptr<GlobalShortcut>> GlobalShortcut::bind(const std::string& accelerator,
                                                                   std::function<void()> handler) {
#ifdef GDK_WINDOWING_X11
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default()))
        return util::err("global shortcuts are unavailable on this desktop");
#endif
    auto keys = gtk_accelerator(accelerator);
    if (!keys)
        return util::err("unknown shortcut " + accelerator);
    static bool initialised = false;
    if (!initialised) {
        keybinder_init();
        // Shortcuts are written as keys with modifiers ("Ctrl+Shift+O"), not as the symbols the
        // modifiers make ("Ctrl+O" for a shifted letter): keybinder's cooked form would never match
        // a shortcut that holds Shift.
        keybinder_set_use_cooked_accelerators(FALSE);
        initialised = true;
    }
    auto s = std::unique_ptr<GlobalShortcut>(new GlobalShortcut());
    s->m_handler = std::move(handler);
    // The library keeps the raw pointer; moving the unique_ptr out to the caller leaves the object
    // where it is, so the pointer stays good.
    if (!keybinder_bind(keys->c_str(),
                        [](const char*, void* data) { static_cast<GlobalShortcut*>(data)->m_handler(); }, s.get()))
        return util::err("the shortcut " + accelerator + " is taken by another program");
    // Recorded only once the bind succeeded: after a failure the destructor sees an empty string
    // and unbinds nothing.
    s->m_keystring = *keys;
    return s;
}

util::Result<std::unique_ptr<Tray>> Tray::create(const std::string& id, const std::string& icon_name,
                                                 const std::string& tooltip, std::vector<Item> items,
                                                 std::function<void(bool)> connected) {
    auto tray = std::unique_ptr<Tray>(new Tray());
    tray->m_connected = std::move(connected);
    AppIndicator* ind = app_indicator_new(id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!ind)
        return util::err("couldn't create the tray icon");
    app_indicator_set_title(ind, tooltip.c_str());
    GtkWidget* menu = gtk_menu_new();
    for (auto& item : items) {
        GtkWidget* mi = item.label.empty() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
        if (item.activate) {
            // Each function gets its own allocation because the signal holds its address, which
            // would change if the vector stored the functions directly and grew.
            tray->m_callbacks.push_back(std::make_unique<std::function<void()>>(std::move(item.activate)));
            g_signal_connect(mi, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer fn) {
                                 (*static_cast<std::function<void()>*>(fn))();
                             }),
                             tray->m_callbacks.back().get());
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
    }
    gtk_widget_show_all(menu);
    app_indicator_set_menu(ind, GTK_MENU(menu));
    // Hooked up before the icon is made active, so that changes from then on are heard.
    if (tray->m_connected)
        g_signal_connect(ind, "connection-changed", G_CALLBACK(+[](AppIndicator*, gboolean up, gpointer t) {
                             static_cast<Tray*>(t)->m_connected(up != FALSE);
                         }),
                         tray.get());
    app_indicator_set_status(ind, APP_INDICATOR_STATUS_ACTIVE);
    tray->m_indicator.reset(G_OBJECT(ind));
    return tray;
}

Tray::~Tray() {
    // Something else may still hold a reference to the indicator, so the handler that carries this
    // pointer is removed before the object goes.
    if (m_indicator)
        g_signal_handlers_disconnect_by_data(m_indicator.get(), this);
}

} // namespace shell
