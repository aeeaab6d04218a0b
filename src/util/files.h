// Whole-file reads and writes for the program's state files and the interface's own files.
#pragma once

#include "util/bytes.h"
#include "util/fd.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sys/types.h>

namespace util {

// The system's description of an error number followed by " (os error N)": the one wording of a
// failed system call in messages and log lines.
std::string os_error(int code);
std::string os_error(const std::error_code& ec);

enum class Access {
    Private, // owner only (0600): state files, anything that may hold a token
    Shared,  // the mode an existing file had, else the usual mode for new files (0666 less the umask)
    Readable, // written by the owner, readable by all (0644 less the umask): identifiers that are no secret
};

// Writes `bytes` into a fresh file beside `target`, flushes it to disk and renames it over `target`,
// so a reader sees the old content or the new, never half a file, and a failure leaves the old file.
Result<void> write_whole(const std::filesystem::path& target, std::string_view bytes, Access access = Access::Private);

// As `write_whole`, for a file that must not exist yet: the fresh file is linked to `target` (or, where
// the file system has no hard links, renamed without replacing), so a file that appears at `target`
// meanwhile is never replaced. A taken name fails with EEXIST's wording ("File exists").
Result<void> write_new(const std::filesystem::path& target, std::string_view bytes, Access access = Access::Private);

// Renames `from` to `to` only while nothing is at `to` (EEXIST otherwise): two callers that each took
// a free name cannot overwrite each other's file. When `to` names the very same file (a rename that
// only changes letter case on a folder that ignores case), the rename goes through a temporary name.
Result<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// A whole regular file read at once, or why not.
struct FileRead {
    enum class Kind { Missing, TooLarge, Unreadable, Text };
    Kind kind = Kind::Missing;
    std::string text; // with Kind::Text
    int error = 0;    // the error number of a missing or unreadable file
};
// Reads the whole file. A file longer than `limit` bytes is refused, also one that grows past the limit
// while it is read; anything but a regular file is unreadable (EISDIR for a folder, EINVAL otherwise).
FileRead read_whole(const std::filesystem::path& file,
                    std::size_t limit = std::numeric_limits<std::size_t>::max());

// As above, from a descriptor opened for reading.
FileRead read_whole(Fd fd, std::size_t limit);

// As above, with the bytes read into `into` (emptied unless the read succeeds) and `text` left empty:
// the page's byte answers are made of these, so a large file is read once into the buffer it leaves in.
FileRead read_whole(Fd fd, std::size_t limit, Bytes& into);

// Opens `real`, a path whose links are already resolved (a scope's checked path), refusing any
// symbolic link met on the way: a link swapped in after the check cannot lead the open elsewhere.
// Uses openat2 where the kernel has it, else opens without following the last name and checks the
// descriptor's path. The error is the system's wording ("Too many levels of symbolic links" for a link).
Result<Fd> open_exact(const std::filesystem::path& real, int flags, mode_t mode = 0);

// One entry of a folder listing. A symbolic link is described by what it leads to (size and time
// included, so a linked file's edits show), and by its own `lstat` when it leads nowhere.
struct FolderEntry {
    std::string name;
    bool is_directory = false;
    bool is_file = false;
    bool is_symlink = false;
    std::uint64_t size = 0;
    std::int64_t mtime_ms = 0; // milliseconds since the epoch
};
// The entries of `folder` in directory order, or the error's wording.
Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder);

// The whole file, or nothing when it is missing, unreadable or not a regular file.
std::optional<std::string> read_text(const std::filesystem::path& file);

} // namespace util
