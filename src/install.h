// Where the running copy of Tuvora lives, whether the updater may replace it there, and the move of
// the install folder into ~/Applications.
//
// Tuvora installs as one relocatable folder: the program `tuvora` beside its desktop entry
// `tuvora.desktop` (which also carries the identifier and version of the copy), its libraries and
// icons. A program whose folder holds no desktop entry runs from a build tree and counts as
// "unbundled". The updater and the move both replace a folder the same way: a staging copy beside it
// becomes the folder by a rename, with the old copy set aside and put back if that rename fails.
#pragma once

#include "commands.h"
#include "util/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <vector>

class App;

namespace install {

namespace fs = std::filesystem;

inline constexpr std::string_view k_program_name = "tuvora";
inline constexpr std::string_view k_desktop_file = "tuvora.desktop";
inline constexpr std::string_view k_identifier_key = "X-Tuvora-Identifier";
inline constexpr std::string_view k_version_key = "X-Tuvora-Version";
// The argument that makes the program a relaunch helper instead of the application.
inline constexpr std::string_view k_relaunch_flag = "--relaunch-after";

enum class Kind { Unbundled, Translocated, Applications, Elsewhere, DiskImage, OtherDisk };
std::string_view kind_name(Kind kind);

struct InstallLocation {
    Kind kind = Kind::Unbundled;
    bool can_self_update = true;

    cmd::Json to_json() const; // {"kind", "canSelfUpdate"}, in that order
};

struct Located {
    std::optional<fs::path> folder; // the install folder; absent for "unbundled"
    InstallLocation location;
};

// What the location depends on besides the file system itself: the program's path, the home folder,
// the temporary folder and the mount table (the text of /proc/self/mountinfo).
struct Environment {
    std::optional<fs::path> executable;
    std::optional<fs::path> home;
    fs::path temp_dir;
    std::string mountinfo;

    static Environment current();
};

Located locate(const Environment& env);
Located locate();

// The path of this program as it was when the process started. Read once: after an update has
// replaced the install folder, the running file is the set-aside old copy, but this path names the
// new program.
std::optional<fs::path> executable_path();

// Version key: (major, minor, patch); a missing, empty, non-numeric or overflowing piece counts as 0.
using VersionKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
VersionKey version_key(std::string_view text);

// The value of `key` in the [Desktop Entry] group of a desktop entry's text, trimmed.
std::optional<std::string> parse_desktop_value(std::string_view text, std::string_view key);
// The same, read from the desktop entry of an install folder.
std::optional<std::string> desktop_value(const fs::path& folder, std::string_view key);

// Mount points of /proc/self/mountinfo text (escapes decoded), in table order.
std::vector<fs::path> parse_mount_points(std::string_view mountinfo);
// Mount points of read-only disk images: a loop device, or an image file system (squashfs, iso9660,
// udf, erofs, cramfs), mounted read-only.
std::vector<fs::path> parse_image_mounts(std::string_view mountinfo);
// The mount point that holds `path`: the longest mount point that contains it, component-wise.
std::optional<fs::path> volume_root(const fs::path& path, const std::vector<fs::path>& mount_points);

// Component-wise: a folder is inside itself, and /opt2 is not inside /opt.
bool inside(const fs::path& path, const fs::path& folder);

// The version this copy reports: the configured one (test builds may read it from the install
// folder's desktop entry, so end-to-end tests can tell two copies of one build apart).
std::string running_version();

// Renames `from` to `to`; answers the error, or an empty code on success.
using RenameFn = std::function<std::error_code(const fs::path& from, const fs::path& to)>;
std::error_code system_rename(const fs::path& from, const fs::path& to);

// Puts a finished staging folder in place of `dest`. When `dest` exists it is first renamed to the
// set-aside name; if the staging folder cannot then take its place, the old copy is renamed back.
// The staging folder is removed on every failure and the set-aside copy once the swap succeeded.
struct SwapFailure {
    enum class Step { Place, SetAside } step;
    std::error_code error;
};
std::optional<SwapFailure> swap_into_place(const fs::path& staging, const fs::path& dest,
                                           const RenameFn& rename = system_rename);

// Sibling names the move and the updater use beside an install folder named `name`.
std::string staging_name(std::string_view name);   // ".NAME.incoming-PID"
std::string set_aside_name(std::string_view name); // ".NAME.old-PID"

// Copies the install folder `source` to `dest` through a staging copy and swaps it into place.
util::Result<void> install_copy(const fs::path& source, const fs::path& dest, const RenameFn& rename = system_rename);

// Copies the running install folder into ~/Applications (unless it is there already), starts a
// helper that opens the installed copy once this process has ended, and asks `app` to quit.
util::Result<void> move_to_applications(App& app, const Environment& env);

// When argv asks for the relaunch helper: waits until process `pid` has ended, then replaces itself
// with the program it was started as (argv[0], without arguments). Answers the exit code when exec
// fails; nothing when argv is an ordinary start.
std::optional<int> run_helper(int argc, char** argv);

// install_location, move_to_applications
void register_commands(cmd::Table& table);

} // namespace install
