#include "util/process.h"

#include "util/fd.h"
#include "util/files.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace util {

namespace {

constexpr std::string_view k_default_path = "/usr/local/bin:/usr/bin:/bin";
// Without a process descriptor (an old kernel) the child's end is looked for this often.
constexpr int k_exit_check_ms = 20;

Error cannot_start(std::string_view program, int code) {
    return err(fmt::format("Couldn't start {}: {}", program, os_error(code)));
}

// The program's path: as given when it names a folder, else the first executable file of that
// name in the child's PATH. The child's own PATH is used so that the caller's never decides.
Result<std::string> find_program(const std::string& name, const std::vector<std::string>& env) {
    if (name.empty())
        return cannot_start("an unnamed program", ENOENT);
    if (name.find('/') != std::string::npos)
        return name;
    std::string_view path = k_default_path;
    for (const auto& entry : env)
        if (std::string_view(entry).starts_with("PATH="))
            path = std::string_view(entry).substr(5);
    while (!path.empty()) {
        const auto colon = path.find(':');
        const std::string_view dir = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
        // An empty entry would mean the working folder; a name is never looked up there.
        if (dir.empty())
            continue;
        std::string candidate = fmt::format("{}/{}", dir, name);
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return cannot_start(name, ENOENT);
}

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

struct Attributes {
    posix_spawnattr_t attr;
    Attributes() { posix_spawnattr_init(&attr); }
    ~Attributes() { posix_spawnattr_destroy(&attr); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

std::vector<char*> c_strings(const std::vector<std::string>& items) {
    std::vector<char*> out;
    out.reserve(items.size() + 1);
    for (const auto& item : items)
        out.push_back(const_cast<char*>(item.c_str()));
    out.push_back(nullptr);
    return out;
}

// One captured stream: what is kept, and whether more came.
struct Capture {
    Fd& fd;
    std::string* kept;
    bool* capped;
    std::size_t cap;

    bool open() const { return fd.get() >= 0; }

    // Reads what is there now; closes the pipe at its end.
    void drain() {
        std::array<char, 65536> buf{};
        while (open()) {
            const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0) {
                fd.reset();
                return;
            }
            const std::size_t room = cap - std::min(cap, kept->size());
            const auto got = static_cast<std::size_t>(n);
            kept->append(buf.data(), std::min(room, got));
            if (got > room)
                *capped = true;
        }
    }
};

// Whether the child has ended, without reaping it: until it is reaped its id stays taken, so the
// group can still be killed by that id without reaching anybody else's.
bool has_ended(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid == pid;
        if (errno != EINTR)
            return true;
    }
}

// The child's wait status, or nothing when it was reaped elsewhere (SIGCHLD ignored by someone).
std::optional<int> reap(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid)
            return status;
        if (errno != EINTR)
            return std::nullopt;
    }
}

} // namespace

std::vector<std::string> inherited_env(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const auto& name : names)
        if (const char* value = std::getenv(name.c_str()))
            out.push_back(fmt::format("{}={}", name, value));
    return out;
}

Result<ProcessResult> run_process(const ProcessSpec& spec, const ProcessClock& clock) {
    using Clock = std::chrono::steady_clock;
    const ProcessClock now = clock ? clock : ProcessClock([] { return Clock::now(); });
    if (spec.argv.empty())
        return cannot_start("an unnamed program", ENOENT);
    const std::string program = TRY(find_program(spec.argv[0], spec.env));

    int out_pipe[2];
    int err_pipe[2];
    if (::pipe2(out_pipe, O_CLOEXEC) != 0)
        return cannot_start(spec.argv[0], errno);
    Fd out_read(out_pipe[0]);
    Fd out_write(out_pipe[1]);
    if (::pipe2(err_pipe, O_CLOEXEC) != 0)
        return cannot_start(spec.argv[0], errno);
    Fd err_read(err_pipe[0]);
    Fd err_write(err_pipe[1]);
    // Only our ends read without blocking; the child's ends stay ordinary.
    for (int fd : {out_read.get(), err_read.get()})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (spec.capture_output) {
        posix_spawn_file_actions_adddup2(&fa.actions, out_write.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&fa.actions, err_write.get(), STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&fa.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1);
    if (!spec.cwd.empty())
        posix_spawn_file_actions_addchdir_np(&fa.actions, spec.cwd.c_str());

    // A group of its own, no blocked signals and every signal at its default, whatever the calling
    // thread had (GLib and the web view change some).
    Attributes at;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setflags(&at.attr,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&at.attr, 0);
    posix_spawnattr_setsigmask(&at.attr, &none);
    posix_spawnattr_setsigdefault(&at.attr, &all);

    auto argv = c_strings(spec.argv);
    auto envp = c_strings(spec.env);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &fa.actions, &at.attr, argv.data(), envp.data());
    if (spawned != 0)
        return cannot_start(spec.argv[0], spawned);
    const auto deadline = now() + spec.deadline;
    out_write.reset();
    err_write.reset();
    if (!spec.capture_output) {
        out_read.reset();
        err_read.reset();
    }

    ProcessResult result;
    Capture out{out_read, &result.out, &result.out_capped, spec.output_cap};
    Capture errs{err_read, &result.err, &result.err_capped, spec.output_cap};
    // Through the system call: glibc 2.36 declares its wrapper without C linkage.
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    bool ended = false;
    bool timed_out = false;

    // Until the child has ended and both pipes are closed (or the deadline passes).
    while (!ended || out.open() || errs.open()) {
        const auto left = deadline - now();
        if (left <= Clock::duration::zero()) {
            timed_out = true;
            break;
        }
        auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        for (const Capture* c : {&out, &errs})
            if (c->open())
                fds[count++] = {c->fd.get(), POLLIN, 0};
        if (!ended && pidfd.get() >= 0)
            fds[count++] = {pidfd.get(), POLLIN, 0};
        if (!ended && pidfd.get() < 0)
            wait_ms = std::min<decltype(wait_ms)>(wait_ms, k_exit_check_ms);
        // An interrupted or failed wait only means another round; the deadline still bounds the loop.
        ::poll(fds.data(), count, static_cast<int>(std::min<decltype(wait_ms)>(wait_ms, 60000)));
        out.drain();
        errs.drain();
        if (!ended)
            ended = has_ended(pid);
    }

    if (timed_out) {
        if (spec.kill_group)
            ::killpg(pid, SIGKILL);
        else
            ::kill(pid, SIGKILL);
        reap(pid);
        out.drain();
        errs.drain();
        result.end = ProcessResult::End::TimedOut;
        result.signal = SIGKILL;
        return result;
    }
    const std::optional<int> reaped = reap(pid);
    if (!reaped)
        return err(fmt::format("Lost track of {}: {}", spec.argv[0], os_error(errno)));
    const int status = *reaped;
    if (WIFEXITED(status)) {
        result.end = ProcessResult::End::Exited;
        result.exit_code = WEXITSTATUS(status);
    } else {
        result.end = ProcessResult::End::Signalled;
        result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return result;
}

} // namespace util
