// Live speech sessions: the microphone turned into segments of text for one window, optionally kept
// as a lecture recording. The session itself is speech::Live (speech/session.h); this is what the
// rest of the program uses of it: the exit's flags and stop, the window hooks and the commands.
#pragma once

#include "commands.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class App;

namespace speech {

struct Environment;

// True while a live session that records a lecture is open; read when the program is asked to quit.
extern std::atomic<bool> RECORDING_LIVE;

// The orderly stop of the main thread's live session (main thread only). The session installs it
// while it is open. The program ends with _exit, which runs no destructors, so the stop must close
// the session's audio and finish its recording before it returns: what it leaves unfinished is lost.
void set_main_session_stop(std::function<void()> stop);

// Starts an orderly stop of the main thread's live session, if there is one (main thread only).
void begin_stop_main_session();

// How the live session ends the session of a window (main thread only); installed with the session.
void set_webview_end(std::function<void(const std::string& label, bool end)> end);

// Ends the live session that belongs to window `label`, if any, in a step queued for the main
// thread. Called with true when the window's page starts loading or its content process ended, with
// false when a load finished (nothing to do).
void end_for_webview(App& app, const std::string& label, bool end);

// The program's microphone, recogniser, recordings folder and watchdog. Test builds take a WAV file
// as the microphone: the one set here, else the one TUVORA_TEST_MIC_WAV names.
Environment program_environment(App& app);
void set_test_microphone(std::string wav);

// speech_start, speech_stop, speech_availability over the program's environment, or over the one
// `environment` gives (asked once, on the main thread, when the first of them arrives).
void register_commands(cmd::Table& table);
void register_commands(cmd::Table& table, std::function<Environment(App&)> environment);

} // namespace speech
