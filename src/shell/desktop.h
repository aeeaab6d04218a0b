// What the program drives natively on the desktop: notifications, the global shortcut and the tray
// icon with its menu (pages have no commands for these; companion code calls them on the main thread),
// and what the machine draws with.
#pragma once

#include "shell/glib_ptr.h"
#include "util/result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace shell {

// Shows a desktop notification. Answers an error when no notification service is running.
util::Result<void> notify(const std::string& title, const std::string& body);

// "CmdOrCtrl+Shift+O" → "<Ctrl><Shift>O" (Cmd and Ctrl both mean Ctrl here; Option is Alt, Super the
// logo key). Absent for an accelerator without a key or with an unknown modifier.
std::optional<std::string> gtk_accelerator(const std::string& accelerator);

// A global keyboard shortcut, held until the object is destroyed. Needs X11: under Wayland it fails.
class GlobalShortcut {
  public:
    static util::Result<std::unique_ptr<GlobalShortcut>> bind(const std::string& accelerator,
                                                             std::function<void()> handler);
    ~GlobalShortcut();

  private:
    GlobalShortcut() = default;
    std::string m_keystring;
    std::function<void()> m_handler;
};

// Whether GL here can only be drawn on the processor (Mesa's software rasterisers): the environment
// asks for software (`always_software` and `gallium_driver` are LIBGL_ALWAYS_SOFTWARE and
// GALLIUM_DRIVER, null when unset; Mesa's own yes spellings count), or `dev` holds no graphics device at
// all. Composited through GL, a page then costs far more memory than drawn by WebKit's own software
// path.
bool software_gl(const char* always_software, const char* gallium_driver,
                 const std::filesystem::path& dev = "/dev");

// software_gl for this machine, read once: its environment and /dev.
bool no_gpu();

// Opens the toolkit's display, as gtk_init_check does. Where GL is software only, nothing the program
// draws itself needs GL and every page is drawn without it, so GDK is told not to open GLX (a context
// and one software rasteriser thread per core, kept for good); a GDK_GL already set is left as it is.
// GDK reads that switch only here, and it is taken back at once, so the programs opened from Tuvora do
// not inherit it.
bool init_toolkit();

// The tray icon and its menu.
class Tray {
  public:
    struct Item {
        std::string label; // empty for a separator
        std::function<void()> activate;
    };
    // `connected` hears whether a tray host shows the icon, each time that changes; with no tray host
    // (a desktop without one) nothing is shown and nothing in the menu can be reached.
    static util::Result<std::unique_ptr<Tray>> create(const std::string& id, const std::string& icon_name,
                                                      const std::string& tooltip, std::vector<Item> items,
                                                      std::function<void(bool)> connected = {});
    ~Tray();

  private:
    Tray() = default;
    Ref<GObject> m_indicator; // the AppIndicator
    std::vector<std::unique_ptr<std::function<void()>>> m_callbacks;
    std::function<void(bool)> m_connected;
};

} // namespace shell
