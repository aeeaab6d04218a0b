/*
 * Works out where the running program is installed and, on request, moves it to the per-user
 * Applications folder. The program's folder is classified by its path, its file system and the
 * mount table, and that result decides whether a move is needed. A move copies into a hidden
 * staging folder, renames it into place, starts the installed program as a helper and only then
 * asks this process to exit. The helper waits for this process to end before it turns into the
 * normal program. Versions and identity are read from the desktop file in an install folder, which
 * is also what marks a folder as an install.
 */
#include "install.h"

#include "app.h"
#include "config.h"
#include "log.h"
#include "util/files.h"
#include "util/text.h"

#include <fmt/format.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace install {

namespace {

// The white space of a desktop entry line.
std::string_view trim(std::string_view s) {
    return util::trim(s, " \t\r\n\f\v");
}

// Splits a path so that paths can be compared part by part. Normalising resolves ".." and doubled
// slashes in the text alone, without touching the disk, and dropping empty parts makes "/opt/"
// equal to "/opt".
std::vector<std::string> normal_parts(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p.lexically_normal())
        if (!part.empty() && part != ".")
            out.push_back(part.string());
    return out;
}

// mountinfo writes space, tab, newline and backslash in paths as three octal digits after "\".
std::string unescape_mount(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // For "\040" the sum below is 0*64 + 4*8 + 0 = 32, a space. A backslash without three
        // octal digits after it is copied as it stands.
        if (s[i] == '\\' && i + 3 < s.size()) {
            auto oct = s.substr(i + 1, 3);
            if (std::all_of(oct.begin(), oct.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                out.push_back(static_cast<char>((oct[0] - '0') * 64 + (oct[1] - '0') * 8 + (oct[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

struct Mount {
    fs::path point;
    bool read_only = false;
    std::string fstype;
    std::string source;
};

// The pieces are views into `s`, so its text must outlive them. Empty pieces are kept, and an
// empty `s` gives one empty piece.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        auto at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return out;
        start = at + 1;
    }
}

std::vector<Mount> parse_mounts(std::string_view text) {
    std::vector<Mount> out;
    for (auto line : split(text, '\n')) {
        std::vector<std::string_view> fields;
        for (auto f : split(line, ' '))
            if (!f.empty())
                fields.push_back(f);
        // id, parent, device, root, mount point, options, optional fields..., "-", type, source, options
        auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // The number of optional fields varies, so type and source are found from the "-" and not
        // by a fixed position. In "36 25 7:0 / /mnt/a ro - squashfs /dev/loop0 ro" the dash has
        // index 6, the lowest accepted, and the mount point index 4. Other lines, such as the
        // empty piece after the last newline, are skipped.
        if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6)
            continue;
        Mount m;
        m.point = unescape_mount(fields[4]);
        // These are the options of this one mount; the options after the source are not consulted.
        for (auto opt : split(fields[5], ','))
            if (opt == "ro")
                m.read_only = true;
        if (dash + 1 != fields.end())
            m.fstype = std::string(*(dash + 1));
        if (dash + 1 != fields.end() && dash + 2 != fields.end())
            m.source = unescape_mount(*(dash + 2));
        out.push_back(std::move(m));
    }
    return out;
}

// Two paths are on the same file system when these numbers match. Nothing is returned when the
// path cannot be examined, and locate decides what that means.
std::optional<dev_t> device_of(const fs::path& p) {
    struct stat st{};
    if (::stat(p.c_str(), &st) != 0)
        return std::nullopt;
    return st.st_dev;
}

// The desktop file is the marker of an install folder. An error while looking counts as "not an
// install".
bool is_install_folder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / k_desktop_file, ec);
}

#ifdef TUVORA_TEST_BUILD
bool test_switch(const char* name) {
    const char* v = std::getenv(name);
    return v && std::string_view(v) == "1";
}

// End-to-end tests learn which copy started, and as which version, from this file.
void note_start_for_tests() {
    const char* file = std::getenv("TUVORA_TEST_STARTED_LOG");
    if (!file || !*file)
        return;
    auto exe = executable_path();
    std::ofstream(file, std::ios::app) << fmt::format("{} {} {}\n", ::getpid(), running_version(),
                                                      exe ? exe->string() : std::string());
}
#endif

} // namespace

std::string_view kind_name(Kind kind) {
    switch (kind) {
    case Kind::Unbundled:
        return "unbundled";
    case Kind::Translocated:
        return "translocated";
    case Kind::Applications:
        return "applications";
    case Kind::Elsewhere:
        return "elsewhere";
    case Kind::DiskImage:
        return "disk_image";
    case Kind::OtherDisk:
        return "other_disk";
    }
    return "unbundled";
}

cmd::Json InstallLocation::to_json() const {
    cmd::Json j = cmd::Json::object();
    j["kind"] = std::string(kind_name(kind));
    j["canSelfUpdate"] = can_self_update;
    return j;
}

std::optional<fs::path> executable_path() {
    // Read once and kept for the life of the process, a failure included. The link follows the
    // file itself, so a later read could give another name once the program has been renamed or
    // replaced.
    static const std::optional<fs::path> path = []() -> std::optional<fs::path> {
        std::error_code ec;
        auto p = fs::read_symlink("/proc/self/exe", ec);
        if (ec || p.empty())
            return std::nullopt;
        return p;
    }();
    return path;
}

Environment Environment::current() {
    Environment env;
    env.executable = executable_path();
    // Without a usable HOME there is no per-user Applications folder: locate then knows only /opt,
    // and move_to_applications refuses.
    if (const char* home = std::getenv("HOME"); home && *home)
        env.home = fs::path(home);
    std::error_code ec;
    env.temp_dir = fs::temp_directory_path(ec);
    if (ec)
        env.temp_dir = "/tmp";
    // An unreadable mount table becomes empty text, which yields no mounts, so locate cannot
    // recognise a disk image and falls back to OtherDisk.
    env.mountinfo = util::read_text("/proc/self/mountinfo").value_or("");
    return env;
}

// Compares whole parts, so "/optional/x" is not inside "/opt", as a plain prefix test would claim.
// A folder is inside itself, and symbolic links are not followed.
bool inside(const fs::path& path, const fs::path& folder) {
    auto p = normal_parts(path);
    auto f = normal_parts(folder);
    return f.size() <= p.size() && std::equal(f.begin(), f.end(), p.begin());
}

// The tests run in a fixed order: no desktop file beside the program ends the search, then an
// Applications folder wins over any file system question, and the mount table is parsed only when
// the folder and the temporary folder are on different devices.
Located locate(const Environment& env) {
    Located out;
    if (!env.executable || !env.executable->has_parent_path() || !is_install_folder(env.executable->parent_path()))
        return out; // unbundled: a build tree, or a program we cannot find
    fs::path folder = env.executable->parent_path();
    out.folder = folder;

    // A stat that fails counts as the same file system, as the temporary folder's is the usual case.
    auto here = device_of(folder);
    auto temp = device_of(env.temp_dir);
    bool same_fs = !here || !temp || *here == *temp;

    bool in_applications = inside(folder, "/opt");
    if (env.home) {
        std::error_code ec;
        // The program's path comes from /proc with its links resolved, so a linked home or
        // Applications folder must be resolved too or the two would not match. weakly_canonical
        // accepts a folder that does not exist yet; on an error the plain path is compared.
        fs::path apps = fs::weakly_canonical(*env.home / "Applications", ec);
        in_applications = in_applications || inside(folder, ec ? *env.home / "Applications" : apps);
    }

    // The updater unpacks beside the install folder and renames within that folder's parent, so an
    // Applications folder can update itself on any writable file system (a /tmp on tmpfs included).
    if (in_applications)
        out.location = {Kind::Applications, true};
    else if (same_fs)
        out.location = {Kind::Elsewhere, true};
    else {
        // Only the mount that directly holds the folder counts. If an image is mounted at /mnt/a
        // and a stick at /mnt/a/usb, a program on the stick has the root /mnt/a/usb and is
        // OtherDisk, not DiskImage.
        auto root = volume_root(folder, parse_mount_points(env.mountinfo));
        auto images = parse_image_mounts(env.mountinfo);
        bool image = root && std::any_of(images.begin(), images.end(), [&](const fs::path& m) {
                         return normal_parts(m) == normal_parts(*root);
                     });
        out.location = {image ? Kind::DiskImage : Kind::OtherDisk, false};
    }
    return out;
}

Located locate() { return locate(Environment::current()); }

// Takes the first three pieces between ".", "-" and "+" as numbers, so "1.10.0" ranks above
// "1.9.0". Missing or non-numeric pieces are 0: "2.1-beta" gives 2, 1, 0 and empty text gives 0,
// 0, 0. Anything after the third piece is ignored, so "1.2.3-rc1" equals "1.2.3".
VersionKey version_key(std::string_view text) {
    std::array<std::uint64_t, 3> parts{0, 0, 0};
    std::size_t index = 0, start = 0;
    // The loop runs one step past the end so that the last piece, which has no separator after it,
    // is stored as well.
    for (std::size_t i = 0; i <= text.size() && index < 3; ++i) {
        if (i < text.size() && text[i] != '.' && text[i] != '-' && text[i] != '+')
            continue;
        auto piece = text.substr(start, i - start);
        std::uint64_t n = 0;
        bool digits = !piece.empty() &&
                      std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits) {
            auto r = std::from_chars(piece.data(), piece.data() + piece.size(), n);
            // A number too large for 64 bits counts as 0.
            if (r.ec != std::errc())
                n = 0;
        }
        parts[index++] = n;
        start = i + 1;
    }
    return {parts[0], parts[1], parts[2]};
}

// Only keys in the [Desktop Entry] group count, since other groups may repeat the same names. The
// first match wins, and a key with nothing after "=" gives an empty string, not nothing.
std::optional<std::string> parse_desktop_value(std::string_view text, std::string_view key) {
    bool in_entry = false;
    for (auto raw : split(text, '\n')) {
        auto line = trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            in_entry = line == "[Desktop Entry]";
            continue;
        }
        if (!in_entry)
            continue;
        // Only the first "=" divides the line, so a value may contain more of them.
        auto eq = line.find('=');
        if (eq != std::string_view::npos && trim(line.substr(0, eq)) == key)
            return std::string(trim(line.substr(eq + 1)));
    }
    return std::nullopt;
}

std::optional<std::string> desktop_value(const fs::path& folder, std::string_view key) {
    auto text = util::read_text(folder / k_desktop_file);
    if (!text)
        return std::nullopt;
    return parse_desktop_value(*text, key);
}

std::vector<fs::path> parse_mount_points(std::string_view mountinfo) {
    std::vector<fs::path> out;
    for (auto& m : parse_mounts(mountinfo))
        out.push_back(std::move(m.point));
    return out;
}

// A mount counts as an image when it comes from a loop device or has one of these types, and is
// read-only as well. A writable loop mount is therefore left out.
std::vector<fs::path> parse_image_mounts(std::string_view mountinfo) {
    static constexpr std::array<std::string_view, 5> image_types = {"squashfs", "iso9660", "udf", "erofs", "cramfs"};
    std::vector<fs::path> out;
    for (auto& m : parse_mounts(mountinfo)) {
        bool image = m.source.starts_with("/dev/loop") ||
                     std::find(image_types.begin(), image_types.end(), m.fstype) != image_types.end();
        if (image && m.read_only)
            out.push_back(std::move(m.point));
    }
    return out;
}

// Finds the deepest mount point that contains the path. For /media/usb/app, "/" has one part and
// "/media/usb" has three, so the latter is chosen whatever the order of the list.
std::optional<fs::path> volume_root(const fs::path& path, const std::vector<fs::path>& mount_points) {
    std::optional<fs::path> best;
    std::size_t best_depth = 0;
    for (const auto& m : mount_points) {
        if (!m.is_absolute() || !inside(path, m))
            continue;
        auto depth = normal_parts(m).size();
        if (!best || depth > best_depth) {
            best = m;
            best_depth = depth;
        }
    }
    return best;
}

std::string running_version() {
#ifdef TUVORA_TEST_BUILD
    if (test_switch("TUVORA_TEST_VERSION_FROM_FOLDER"))
        if (auto exe = executable_path())
            if (auto v = desktop_value(exe->parent_path(), k_version_key); v && !v->empty())
                return *v;
#endif
    return std::string(config::k_version);
}


// Reports failure through the returned code instead of throwing, as swap_into_place tests it after
// each step. A rename cannot cross file systems, so both paths must lie on one.
std::error_code system_rename(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec;
}

// For "tuvora" in process 812 this is ".tuvora.incoming-812". The process id keeps two running
// programs from using the same folder.
std::string staging_name(std::string_view name) { return fmt::format(".{}.incoming-{}", name, ::getpid()); }
std::string set_aside_name(std::string_view name) { return fmt::format(".{}.old-{}", name, ::getpid()); }

// Puts `staging` under the name `dest`, with any copy already there first renamed aside. Both must
// share a file system. Nothing returned means success; otherwise the step tells whether the old
// copy could not be moved away or the new one could not be placed. On failure `staging` is
// removed, so the caller has nothing to clean up.
std::optional<SwapFailure> swap_into_place(const fs::path& staging, const fs::path& dest, const RenameFn& rename) {
    std::error_code ec;
    auto drop_staging = [&] {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
    };
    if (!fs::exists(dest, ec)) {
        if (auto e = rename(staging, dest)) {
            drop_staging();
            return SwapFailure{SwapFailure::Step::Place, e};
        }
        return std::nullopt;
    }
    fs::path old = dest.parent_path() / set_aside_name(dest.filename().string());
    // Clears a leftover under the same name, because a folder cannot be renamed onto one that is
    // not empty. If it cannot be removed, the rename below reports the trouble.
    fs::remove_all(old, ec);
    if (auto e = rename(dest, old)) {
        drop_staging();
        return SwapFailure{SwapFailure::Step::SetAside, e};
    }
    if (auto e = rename(staging, dest)) {
        // Put the old copy back under its name before anything else, so the install stays whole.
        std::error_code back = rename(old, dest);
        if (back)
            tlog::warn("app_lib::install", "couldn't put the old copy back: {}", util::os_error(back));
        drop_staging();
        return SwapFailure{SwapFailure::Step::Place, e};
    }
    // The new copy is already in place, so failing to delete the old one does not make the swap a
    // failure.
    fs::remove_all(old, ec);
    return std::nullopt;
}

util::Result<void> install_copy(const fs::path& source, const fs::path& dest, const RenameFn& rename) {
    fs::path parent = dest.parent_path();
    if (parent.empty())
        return util::err("Applications has no parent");
    if (dest.filename().empty())
        return util::err("no app name");
    // Staging sits beside the destination, not in the temporary folder, so that the final step is
    // a rename within one file system and a half-finished copy never carries the real name.
    fs::path staging = parent / staging_name(dest.filename().string());
    std::error_code ec;
    fs::remove_all(staging, ec);
    // Links are copied as links; following them would duplicate their targets.
    fs::copy(source, staging, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return util::err(fmt::format("Could not copy Tuvora: {}", util::os_error(ec)));
    }
    if (auto failure = swap_into_place(staging, dest, rename)) {
        if (failure->step == SwapFailure::Step::SetAside)
            return util::err(
                fmt::format("Could not replace the Tuvora already in Applications: {}", util::os_error(failure->error)));
        return util::err(fmt::format("Could not put Tuvora in Applications: {}", util::os_error(failure->error)));
    }
    return {};
}

// Returns success without a relaunch when the program already runs from an Applications folder.
// Otherwise every refusal comes before request_exit, so on an error this process keeps running.
util::Result<void> move_to_applications(App& app, const Environment& env) {
    Located here = locate(env);
    if (!here.folder)
        return util::err("Tuvora is not running from an app, so there is nothing to move");
    if (here.location.kind == Kind::Applications)
        return {};

    // The per-user Applications folder is the one place Tuvora installs itself; writing there needs
    // no administrator. A probe file proves it is writable before anything is copied.
    std::optional<fs::path> chosen;
    if (env.home) {
        fs::path apps = *env.home / "Applications";
        std::error_code ec;
        fs::create_directories(apps, ec);
        if (!ec) {
            fs::path probe = apps / fmt::format(".tuvora-write-check-{}", ::getpid());
            int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                fs::remove(probe, ec);
                chosen = apps;
            }
        }
    }
    if (!chosen)
        return util::err("This computer would not let Tuvora write to Applications");

    fs::path name = here.folder->filename();
    if (name.empty())
        return util::err("no app name");
    fs::path dest = *chosen / name;

    struct stat st{};
    if (::stat(dest.c_str(), &st) == 0) {
        // The folder is replaced only if its desktop file carries this program's identifier; a
        // missing file or key counts as something else. With 2.1.0 running, an installed 2.0.5 is
        // replaced, while 2.1.0 or 2.2.0 stays and is simply started. An installed copy without a
        // version ranks as 0.0.0.
        auto id = desktop_value(dest, k_identifier_key);
        if (!id || *id != config::k_identifier)
            return util::err(fmt::format(
                "Applications already has something called {} that is not Tuvora. Move it and try again",
                name.string()));
        // A copy of the same version or a newer one stays; it is the one that opens.
        if (version_key(desktop_value(dest, k_version_key).value_or("")) < version_key(running_version()))
            TRY_VOID(install_copy(*here.folder, dest));
    } else {
        TRY_VOID(install_copy(*here.folder, dest));
    }

    // The helper is the installed program itself, started with the relaunch flag: it waits for this
    // process to end and then becomes the installed copy. Arguments only; no shell is involved.
    std::string program = (dest / k_program_name).string();
    std::string pid = std::to_string(::getpid());
    // The array points into `program` and `pid`, which must stay alive until the spawn call
    // returns, and the null entry ends the list.
    std::vector<char*> argv = {program.data(), const_cast<char*>(k_relaunch_flag.data()), pid.data(), nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr,
                       GSpawnFlags(G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr, nullptr,
                       nullptr, &error)) {
        // The copy stays installed. A second attempt finds the same version there and goes
        // straight to starting it.
        std::string text = error ? error->message : "unknown error";
        g_clear_error(&error);
        return util::err(fmt::format("Copied, but could not reopen Tuvora: {}. Open it from Applications", text));
    }
    tlog::info("app_lib::install", "moved to {}, relaunching", dest.string());
    // Asked for only once the helper runs, since the helper waits for this process id to
    // disappear.
    app.request_exit(0);
    return {};
}

namespace {

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
// belongs to someone else. If its state cannot be read it counts as alive, and the caller's next
// round checks again.
bool process_alive(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno != EPERM)
        return false;
    // A process that has ended but was not yet reaped by its parent is gone as far as we care.
    auto stat = util::read_text(fmt::format("/proc/{}/stat", pid));
    if (!stat)
        return true;
    // The name in parentheses may itself contain ")", so the last one is sought. In "812 (tuvora)
    // Z 1" the state letter stands two characters after it, and Z marks an ended process awaiting
    // its parent.
    auto close = stat->rfind(')');
    return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] != 'Z';
}

} // namespace

// Nothing returned means this is an ordinary start. A number is an exit code: 2 for an unusable
// process id, 127 when the program could not be started. On success execv does not return.
std::optional<int> run_helper(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != k_relaunch_flag)
        return std::nullopt;
    pid_t pid = 0;
    std::string_view text(argv[2]);
    auto r = std::from_chars(text.data(), text.data() + text.size(), pid);
    // The whole argument must be a number, so "812x" is refused. Zero and negative values are
    // refused because kill would take them as process groups.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || pid <= 0)
        return 2;
    // Polls, because waitpid works only for a process's own children and the one awaited here is
    // not a child of the helper.
    while (process_alive(pid))
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The new argument list leaves out the relaunch flag and the process id; with them the program
    // would start as a helper again.
    char* args[] = {argv[0], nullptr};
    ::execv(argv[0], args);
    return 127;
}

void register_commands(cmd::Table& t) {
    // Read the program's path now, before an update can replace the file it names.
    (void)executable_path();
#ifdef TUVORA_TEST_BUILD
    note_start_for_tests();
#endif
    // Classified afresh on each call; only the program's own path is remembered between calls.
    t.add("install_location", cmd::Mode::Sync, [](const cmd::Args&) -> cmd::Outcome {
        return cmd::ok(locate().location.to_json());
    });
    // Copying the program folder takes a while: it runs on the blocking pool, never the main thread.
    t.add("move_to_applications", cmd::Mode::Blocking, [](const cmd::Args& a) -> cmd::Outcome {
        auto r = move_to_applications(a.app(), Environment::current());
        if (!r.ok())
            return cmd::fail(r.error());
        return cmd::ok();
    });
}

} // namespace install
