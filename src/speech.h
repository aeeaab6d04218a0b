// Live speech sessions. Recognition itself comes with the recordings feature; the start-up hooks
// already call in here so that a window's session ends with its page.
#pragma once

#include <atomic>
#include <functional>
#include <string>

class App;

namespace speech {

// True while a live session that records a lecture is open; read when the program is asked to quit.
extern std::atomic<bool> RECORDING_LIVE;

// The orderly stop of the main thread's live session (main thread only). The session installs it
// while it is open. The program ends with _exit, which runs no destructors, so the stop must close
// the session's audio and finish its recording before it returns: what it leaves unfinished is lost.
void set_main_session_stop(std::function<void()> stop);

// Starts an orderly stop of the main thread's live session, if there is one (main thread only).
void begin_stop_main_session();

// Ends the live session that belongs to window `label`, if any. Called with true when the window's
// page starts loading or its content process ended, with false when a load finished (nothing to do).
void end_for_webview(App& app, const std::string& label, bool end);

} // namespace speech
