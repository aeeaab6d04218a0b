// Whole-file reads and writes for the program's state files and the interface's own files.
#pragma once

#include "util/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// The system's description of an error number followed by " (os error N)".
std::string os_error(int code);

enum class Access {
    Private, // owner only (0600): state files, anything that may hold a token
    Shared,  // the mode an existing file had, else the usual mode for new files (0666 less the umask)
};

// Writes `bytes` into a fresh file beside `target`, flushes it to disk and renames it over `target`,
// so a reader sees the old content or the new, never half a file, and a failure leaves the old file.
Result<void> write_whole(const std::filesystem::path& target, std::string_view bytes, Access access = Access::Private);

// The whole file, or nothing when it is missing, unreadable or not a regular file.
std::optional<std::string> read_text(const std::filesystem::path& file);

} // namespace util
