// The companion on the desktop: its windows' operations over GTK, the two companion windows, the tray
// icon with its menu, the global shortcut and the popover's drag handler. Main thread only.
#pragma once

#include "companion/windows.h"
#include "shell/desktop.h"
#include "shell/shell.h"
#include "window.h"

#include <memory>
#include <string>

namespace companion::gtk {

// Window operations on the shell's windows.
class ShellWindows final : public Windows {
  public:
    explicit ShellWindows(shell::Shell& shell) : m_shell(shell) {}
    bool exists(std::string_view label) const override;
    bool visible(std::string_view label) const override;
    void show(std::string_view label) override;
    void hide(std::string_view label) override;
    void focus(std::string_view label) override;
    void unminimise(std::string_view label) override;
    void move(std::string_view label, Point at) override;
    std::optional<Point> position(std::string_view label) const override;
    Area work_area(std::string_view label) const override;
    GtkWindow* native(std::string_view label) const override;

  private:
    shell::Shell& m_shell;
};

// The settings of the two companion windows.
config::WindowConfig orb_config();
config::WindowConfig popover_config();

// Builds the orb and the popover (hidden) with the link policy; the popover gets its drag handler.
util::Result<void> build_windows(shell::Shell& shell, std::shared_ptr<window::Opener> opener);

// The tray icon: "Open Wemi", "Open Tuvora", a separator and "Quit Tuvora".
util::Result<std::unique_ptr<shell::Tray>> build_tray(App& app);

inline constexpr const char* k_shortcut = "CmdOrCtrl+Shift+O";
// Binds the shortcut to the popover's toggle; when that fails, logs why and answers null.
std::unique_ptr<shell::GlobalShortcut> register_shortcut(App& app);

} // namespace companion::gtk
