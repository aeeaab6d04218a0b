// The program's library: start-up, the set-up step and the command table.
#pragma once

#include "commands.h"

namespace app_lib {

// Assembles the shell, runs the event loop and ends the process with the loop's exit code.
[[noreturn]] void run();

// Every module's commands, in one table.
void register_commands(cmd::Table& table);

} // namespace app_lib
