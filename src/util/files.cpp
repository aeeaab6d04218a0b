#include "util/files.h"

#include "util/fd.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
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

namespace {

enum class Existing { Replace, Keep };

Result<void> write_via_temp(const fs::path& target, std::string_view bytes, Access access, Existing existing) {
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
    if (existing == Existing::Replace) {
        if (::rename(tmp.path.c_str(), target.c_str()) != 0)
            return err(os_error(errno));
        tmp.kept = true;
    } else if (::link(tmp.path.c_str(), target.c_str()) != 0) {
        // A file system without hard links (FAT, some network mounts) still has the no-replace rename.
        const int e = errno;
        if (e == EEXIST || (e != EPERM && e != ENOTSUP && e != ENOSYS))
            return err(os_error(e));
        if (::renameat2(AT_FDCWD, tmp.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
            return err(os_error(errno));
        tmp.kept = true;
    }
    // The new name reaches the disk with the folder; losing that costs only the newest content.
    Fd dir(::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return {};
}

bool same_file(const fs::path& a, const fs::path& b) {
    struct stat sa {}, sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int rename_keeping(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int e = errno;
    // A file system without the flag: a hard link fails on a taken name as the flag would. Folders
    // cannot be linked, so they are refused there rather than risk replacing one.
    if (e != EINVAL && e != ENOSYS && e != ENOTSUP)
        return e;
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return e;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    if (::unlink(from.c_str()) != 0) {
        const int u = errno;
        ::unlink(to.c_str());
        return u;
    }
    return 0;
}

} // namespace

Result<void> write_whole(const fs::path& target, std::string_view bytes, Access access) {
    return write_via_temp(target, bytes, access, Existing::Replace);
}

Result<void> write_new(const fs::path& target, std::string_view bytes, Access access) {
    return write_via_temp(target, bytes, access, Existing::Keep);
}

Result<void> rename_no_replace(const fs::path& from, const fs::path& to) {
    int e = rename_keeping(from, to);
    if (e == 0)
        return {};
    // On a folder that ignores case, "Note.md" and "note.md" are one entry: the new name is taken by
    // the file itself. Step aside to a temporary name first; where the two names really are two
    // entries (hard links), the second step finds the name taken and the file goes back.
    if (e != EEXIST || from.parent_path() != to.parent_path() || from.filename() == to.filename() ||
        !same_file(from, to))
        return err(os_error(e));
    for (int attempt = 0; attempt < 8; ++attempt) {
        const fs::path aside =
            from.parent_path() / fmt::format(".{}.{:08x}.rename", from.filename().string(), ::arc4random());
        const int a = rename_keeping(from, aside);
        if (a == EEXIST)
            continue;
        if (a != 0)
            return err(os_error(a));
        const int b = rename_keeping(aside, to);
        if (b == 0)
            return {};
        ::rename(aside.c_str(), from.c_str());
        return err(os_error(b));
    }
    return err(os_error(EEXIST));
}

Result<std::vector<FolderEntry>> list_folder(const fs::path& folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return err(os_error(errno));
    std::vector<FolderEntry> out;
    auto ms = [](const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; };
    errno = 0;
    while (const dirent* d = ::readdir(dir.get())) {
        std::string_view name = d->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat own {}, seen {};
        // An entry gone between the listing and the look is left out, as a later listing would.
        if (::fstatat(::dirfd(dir.get()), d->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        FolderEntry e;
        e.name = name;
        e.is_symlink = S_ISLNK(own.st_mode);
        const struct stat& st =
            e.is_symlink && ::fstatat(::dirfd(dir.get()), d->d_name, &seen, 0) == 0 ? seen : own;
        e.is_directory = S_ISDIR(st.st_mode);
        e.is_file = S_ISREG(st.st_mode);
        e.size = static_cast<std::uint64_t>(st.st_size);
        e.mtime_ms = ms(st.st_mtim);
        out.push_back(std::move(e));
        errno = 0;
    }
    if (errno != 0)
        return err(os_error(errno));
    return out;
}

// Read with the system calls rather than a stream: a stream throws when the name is a folder, and a
// descriptor opened without blocking cannot hang on a pipe.
FileRead read_whole(const fs::path& file, std::size_t limit) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return {errno == ENOENT ? FileRead::Kind::Missing : FileRead::Kind::Unreadable, {}, errno};
    return read_whole(std::move(fd), limit);
}

namespace {

// Reads the file into `out`, straight into place: room for the whole file as `fstat` gives its size
// (and one byte more, so the end shows without growing it), grown only for a file that grows while it
// is read. A file of hundreds of megabytes is then read in one pass, never copied from buffer to buffer.
template <class Buffer> FileRead::Kind read_into(int fd, std::size_t limit, Buffer& out, int& error) {
    using Kind = FileRead::Kind;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        return Kind::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return Kind::Unreadable;
    }
    const auto stated = static_cast<std::uint64_t>(st.st_size);
    if (stated > limit)
        return Kind::TooLarge;
    out.resize(static_cast<std::size_t>(stated) + 1);
    std::size_t done = 0;
    for (;;) {
        if (done == out.size())
            out.resize(out.size() + std::max<std::size_t>(65536, out.size() / 2));
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return Kind::Unreadable;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        if (done > limit)
            return Kind::TooLarge;
    }
    out.resize(done);
    return Kind::Text;
}

} // namespace

FileRead read_whole(Fd fd, std::size_t limit) {
    FileRead read;
    read.kind = read_into(fd.get(), limit, read.text, read.error);
    if (read.kind != FileRead::Kind::Text)
        read.text.clear();
    return read;
}

FileRead read_whole(Fd fd, std::size_t limit, Bytes& into) {
    FileRead read;
    read.kind = read_into(fd.get(), limit, into, read.error);
    if (read.kind != FileRead::Kind::Text)
        into.clear();
    return read;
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
