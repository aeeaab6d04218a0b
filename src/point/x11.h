// The keyboard and pointer of an X11 session, read with Xlib and the X Input extension. The reader
// keeps its own connection to the X server, so it never shares Xlib state with GTK.
//
// Key mapping: cmd is Super (the logo key), opt is Alt, ctrl and shift are themselves. The fn key is
// handled inside keyboards and never reaches X, so it always reads as up. Mouse buttons follow X's
// numbering: 2 middle, 8 back, 9 forward; 1 and 3 are the left and right buttons.
#pragma once

#include "point/input.h"
#include "util/result.h"

#include <memory>
#include <string>

namespace point::x11 {

// Under Wayland an X client sees keys and the pointer only over its own windows, so global input
// cannot be read; the two environment values are WAYLAND_DISPLAY and XDG_SESSION_TYPE (null when unset).
bool wayland_session(const char* wayland_display, const char* session_type);

// Connects to the named display, or to $DISPLAY when the name is empty. The pointer is given in screen
// points: root pixels divided by `scale`, GDK's window scale.
util::Result<std::unique_ptr<InputSource>> connect(const std::string& display_name = {}, int scale = 1);

// The session's input reader: refuses under Wayland, otherwise connects to $DISPLAY.
util::Result<std::unique_ptr<InputSource>> open_input(int scale = 1);

} // namespace point::x11

#include "point/capture.h"

namespace point::x11 {

// The windows of an X11 display for point-and-ask, on a connection of their own (never GTK's).
// Screen points are root pixels divided by `scale` (GDK's window scale); captured pixels stay device
// pixels. A failed X request becomes the capture's error: an error handler that sees only this
// connection's errors stands in front of Xlib's default one, which would end the process.
// `own_pid` names the process whose windows are blanked out of a capture that shows them.
std::shared_ptr<WindowSystem> open_windows(const std::string& display_name = {}, int scale = 1,
                                           long own_pid = 0);

// The window picker on a connection of its own: the pointer (as a crosshair) and the keyboard are
// grabbed until a left click or Escape.
std::unique_ptr<Picker> open_picker(const std::string& display_name = {}, int scale = 1);

// A system without other windows to look at: under Wayland, or without a display.
std::shared_ptr<WindowSystem> no_windows();

} // namespace point::x11
