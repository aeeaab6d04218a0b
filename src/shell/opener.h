// Opens addresses with the desktop's default application through `gio open`, started with an argument
// vector (never a shell string) and left to run.
#pragma once

#include "window.h"

#include <memory>

namespace shell {

std::shared_ptr<window::Opener> make_opener();

} // namespace shell
