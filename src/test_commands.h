// Commands that exist only in test builds, so that the bridge can be exercised and measured through
// the real page: echo, large byte answers, long channels, slow calls, events and extra windows.
#pragma once

#include "commands.h"

namespace app_lib {
void register_test_commands(cmd::Table& table);
}
