#include "util/files.h"

#include "util/fd.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace util {
namespace {

// Removes the temporary file unless it was renamed into place.
struct TempName {
    std::string path;
    bool kept = false;
    ~TempName() {
        if (!kept)
            ::unlink(path.c_str());
    }
};

mode_t without_umask(mode_t mode) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return mode & ~mask;
}

mode_t shared_mode(const fs::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    return without_umask(0666);
}

} // namespace

std::string os_error(int code) {
    return fmt::format("{} (os error {})", std::system_category().message(code), code);
}

std::string os_error(const std::error_code& ec) { return fmt::format("{} (os error {})", ec.message(), ec.value()); }

Result<void> write_whole(const fs::path& target, std::string_view bytes, Access access) {
    std::string pattern = (target.parent_path() / fmt::format(".{}.XXXXXX", target.filename().string())).string();
    Fd fd(::mkstemp(pattern.data()));
    if (fd.get() < 0)
        return err(os_error(errno));
    TempName tmp{pattern};
    if (access == Access::Shared && ::fchmod(fd.get(), shared_mode(target)) != 0)
        return err(os_error(errno));
    if (access == Access::Readable && ::fchmod(fd.get(), without_umask(0644)) != 0)
        return err(os_error(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return err(os_error(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0)
        return err(os_error(errno));
    if (::close(fd.release()) != 0)
        return err(os_error(errno));
    if (::rename(tmp.path.c_str(), target.c_str()) != 0)
        return err(os_error(errno));
    tmp.kept = true;
    // The rename reaches the disk with the folder; losing that costs only the newest content.
    Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

// Read with the system calls rather than a stream: a stream throws when the name is a folder, and a
// descriptor opened without blocking cannot hang on a pipe.
FileRead read_whole(const fs::path& file, std::size_t limit) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return {errno == ENOENT ? FileRead::Kind::Missing : FileRead::Kind::Unreadable, {}, errno};
    return read_whole(std::move(fd), limit);
}

FileRead read_whole(Fd fd, std::size_t limit) {
    using Kind = FileRead::Kind;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return {Kind::Unreadable, {}, errno};
    if (!S_ISREG(st.st_mode))
        return {Kind::Unreadable, {}, S_ISDIR(st.st_mode) ? EISDIR : EINVAL};
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return {Kind::TooLarge, {}, 0};
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {Kind::Unreadable, {}, errno};
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit)
            return {Kind::TooLarge, {}, 0};
    }
    return {Kind::Text, std::move(out), 0};
}

Result<Fd> open_exact(const fs::path& real, int flags, mode_t mode) {
    flags |= O_CLOEXEC;
#ifdef SYS_openat2
    // The kernel refuses every link on the way, in one step with the open.
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long opened = ::syscall(SYS_openat2, AT_FDCWD, real.c_str(), &how, sizeof how);
    if (opened >= 0)
        return Fd(static_cast<int>(opened));
    // Older kernels and some sandboxes lack the call; anything else is the open's own answer.
    if (errno != ENOSYS && errno != EPERM)
        return err(os_error(errno));
#endif
    // No link as the last name; a link higher up shows as a different path of the opened file.
    Fd fd(::open(real.c_str(), flags | O_NOFOLLOW, mode));
    if (fd.get() < 0)
        return err(os_error(errno));
    std::error_code ec;
    const fs::path opened_at = fs::read_symlink(fmt::format("/proc/self/fd/{}", fd.get()), ec);
    if (ec || opened_at != real.lexically_normal())
        return err(os_error(ELOOP));
    return fd;
}

std::optional<std::string> read_text(const fs::path& file) {
    FileRead read = read_whole(file);
    if (read.kind != FileRead::Kind::Text)
        return std::nullopt;
    return std::move(read.text);
}

} // namespace util
