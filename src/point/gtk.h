// The overlay on GTK: one override-redirect popup window (undecorated, never focused, in no window
// list) covering one screen at a time, painted with point/paint, and the card window's placement and
// dressing. Every step is posted to the main thread and applied to point/overlay's state there.
#pragma once

#include "point/runtime.h"

#include <functional>
#include <memory>

namespace shell {
class Shell;
}

namespace point::gtk {

// `lasso_done` receives a finished lasso in screen points (main thread).
std::shared_ptr<Overlay> overlay(shell::Shell& sh, std::function<void(std::vector<Pointer>)> lasso_done);

} // namespace point::gtk
