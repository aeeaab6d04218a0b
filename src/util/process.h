// The one way Tuvora starts another program and waits for it: office conversion, the voice pack,
// recordings and anything else that runs a child process go through run_process.
//
// - The program gets an argument vector, never a shell string, and only the environment given here
//   (nothing of ours is inherited). A bare program name is looked up in that environment's PATH.
// - Standard input is /dev/null; standard output and standard error are captured, each up to a cap.
//   Whatever comes beyond the cap is read and dropped, so a chatty child never blocks on a full pipe.
// - The child leads a process group of its own. At the deadline the whole group is killed, so a
//   helper the program started (LibreOffice's, a shell's) does not outlive it; a launcher may ask
//   that only the child be killed.
// - No descriptor of ours leaks into the child.
//
// The call blocks until the child has ended: run it on the blocking pool, never on the main thread.
#pragma once

#include "util/result.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace util {

struct ProcessSpec {
    std::vector<std::string> argv;             // argv[0] is the program: a path, or a name found in PATH
    std::vector<std::string> env;              // "NAME=value" entries: the child's whole environment
    std::string cwd;                           // empty: the caller's working folder
    std::chrono::milliseconds deadline{30000}; // from the start; the group is killed when it passes
    std::size_t output_cap = 1 << 20;          // bytes kept of each of stdout and stderr
    // Off: standard output and error go to /dev/null too, and the run ends when the child does. For a
    // launcher whose own children (an app it opened) may hold inherited pipes open for hours.
    bool capture_output = true;
    // Off: only the child is killed at the deadline, not its group, so an app a launcher started lives.
    bool kill_group = true;
};

// The caller's own value of each of `names` that is set, as "NAME=value" entries, for a child that
// must reach the same desktop session (display, session bus, data folders).
std::vector<std::string> inherited_env(const std::vector<std::string>& names);

struct ProcessResult {
    enum class End { Exited, Signalled, TimedOut };
    End end = End::Exited;
    int exit_code = -1; // when Exited
    int signal = 0;     // the signal that ended it, when Signalled or TimedOut
    std::string out;
    std::string err;
    bool out_capped = false; // more came than output_cap
    bool err_capped = false;

    // Exited with status 0.
    bool succeeded() const { return end == End::Exited && exit_code == 0; }
};

// The clock the deadline is measured on; tests pass their own.
using ProcessClock = std::function<std::chrono::steady_clock::time_point()>;

// Runs the program to its end (or its deadline). Fails when it could not be started: "Couldn't start
// <program>: <reason>" (not found, not executable, no argument vector); and, rather than report an
// end it never saw, when something else in the process reaped it: "Lost track of <program>: <os error>".
Result<ProcessResult> run_process(const ProcessSpec& spec, const ProcessClock& clock = {});

} // namespace util
