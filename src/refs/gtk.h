// The clipboard over GTK, on the main thread: the text is read without a nested main loop, and a
// written text is handed to a clipboard manager where one runs, so it outlives the program.
#pragma once

#include "refs.h"

#include <memory>

namespace refs::gtk {

std::shared_ptr<Clipboard> make_clipboard();

} // namespace refs::gtk
