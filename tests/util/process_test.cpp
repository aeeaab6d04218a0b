#include "support/temp_dir.h"
#include "util/process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

const std::vector<std::string> k_env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

util::ProcessSpec spec(std::vector<std::string> argv) {
    util::ProcessSpec s;
    s.argv = std::move(argv);
    s.env = k_env;
    return s;
}

util::ProcessResult run(const util::ProcessSpec& s, const util::ProcessClock& clock = {}) {
    auto r = util::run_process(s, clock);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? std::move(r).value() : util::ProcessResult{};
}

// A process that has gone, or is only waiting to be reaped by whoever adopted it.
bool gone(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    if (text.empty())
        return true;
    return text.substr(text.rfind(')') + 2, 1) == "Z";
}

// A killed process ends once the kernel gets to it: waits for that, within a bound.
bool ends(int pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gone(pid)) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(Process, ReportsHowTheProgramEnded) {
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        util::ProcessResult::End end;
        int exit_code;
        int signal;
    };
    const Case cases[] = {
        {"success", {"true"}, util::ProcessResult::End::Exited, 0, 0},
        {"failure", {"false"}, util::ProcessResult::End::Exited, 1, 0},
        {"its own exit code", {"sh", "-c", "exit 42"}, util::ProcessResult::End::Exited, 42, 0},
        {"killed by a signal",
         {"sh", "-c", "kill -TERM $$"},
         util::ProcessResult::End::Signalled,
         -1,
         SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run(spec(c.argv));
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.signal, c.signal);
        EXPECT_EQ(r.succeeded(), c.name == "success");
    }
}

TEST(Process, CapturesBothStreamsWithOnlyTheGivenEnvironmentAndNoInput) {
    auto s = spec({"sh", "-c", "echo to-out; echo to-err >&2; env | sort; cat; echo \"cat ended $?\""});
    s.env.push_back("TUVORA_ONLY=yes");
    ::setenv("TUVORA_PARENT_SECRET", "leak", 1);
    const auto r = run(s);
    ::unsetenv("TUVORA_PARENT_SECRET");
    EXPECT_TRUE(r.succeeded());
    EXPECT_EQ(r.err, "to-err\n");
    // sh adds PWD (and may add SHLVL and _) of its own; nothing of the caller's gets in, and standard
    // input reads as empty at once.
    EXPECT_NE(r.out.find("to-out\n"), std::string::npos);
    EXPECT_NE(r.out.find("LC_ALL=C\n"), std::string::npos);
    EXPECT_NE(r.out.find("PATH=/usr/bin:/bin\n"), std::string::npos);
    EXPECT_NE(r.out.find("TUVORA_ONLY=yes\n"), std::string::npos);
    EXPECT_EQ(r.out.find("TUVORA_PARENT_SECRET"), std::string::npos);
    EXPECT_NE(r.out.find("cat ended 0\n"), std::string::npos);
}

TEST(Process, RunsInTheGivenFolderWithoutOurDescriptors) {
    TempDir dir;
    auto s = spec({"sh", "-c", "pwd; ls /proc/self/fd | sort -n | tr '\\n' ' '"});
    s.cwd = dir.path().string();
    const auto r = run(s);
    EXPECT_TRUE(r.succeeded()) << r.err;
    // ls opens one descriptor of its own for reading the folder.
    EXPECT_EQ(r.out, dir.path().string() + "\n0 1 2 3 ");
}

TEST(Process, KeepsOutputUpToTheCapAndStillLetsTheProgramFinish) {
    struct Case {
        std::string name;
        std::string script;
        std::size_t cap;
        std::size_t out_size;
        bool out_capped;
        std::size_t err_size;
        bool err_capped;
    };
    const Case cases[] = {
        // Far more than a pipe holds: the program would block if the rest were not read.
        {"stdout beyond the cap", "head -c 3000000 /dev/zero", 1000, 1000, true, 0, false},
        {"stderr beyond the cap", "head -c 3000000 /dev/zero >&2; printf abc", 1000, 3, false, 1000, true},
        {"exactly the cap", "printf 12345", 5, 5, false, 0, false},
        {"no cap room at all", "printf x", 0, 0, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = spec({"sh", "-c", c.script});
        s.output_cap = c.cap;
        const auto r = run(s);
        EXPECT_TRUE(r.succeeded());
        EXPECT_EQ(r.out.size(), c.out_size);
        EXPECT_EQ(r.out_capped, c.out_capped);
        EXPECT_EQ(r.err.size(), c.err_size);
        EXPECT_EQ(r.err_capped, c.err_capped);
    }
}

TEST(Process, TheDeadlineKillsTheProgramAndWhatItStarted) {
    // The shell starts a helper in the background, says its id and waits for it.
    auto s = spec({"sh", "-c", "sleep 300 & echo $!; wait"});
    s.deadline = std::chrono::milliseconds(300);
    const auto r = run(s);
    EXPECT_EQ(r.end, util::ProcessResult::End::TimedOut);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_FALSE(r.succeeded());
    ASSERT_FALSE(r.out.empty());
    EXPECT_TRUE(ends(std::stoi(r.out))) << "the helper outlived the deadline";
}

TEST(Process, AHelperHoldingTheOutputOpenIsKilledAtTheDeadlineToo) {
    // The program itself ends at once; the helper it left behind keeps its standard output open.
    auto s = spec({"sh", "-c", "sleep 300 & echo $!"});
    s.deadline = std::chrono::milliseconds(300);
    const auto r = run(s);
    EXPECT_EQ(r.end, util::ProcessResult::End::TimedOut);
    ASSERT_FALSE(r.out.empty());
    EXPECT_TRUE(ends(std::stoi(r.out)));
}

TEST(Process, ALauncherEndsWithItsOwnExitAndOnlyItIsKilledAtTheDeadline) {
    TempDir dir;
    const auto pid_file = dir.path() / "helper.pid";
    struct Case {
        std::string name;
        std::string script;
        util::ProcessResult::End end;
    };
    // The launched helper inherits no pipe of ours, so the launcher's own end is the end of the run;
    // at the deadline the launcher dies and what it launched lives on.
    const Case cases[] = {
        {"ends at once, its helper runs on", "sleep 300 & echo $! > '" + pid_file.string() + "'; exit 0",
         util::ProcessResult::End::Exited},
        {"hangs past the deadline", "sleep 300 & echo $! > '" + pid_file.string() + "'; wait",
         util::ProcessResult::End::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(pid_file);
        auto s = spec({"sh", "-c", c.script});
        s.deadline = std::chrono::milliseconds(c.end == util::ProcessResult::End::TimedOut ? 500 : 60000);
        s.capture_output = false;
        s.kill_group = false;
        const auto r = run(s);
        EXPECT_EQ(r.end, c.end);
        EXPECT_TRUE(r.out.empty());
        std::ifstream in(pid_file);
        int helper = 0;
        in >> helper;
        ASSERT_GT(helper, 0);
        EXPECT_FALSE(gone(helper)) << "the launched helper was killed";
        ::kill(helper, SIGKILL);
        EXPECT_TRUE(ends(helper));
    }
}

TEST(Process, TheDeadlineIsReadOnTheGivenClock) {
    // A clock that has already run an hour past the start by the time the runner looks again.
    auto t = std::chrono::steady_clock::now();
    util::ProcessClock clock = [&t] {
        auto now = t;
        t += std::chrono::hours(1);
        return now;
    };
    auto s = spec({"sleep", "300"});
    s.deadline = std::chrono::minutes(10);
    const auto r = run(s, clock);
    EXPECT_EQ(r.end, util::ProcessResult::End::TimedOut);
}

TEST(Process, AProgramThatCannotBeStartedIsAnError) {
    TempDir dir;
    const auto plain = dir.write("not-executable", "#!/bin/sh\n");
    struct Case {
        std::string name;
        std::vector<std::string> argv;
        std::vector<std::string> env;
        std::string error;
    };
    const Case cases[] = {
        {"no such path",
         {"/nonexistent/tuvora-helper"},
         k_env,
         "Couldn't start /nonexistent/tuvora-helper: No such file or directory (os error 2)"},
        {"no such name",
         {"tuvora-no-such-program"},
         k_env,
         "Couldn't start tuvora-no-such-program: No such file or directory (os error 2)"},
        {"found only in the caller's PATH",
         {"sh"},
         {"PATH=/nonexistent"},
         "Couldn't start sh: No such file or directory (os error 2)"},
        {"not executable",
         {plain.string()},
         k_env,
         "Couldn't start " + plain.string() + ": Permission denied (os error 13)"},
        {"no argument vector",
         {},
         k_env,
         "Couldn't start an unnamed program: No such file or directory (os error 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        util::ProcessSpec s;
        s.argv = c.argv;
        s.env = c.env;
        const auto r = util::run_process(s);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    }
}

TEST(Process, AChildReapedElsewhereIsAnErrorNotASuccess) {
    // With SIGCHLD ignored the kernel reaps children itself, and their exit status is lost.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &before);
    const auto r = util::run_process(spec({"false"}));
    ::sigaction(SIGCHLD, &before, nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Lost track of false: No child processes (os error 10)");
}
