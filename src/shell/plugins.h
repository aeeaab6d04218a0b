// The shell's plug-ins that pages call as "plugin:NAME|COMMAND": files with watching, the key-value
// store, dialogs, the URL opener, events between windows, the updater, and window, path and
// application queries.
// Each call is first checked against the window grants; file paths against the file scope.
#pragma once

#include "commands.h"
#include "permissions.h"
#include "window.h"

#include <memory>
#include <string>
#include <vector>

namespace updater {
class Handles;
}

namespace shell {

class Shell;

// The dialog plug-in's open dialog for one file over window `label`, for native features that must
// not hand the page a path (main thread). The chosen path; empty when the dialog was closed. Options
// as the plug-in takes them, plus "caseless": filter patterns that match letters of either case.
std::vector<std::string> choose_to_open(Shell& shell, const std::string& label, const cmd::Json& options);

class Plugins {
  public:
    Plugins(Shell& shell, std::shared_ptr<window::Opener> opener);
    ~Plugins();

    // The router the shell calls for names beginning "plugin:".
    bool route(cmd::Call& call, cmd::Reply& reply);

    permissions::FsScope& scope() { return *m_scope; }

  private:
    void register_fs();
    void register_store();
    void register_ui();
    void register_updater();
    void persist_scope();

    Shell& m_shell;
    std::shared_ptr<window::Opener> m_opener;
    std::unique_ptr<permissions::FsScope> m_scope;
    cmd::Table m_table;
    struct State;
    std::shared_ptr<State> m_state;
    std::shared_ptr<updater::Handles> m_updates; // releases found by the updater's check
};

// The script that opens links with a target, or clicked with Ctrl or Shift, through the opener.
extern const char* const k_link_interception_script;

} // namespace shell
