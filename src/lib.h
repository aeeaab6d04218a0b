// The program's library: start-up, the set-up step and the command table.
#pragma once

#include "account.h"
#include "commands.h"
#include "point/runtime.h"
#include "screen.h"
#include "secrets.h"
#include "speech_file/service.h"

#include <memory>

namespace app_lib {

// Assembles the shell, runs the event loop and ends the process with the loop's exit code.
[[noreturn]] void run();

// What the application owns for the whole run and hands to the modules that need it: the keyring and
// the account with the maker's server.
struct Services {
    explicit Services(std::unique_ptr<secrets::Backend> keyring_backend);
    secrets::Keyring keyring;
    account::Account account;
    // Point-and-ask and the window screenshot; until start-up knows the display, they see no windows.
    std::shared_ptr<point::Runtime> point;
    std::shared_ptr<screen::Deps> screen;
    // File transcription; its open dialog is installed once the shell exists.
    std::shared_ptr<speech_file::Service> speech_file;
};

// Every module's commands, in one table.
void register_commands(cmd::Table& table, Services& services);

} // namespace app_lib
