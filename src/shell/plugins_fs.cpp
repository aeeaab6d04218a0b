// File-system commands. Every path is resolved and tested against the file scope before use, and the
// resolved path is what the command then touches.
#include "shell/plugins.h"
#include "shell/plugins_state.h"
#include "shell/shell.h"
#include "updater/updater.h"
#include "util/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

namespace shell {

namespace fs = std::filesystem;
using cmd::Args;
using cmd::Json;
using cmd::Mode;
using cmd::Outcome;

namespace {

// Turns one stat result into the answer of both `stat` and `lstat`; `link` says which call filled
// `st`.
Json stat_json(const struct stat& st, bool link) {
    // Whole milliseconds since the epoch, with the rest cut off: 5 s and 250,900,000 ns give 5 *
    // 1000 + 250 = 5250.
    auto ms = [](const struct timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    // `readonly` looks at the owner's write bit alone: mode 0444 gives true, 0644 gives false. It
    // does not tell whether this process may write.
    return {
        {"isFile", S_ISREG(st.st_mode)},
        {"isDirectory", S_ISDIR(st.st_mode)},
        {"isSymlink", link && S_ISLNK(st.st_mode)},
        {"size", static_cast<std::uint64_t>(st.st_size)},
        {"mtime", ms(st.st_mtim)},
        {"atime", ms(st.st_atim)},
        {"ctime", ms(st.st_ctim)},
        {"mode", st.st_mode},
        {"readonly", (st.st_mode & S_IWUSR) == 0},
    };
}

// The most a page may read of one file at once: above the largest export the interface imports
// (768 MiB) and far above any attachment, below what would exhaust memory in one call.
constexpr std::size_t k_read_cap = std::size_t{1} << 30;
// Files a window may hold open at once through the plug-in.
constexpr std::size_t k_open_files_per_window = 256;

// Opens a checked path for a whole read: no link swapped in after the check is followed.
util::Result<util::Fd> open_to_read(const fs::path& p) {
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer, so the call returns and the
    // regular-file test can turn it down. O_NOCTTY keeps a terminal device from becoming the
    // controlling terminal.
    auto fd = util::open_exact(p, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd.ok())
        return util::err(fmt::format("failed to open file at path: {} with error: {}", p.string(), fd.error()));
    return std::move(*fd);
}

// Why a whole read of `p` gave nothing: only a regular file is read (a FIFO or a device would hold a
// worker forever), and no more than the cap.
std::string read_failure(const fs::path& p, const util::FileRead& read) {
    // Shifting by 20 turns bytes into MiB: 2^30 >> 20 prints as 1024.
    if (read.kind == util::FileRead::Kind::TooLarge)
        return fmt::format("failed to read file at path: {} with error: the file is larger than the {} MiB a read "
                           "may take",
                           p.string(), k_read_cap >> 20);
    // EINVAL is taken as the sign of something other than a regular file, so it gets its own
    // wording instead of the system's "Invalid argument".
    if (read.error == EINVAL)
        return fmt::format("failed to read file at path: {} with error: not a regular file", p.string());
    return fmt::format("failed to read file at path: {} with error: {}", p.string(), util::os_error(read.error));
}

// Opens first, then reads through the descriptor, so what was opened is what is read even if the
// name changes meanwhile. A failed open returns early through TRY with its own message; any kind
// other than Text becomes an error.
util::Result<std::string> read_text(const fs::path& p) {
    util::FileRead read = util::read_whole(TRY(open_to_read(p)), k_read_cap);
    if (read.kind != util::FileRead::Kind::Text)
        return util::err(read_failure(p, read));
    return std::move(read.text);
}

// Straight into the bytes of a byte answer.
util::Result<cmd::Bytes> read_bytes(const fs::path& p) {
    // The read fills this buffer directly, so a large file is not first held in a string and then
    // copied. On failure the buffer is dropped and only the reason is returned.
    cmd::Bytes bytes;
    util::FileRead read = util::read_whole(TRY(open_to_read(p)), k_read_cap, bytes);
    if (read.kind != util::FileRead::Kind::Text)
        return util::err(read_failure(p, read));
    return bytes;
}

// True only for a real JSON `true`: a missing key, null, the number 1 or the string "true" all
// count as false. The tests must stay in this order, because indexing a const object with a
// missing key is undefined.
bool flag(const Json& options, const char* key) {
    return options.is_object() && options.contains(key) && options[key].is_boolean() && options[key].get<bool>();
}

// A caller that works inside one folder names it as `within`; the target is then refused when its
// resolved folder leaves that one.
util::Result<void> within(const Json& options, const fs::path& real, const std::string& requested) {
    // No `within`, or a null one, means no extra limit beyond the file scope.
    if (!options.is_object() || !options.contains("within") || options["within"].is_null())
        return {};
    // A value of the wrong type is an error rather than ignored; otherwise a caller's mistake
    // would silently lift the limit it asked for.
    if (!options["within"].is_string())
        return util::err("invalid args `options.within`: expected a string");
    return permissions::FsScope::confine(real, requested, options["within"].get<std::string>());
}

} // namespace

// Stops the watcher before closing the files, while the rest of the state still exists. Handles
// that pages never closed are closed here, since the map holds plain FILE pointers that nothing
// else would close.
Plugins::State::~State() {
    watcher.reset();
    res.with([](Resources& r) {
        for (auto& [id, f] : r.files)
            std::fclose(f.file);
        r.files.clear();
    });
}

// Fills the command table with the file commands and creates the watcher. The handlers keep
// `this`, so they must not run after the Plugins object is gone. Inside them, TRY ends the command
// with the error of the step that failed, so later steps can rely on checked values.
void Plugins::register_fs() {
    auto& t = m_table;
    // Reads the path argument `key` and returns its resolved form, or the refusal. Commands that
    // also support `within` call the scope check themselves, because they need the requested text
    // as well as the resolved path.
    auto scope = [this](const Args& a, const char* key) -> util::Result<fs::path> {
        auto path = TRY(a.req<std::string>(key));
        return m_scope->check(path);
    };

    t.add("plugin:fs|exists", Mode::Async, [scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        std::error_code ec;
        // The status is taken without following a final link, so a dangling link counts as
        // existing. A query that fails answers false, not an error.
        return cmd::ok(fs::exists(fs::symlink_status(p, ec)));
    });
    // Both commands share one body; `link` is captured by value, so each handler keeps its own
    // setting after the loop ends.
    for (bool link : {false, true}) {
        t.add(link ? "plugin:fs|lstat" : "plugin:fs|stat", Mode::Async, [scope, link](const Args& a) -> Outcome {
            auto p = TRY(scope(a, "path"));
            struct stat st {};
            if ((link ? ::lstat(p.c_str(), &st) : ::stat(p.c_str(), &st)) != 0)
                return cmd::fail(fmt::format("failed to get information about path: {} with error: {}",
                                             p.string(), util::os_error(errno)));
            return cmd::ok(stat_json(st, link));
        });
    }
    t.add("plugin:fs|mkdir", Mode::Async, [this](const Args& a) -> Outcome {
        auto path = TRY(a.req<std::string>("path"));
        auto p = TRY(m_scope->check(path));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        TRY_VOID(within(options, p, path));
        std::error_code ec;
        // With `recursive`, missing parents are made and an existing folder is fine. Without it,
        // create_directory returns false and leaves `ec` clear when the folder is already there,
        // so that case is turned into "File exists" by hand; real failures reach the `ec` test
        // below.
        if (flag(options, "recursive"))
            fs::create_directories(p, ec);
        else if (!fs::create_directory(p, ec) && !ec)
            return cmd::fail(fmt::format("failed to create directory at path: {} with error: {}", p.string(),
                                         util::os_error(EEXIST)));
        if (ec)
            return cmd::fail(fmt::format("failed to create directory at path: {} with error: {}", p.string(),
                                         ec.message()));
        return cmd::ok();
    });
    t.add("plugin:fs|read_dir", Mode::Async, [scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        auto entries = util::list_folder(p);
        if (!entries.ok())
            return cmd::fail(fmt::format("failed to read directory at path: {} with error: {}", p.string(),
                                         entries.error()));
        // Starts as an array so that an empty folder answers [] and not null.
        Json out = Json::array();
        for (const auto& e : *entries)
            out.push_back({{"name", e.name},
                           {"isDirectory", e.is_directory},
                           {"isFile", e.is_file},
                           {"isSymlink", e.is_symlink},
                           {"size", e.size},
                           {"mtime", e.mtime_ms}});
        return cmd::ok(std::move(out));
    });
    t.add("plugin:fs|read_file", Mode::Async, [scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        return cmd::ok_bytes(TRY(read_bytes(p)));
    });
    t.add("plugin:fs|read_text_file", Mode::Async, [scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        auto text = TRY(read_text(p));
        return cmd::ok(std::move(text));
    });

    // The body shared by the binary and text write commands. The checks come first, then one of
    // three ways to write: `append` is tested before `createNew`, so it wins when both are set,
    // and with neither the whole file is replaced.
    auto write = [this](const std::string& path, std::string_view data, const Json& options) -> Outcome {
        auto p = TRY(m_scope->check(path));
        TRY_VOID(within(options, p, path));
        bool append = flag(options, "append");
        // Creating is the default: a missing `create` counts as true, but once the key is present
        // only a JSON `true` allows it, so null or 0 forbids it.
        bool create = !options.is_object() || !options.contains("create") || flag(options, "create");
        std::error_code ec;
        if (!create && !fs::exists(p, ec))
            return cmd::fail(fmt::format("failed to open file at path: {} with error: {}", p.string(),
                                         util::os_error(ENOENT)));
        if (append) {
            // O_CREAT lets an append start a new file; the mode 0666 is narrowed by the process's
            // umask. With O_APPEND the kernel puts each write at the current end, even if another
            // writer has made the file grow.
            auto fd = util::open_exact(p, O_WRONLY | O_APPEND | O_CREAT, 0666);
            if (!fd.ok())
                return cmd::fail(fmt::format("failed to open file at path: {} with error: {}", p.string(), fd.error()));
            std::size_t done = 0;
            // A write may take only part of the data, so the loop goes on from `done`: if 4096 of
            // 10000 bytes are taken, the next call starts at 4096 with 5904 left. A signal's
            // interruption is retried. Empty data skips the loop, leaving the file created or
            // unchanged.
            while (done < data.size()) {
                ssize_t n = ::write(fd->get(), data.data() + done, data.size() - done);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return cmd::fail(fmt::format("failed to write file at path: {} with error: {}", p.string(),
                                                 util::os_error(errno)));
                done += static_cast<std::size_t>(n);
            }
            return cmd::ok();
        }
        // A file that must not be replaced (a snapshot, a version) is linked into place only while its
        // name is free.
        if (flag(options, "createNew")) {
            // Here a taken name is a failure reported to the caller, and the existing file keeps
            // its contents.
            auto r = util::write_new(p, data, util::Access::Shared);
            if (!r.ok())
                return cmd::fail(
                    fmt::format("failed to create file at path: {} with error: {}", p.string(), r.error()));
            return cmd::ok();
        }
        // A whole write goes through a temporary file, so a crash never leaves half a note.
        auto r = util::write_whole(p, data, util::Access::Shared);
        if (!r.ok())
            return cmd::fail(r.error());
        return cmd::ok();
    };
    t.add("plugin:fs|write_file", Mode::Async, [write](const Args& a) -> Outcome {
        // The call's body is the file's bytes, so the path and options travel in its metadata
        // instead of among the arguments.
        auto bytes = TRY(a.raw());
        auto path = TRY(a.meta<std::string>("path"));
        Json options = a.call().meta.value("options", Json::object());
        // The view only borrows `bytes`, which lives until `write` returns, so the contents are
        // not copied here.
        return write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
    });
    t.add("plugin:fs|write_text_file", Mode::Async, [write](const Args& a) -> Outcome {
        auto path = TRY(a.req<std::string>("path"));
        auto contents = TRY(a.req<std::string>("contents"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        return write(path, contents, options);
    });
    t.add("plugin:fs|remove", Mode::Async, [this](const Args& a) -> Outcome {
        auto path = TRY(a.req<std::string>("path"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        // A recursive remove is refused for a folder holding native state, as a move is.
        auto p = TRY(flag(options, "recursive") ? m_scope->check_move(path) : m_scope->check(path));
        // Runs before anything is deleted, on the resolved path, so a link cannot lead the removal
        // out of the folder the caller named.
        TRY_VOID(within(options, p, path));
        std::error_code ec;
        // The plain form below removes a file or an empty folder and fails on a folder with
        // entries; only `recursive` removes a tree.
        if (flag(options, "recursive"))
            fs::remove_all(p, ec);
        else
            fs::remove(p, ec);
        // A path that is already gone sets no error in either call, so removing it counts as
        // success.
        if (ec)
            return cmd::fail(fmt::format("failed to remove path: {} with error: {}", p.string(), ec.message()));
        return cmd::ok();
    });
    t.add("plugin:fs|rename", Mode::Async, [this](const Args& a) -> Outcome {
        auto old_path = TRY(a.req<std::string>("oldPath"));
        auto new_path = TRY(a.req<std::string>("newPath"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        // Both ends pass the stricter move check, and both must lie inside `within` when it is
        // given, so a rename can neither take something out of the folder nor bring something in.
        auto from = TRY(m_scope->check_move(old_path));
        auto to = TRY(m_scope->check_move(new_path));
        TRY_VOID(within(options, from, old_path));
        TRY_VOID(within(options, to, new_path));
        auto failed = [&](const std::string& why) {
            return cmd::fail(fmt::format("failed to rename old path: {} to new path: {} with error: {}",
                                         from.string(), to.string(), why));
        };
        // Without replacing, a taken name fails with "File exists", which the page answers with the
        // next free name.
        if (flag(options, "noReplace")) {
            auto r = util::rename_no_replace(from, to);
            return r.ok() ? cmd::ok() : failed(r.error());
        }
        std::error_code ec;
        // An existing file at the new path is replaced in one step. The rename works within one
        // file system only; across two it fails, and nothing is copied instead.
        fs::rename(from, to, ec);
        if (ec)
            return failed(ec.message());
        return cmd::ok();
    });
    t.add("plugin:fs|open", Mode::Async, [this, scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        bool write = flag(options, "write") || flag(options, "append");
        // The stdio mode and the open flags below must agree, or fdopen refuses the descriptor.
        // `append` wins over `truncate`: it gives "ab" with O_APPEND. `write` with `truncate`
        // gives "wb" and empties the file; `write` alone gives "r+b", which keeps the contents and
        // needs an existing file; with none of them the file is opened for reading.
        const char* mode = flag(options, "append") ? "ab" : (write ? (flag(options, "truncate") ? "wb" : "r+b") : "rb");
        int flags = flag(options, "append") ? O_WRONLY | O_APPEND | O_CREAT
                    : write                 ? (flag(options, "truncate") ? O_WRONLY | O_TRUNC | O_CREAT : O_RDWR)
                                            : O_RDONLY | O_NONBLOCK;
        // Append and truncate already carry O_CREAT, so only a plain write needs this. When the
        // file is missing and creation is asked for, "r+b" would fail, so the open switches to the
        // creating flags.
        if (write && !flag(options, "truncate") && !flag(options, "append")) {
            std::error_code ec;
            if (!fs::exists(p, ec) && (flag(options, "create") || flag(options, "createNew"))) {
                mode = "wb";
                flags = O_WRONLY | O_TRUNC | O_CREAT;
            }
        }
        const std::string& window = a.caller();
        // Counts only this window's handles, so one window that leaks them cannot use up another's
        // share. With 255 held a further open passes; with 256 the test 256 >= 256 refuses it.
        bool full = m_state->res.with([&](State::Resources& r) {
            return static_cast<std::size_t>(std::count_if(r.files.begin(), r.files.end(), [&](const auto& kv) {
                       return kv.second.window == window;
                   })) >= k_open_files_per_window;
        });
        if (full)
            return cmd::fail(fmt::format("failed to open file at path: {} with error: this window already holds "
                                         "{} open files",
                                         p.string(), k_open_files_per_window));
        auto fd = util::open_exact(p, flags | O_NOCTTY, 0666);
        if (!fd.ok())
            return cmd::fail(fmt::format("failed to open file at path: {} with error: {}", p.string(), fd.error()));
        FILE* f = ::fdopen(fd->get(), mode);
        if (!f)
            return cmd::fail(fmt::format("failed to open file at path: {} with error: {}", p.string(), util::os_error(errno)));
        // Gives up the descriptor only after fdopen has taken it over. Earlier, a failed fdopen
        // would leak it; without this line, `fd` would close it at the end of the handler under
        // the FILE that still uses it.
        fd->release();
        auto id = m_state->res.with([&](State::Resources& r) {
            // The counter is shared with the key-value stores, so a file and a store never get the
            // same id, and a closed file's id is not given out again.
            auto rid = r.next++;
            r.files[rid] = State::Resources::OpenFile{f, window};
            return rid;
        });
        return cmd::ok(id);
    });
    t.add("plugin:fs|write", Mode::Async, [this](const Args& a) -> Outcome {
        auto bytes = TRY(a.raw());
        auto rid = TRY(a.meta<std::uint64_t>("rid"));
        // The lock is held through the write, so a close from another thread cannot free the FILE
        // while it is in use.
        return m_state->res.with([&](State::Resources& r) -> Outcome {
            auto it = r.files.find(rid);
            if (it == r.files.end())
                return cmd::fail("resource id is invalid");
            size_t n = std::fwrite(bytes.data(), 1, bytes.size(), it->second.file);
            // Empties stdio's buffer into the kernel after each call, so other readers of the file
            // need not wait for the close.
            std::fflush(it->second.file);
            return cmd::ok(n);
        });
    });
    t.add("plugin:resources|close", Mode::Sync, [this](const Args& a) -> Outcome {
        auto rid = TRY(a.req<std::uint64_t>("rid"));
        // An unknown id is not an error, so closing the same file twice succeeds. Closing and
        // erasing happen under one lock, which keeps a freed FILE from being found by a write.
        m_state->res.with([&](State::Resources& r) {
            if (auto it = r.files.find(rid); it != r.files.end()) {
                std::fclose(it->second.file);
                r.files.erase(it);
            }
        });
        // The updater's handles are closed through the same command, so the id is passed on
        // whether or not a file matched. The pointer may be null, hence the test.
        if (m_updates)
            m_updates->close(rid);
        return cmd::ok();
    });

    // Watching runs on the watcher's own thread; the walk over a large folder runs on a worker.
    m_state->watcher = std::make_unique<Watcher>([scope = m_scope.get()](const fs::path& folder) {
        return scope->check(folder.string()).ok();
    });
    t.add("plugin:fs|watch", Mode::Async, [this](const Args& a) -> Outcome {
        auto paths = TRY(a.req<std::vector<std::string>>("paths"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        auto channel = TRY(a.channel("onEvent"));
        std::vector<fs::path> resolved;
        // The first refused path ends the command before the watcher is touched, so a request is
        // watched as a whole or not at all.
        for (const auto& p : paths)
            resolved.push_back(TRY(m_scope->check(p)));
        // The id comes from the watcher and not from the resource table, so a page ends the watch
        // with `unwatch`, not with the close command for files.
        auto id = m_state->watcher->add(std::move(resolved), flag(options, "recursive"), std::move(channel));
        if (!id.ok())
            return cmd::fail(id.error());
        return cmd::ok(*id);
    });
    t.add("plugin:fs|unwatch", Mode::Async, [this](const Args& a) -> Outcome {
        auto rid = TRY(a.req<std::uint64_t>("rid"));
        m_state->watcher->remove(rid);
        return cmd::ok();
    });
}

} // namespace shell
