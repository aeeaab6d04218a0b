// File-system commands. Every path is resolved and tested against the file scope before use, and the
// resolved path is what the command then touches.
#include "shell/plugins.h"
#include "shell/plugins_state.h"
#include "shell/shell.h"
#include "updater/updater.h"
#include "util/files.h"

#include <gio/gio.h>

#include <fmt/format.h>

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

Json stat_json(const struct stat& st, bool link) {
    auto ms = [](const struct timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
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

util::Result<std::string> read_all(const fs::path& p) {
    util::FileRead read = util::read_whole(p);
    if (read.kind != util::FileRead::Kind::Text)
        return util::err(fmt::format("failed to open file at path: {} with error: {}", p.string(),
                                     util::os_error(read.error)));
    return std::move(read.text);
}

bool flag(const Json& options, const char* key) {
    return options.is_object() && options.contains(key) && options[key].is_boolean() && options[key].get<bool>();
}

} // namespace

Plugins::State::~State() {
    res.with([](Resources& r) {
        for (auto& [id, f] : r.files)
            std::fclose(f);
        r.files.clear();
    });
    for (auto& [id, monitors] : watchers)
        for (GFileMonitor* m : monitors)
            g_object_unref(m);
}

void Plugins::register_fs() {
    auto& t = m_table;
    auto scope = [this](const Args& a, const char* key) -> util::Result<fs::path> {
        auto path = TRY(a.req<std::string>(key));
        return m_scope->check(path);
    };

    t.add("plugin:fs|exists", Mode::Async, [scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        std::error_code ec;
        return cmd::ok(fs::exists(fs::symlink_status(p, ec)));
    });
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
    t.add("plugin:fs|mkdir", Mode::Async, [scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        std::error_code ec;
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
        std::error_code ec;
        Json out = Json::array();
        for (const auto& e : fs::directory_iterator(p, ec)) {
            std::error_code e2;
            auto st = e.symlink_status(e2);
            bool is_link = fs::is_symlink(st);
            out.push_back({{"name", e.path().filename().string()},
                           {"isDirectory", e.is_directory(e2)},
                           {"isFile", e.is_regular_file(e2)},
                           {"isSymlink", is_link}});
        }
        if (ec)
            return cmd::fail(fmt::format("failed to read directory at path: {} with error: {}", p.string(),
                                         ec.message()));
        return cmd::ok(std::move(out));
    });
    t.add("plugin:fs|read_file", Mode::Async, [scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        auto text = TRY(read_all(p));
        return cmd::ok_bytes(cmd::Bytes(text.begin(), text.end()));
    });
    t.add("plugin:fs|read_text_file", Mode::Async, [scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        auto text = TRY(read_all(p));
        return cmd::ok(std::move(text));
    });

    auto write = [this](const std::string& path, std::string_view data, const Json& options) -> Outcome {
        auto p = TRY(m_scope->check(path));
        bool append = flag(options, "append");
        bool create = !options.is_object() || !options.contains("create") || flag(options, "create");
        std::error_code ec;
        if (!create && !fs::exists(p, ec))
            return cmd::fail(fmt::format("failed to open file at path: {} with error: {}", p.string(),
                                         util::os_error(ENOENT)));
        if (append) {
            std::ofstream out(p, std::ios::binary | std::ios::app);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
            if (!out)
                return cmd::fail(fmt::format("failed to write file at path: {}", p.string()));
            return cmd::ok();
        }
        // A whole write goes through a temporary file, so a crash never leaves half a note.
        auto r = util::write_whole(p, data, util::Access::Shared);
        if (!r.ok())
            return cmd::fail(r.error());
        return cmd::ok();
    };
    t.add("plugin:fs|write_file", Mode::Async, [write](const Args& a) -> Outcome {
        auto bytes = TRY(a.raw());
        auto path = TRY(a.meta<std::string>("path"));
        Json options = a.call().meta.value("options", Json::object());
        return write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), options);
    });
    t.add("plugin:fs|write_text_file", Mode::Async, [write](const Args& a) -> Outcome {
        auto path = TRY(a.req<std::string>("path"));
        auto contents = TRY(a.req<std::string>("contents"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        return write(path, contents, options);
    });
    t.add("plugin:fs|remove", Mode::Async, [scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        std::error_code ec;
        if (flag(options, "recursive"))
            fs::remove_all(p, ec);
        else
            fs::remove(p, ec);
        if (ec)
            return cmd::fail(fmt::format("failed to remove path: {} with error: {}", p.string(), ec.message()));
        return cmd::ok();
    });
    t.add("plugin:fs|rename", Mode::Async, [this](const Args& a) -> Outcome {
        auto old_path = TRY(a.req<std::string>("oldPath"));
        auto new_path = TRY(a.req<std::string>("newPath"));
        auto from = TRY(m_scope->check_move(old_path));
        auto to = TRY(m_scope->check_move(new_path));
        std::error_code ec;
        fs::rename(from, to, ec);
        if (ec)
            return cmd::fail(fmt::format("failed to rename old path: {} to new path: {} with error: {}",
                                         from.string(), to.string(), ec.message()));
        return cmd::ok();
    });
    t.add("plugin:fs|open", Mode::Async, [this, scope](const Args& a) -> Outcome {
        auto p = TRY(scope(a, "path"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        bool write = flag(options, "write") || flag(options, "append");
        const char* mode = flag(options, "append") ? "ab" : (write ? (flag(options, "truncate") ? "wb" : "r+b") : "rb");
        if (write && !flag(options, "truncate") && !flag(options, "append")) {
            std::error_code ec;
            if (!fs::exists(p, ec) && (flag(options, "create") || flag(options, "createNew")))
                mode = "wb";
        }
        FILE* f = std::fopen(p.c_str(), mode);
        if (!f)
            return cmd::fail(fmt::format("failed to open file at path: {} with error: {}", p.string(), util::os_error(errno)));
        auto id = m_state->res.with([&](State::Resources& r) {
            auto rid = r.next++;
            r.files[rid] = f;
            return rid;
        });
        return cmd::ok(id);
    });
    t.add("plugin:fs|write", Mode::Async, [this](const Args& a) -> Outcome {
        auto bytes = TRY(a.raw());
        auto rid = TRY(a.meta<std::uint64_t>("rid"));
        return m_state->res.with([&](State::Resources& r) -> Outcome {
            auto it = r.files.find(rid);
            if (it == r.files.end())
                return cmd::fail("resource id is invalid");
            size_t n = std::fwrite(bytes.data(), 1, bytes.size(), it->second);
            std::fflush(it->second);
            return cmd::ok(n);
        });
    });
    t.add("plugin:resources|close", Mode::Sync, [this](const Args& a) -> Outcome {
        auto rid = TRY(a.req<std::uint64_t>("rid"));
        m_state->res.with([&](State::Resources& r) {
            if (auto it = r.files.find(rid); it != r.files.end()) {
                std::fclose(it->second);
                r.files.erase(it);
            }
        });
        if (m_updates)
            m_updates->close(rid);
        return cmd::ok();
    });

    // Watching runs on the main thread, where GLib delivers the monitors' signals.
    t.add("plugin:fs|watch", Mode::Sync, [this](const Args& a) -> Outcome {
        auto paths = TRY(a.req<std::vector<std::string>>("paths"));
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        auto channel = TRY(a.channel("onEvent"));
        std::vector<fs::path> resolved;
        for (const auto& p : paths)
            resolved.push_back(TRY(m_scope->check(p)));
        bool recursive = flag(options, "recursive");
        std::vector<GFileMonitor*> monitors;
        auto watch_one = [&](const fs::path& p) {
            GFile* file = g_file_new_for_path(p.c_str());
            GError* error = nullptr;
            GFileMonitor* m = g_file_monitor(file, G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
            g_object_unref(file);
            if (!m) {
                if (error)
                    g_error_free(error);
                return;
            }
            auto* ch = new cmd::ChannelPtr(channel);
            g_signal_connect_data(
                m, "changed",
                G_CALLBACK(+[](GFileMonitor*, GFile* f, GFile* other, GFileMonitorEvent ev, gpointer data) {
                    const char* kind = nullptr;
                    switch (ev) {
                    case G_FILE_MONITOR_EVENT_CREATED: kind = "create"; break;
                    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT: kind = "modify"; break;
                    case G_FILE_MONITOR_EVENT_DELETED: kind = "remove"; break;
                    case G_FILE_MONITOR_EVENT_RENAMED:
                    case G_FILE_MONITOR_EVENT_MOVED_IN:
                    case G_FILE_MONITOR_EVENT_MOVED_OUT: kind = "rename"; break;
                    default: return;
                    }
                    Json paths = Json::array();
                    for (GFile* g : {f, other}) {
                        if (!g)
                            continue;
                        if (char* p = g_file_get_path(g)) {
                            paths.push_back(p);
                            g_free(p);
                        }
                    }
                    (*static_cast<cmd::ChannelPtr*>(data))->send({{"type", kind}, {"paths", paths}});
                }),
                ch, [](gpointer d, GClosure*) { delete static_cast<cmd::ChannelPtr*>(d); }, GConnectFlags(0));
            monitors.push_back(m);
        };
        for (const auto& p : resolved) {
            watch_one(p);
            std::error_code ec;
            if (recursive && fs::is_directory(p, ec))
                for (auto it = fs::recursive_directory_iterator(p, ec); it != fs::recursive_directory_iterator();
                     it.increment(ec))
                    if (it->is_directory(ec) && m_scope->check(it->path().string()).ok())
                        watch_one(it->path());
        }
        std::uint64_t id = m_state->next_watch++;
        m_state->watchers[id] = std::move(monitors);
        return cmd::ok(id);
    });
    t.add("plugin:fs|unwatch", Mode::Sync, [this](const Args& a) -> Outcome {
        auto rid = TRY(a.req<std::uint64_t>("rid"));
        if (auto it = m_state->watchers.find(rid); it != m_state->watchers.end()) {
            for (GFileMonitor* m : it->second) {
                g_file_monitor_cancel(m);
                g_object_unref(m);
            }
            m_state->watchers.erase(it);
        }
        return cmd::ok();
    });
}

} // namespace shell
