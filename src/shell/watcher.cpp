#include "shell/watcher.h"

#include "shell/glib_ptr.h"

#include <gio/gio.h>

#include <fmt/format.h>

#include <atomic>
#include <future>
#include <map>
#include <set>
#include <thread>

namespace shell {

namespace fs = std::filesystem;

struct Watcher::Impl {
    struct Watch {
        cmd::ChannelPtr channel;
        bool recursive = false;
        std::vector<Ref<GFileMonitor>> monitors;
        std::set<fs::path> folders; // those the monitors watch, each once
    };
    // Handed to a monitor's signal: which watch it belongs to.
    struct Hook {
        Impl* impl;
        std::uint64_t id;
    };

    std::function<bool(const fs::path&)> allowed;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    std::thread thread;
    std::map<std::uint64_t, Watch> watches; // watcher thread only
    std::uint64_t next = 1;                 // watcher thread only
    std::atomic<std::size_t> count{0};

    // Runs `fn` on the watcher thread and waits for it.
    template <typename F> auto run(F fn) -> decltype(fn()) {
        using R = decltype(fn());
        std::packaged_task<R()> task(std::move(fn));
        auto done = task.get_future();
        g_main_context_invoke(
            context,
            [](gpointer data) -> gboolean {
                (*static_cast<std::packaged_task<R()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            &task);
        return done.get();
    }

    // Watcher thread: one more monitor for watch `id`, within the cap.
    bool watch_folder(std::uint64_t id, const fs::path& folder) {
        auto it = watches.find(id);
        if (it == watches.end() || count.load() >= k_folder_cap || it->second.folders.count(folder) > 0)
            return false;
        Ref<GFile> file(g_file_new_for_path(folder.c_str()));
        Error error;
        Ref<GFileMonitor> monitor(g_file_monitor(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, error.out()));
        if (!monitor)
            return false;
        g_signal_connect_data(monitor.get(), "changed", G_CALLBACK(on_changed), new Hook{this, id},
                              [](gpointer d, GClosure*) { delete static_cast<Hook*>(d); }, GConnectFlags(0));
        it->second.monitors.push_back(std::move(monitor));
        it->second.folders.insert(folder);
        ++count;
        return true;
    }

    // Watcher thread: watches a folder that appeared inside recursive watch `id`, and every folder in
    // it. What was written inside before its monitor existed ("mkdir -p a/b" and a note in b at once)
    // raised no event, so it is reported as created now; a link is reported but not entered.
    void adopt(std::uint64_t id, cmd::Channel& channel, const fs::path& folder) {
        if (!watch_folder(id, folder))
            return;
        std::error_code ec;
        for (auto e = fs::directory_iterator(folder, ec); !ec && e != fs::directory_iterator(); e.increment(ec)) {
            channel.send({{"type", "create"}, {"paths", cmd::Json::array({e->path().string()})}});
            std::error_code e2;
            if (e->is_directory(e2) && !e->is_symlink(e2) && allowed(e->path()))
                adopt(id, channel, e->path());
        }
    }

    void drop(std::uint64_t id) {
        auto it = watches.find(id);
        if (it == watches.end())
            return;
        for (auto& m : it->second.monitors)
            g_file_monitor_cancel(m.get());
        count -= it->second.monitors.size();
        watches.erase(it);
    }

    static void on_changed(GFileMonitor*, GFile* f, GFile* other, GFileMonitorEvent ev, gpointer data) {
        auto* hook = static_cast<Hook*>(data);
        auto it = hook->impl->watches.find(hook->id);
        if (it == hook->impl->watches.end())
            return;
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
        cmd::Json paths = cmd::Json::array();
        for (GFile* g : {f, other})
            if (g)
                if (Text p{g_file_get_path(g)})
                    paths.push_back(p.get());
        it->second.channel->send({{"type", kind}, {"paths", paths}});
        // A folder made or moved inside a recursive watch is watched from now on, as the ones there at
        // the start.
        if (it->second.recursive && f && (ev == G_FILE_MONITOR_EVENT_CREATED || ev == G_FILE_MONITOR_EVENT_MOVED_IN)) {
            Text p{g_file_get_path(f)};
            std::error_code ec;
            if (p && fs::is_directory(fs::symlink_status(p.get(), ec)) && hook->impl->allowed(p.get()))
                hook->impl->adopt(hook->id, *it->second.channel, p.get());
        }
    }
};

Watcher::Watcher(std::function<bool(const fs::path&)> allowed) : m(std::make_unique<Impl>()) {
    m->allowed = std::move(allowed);
    m->thread = std::thread([impl = m.get()] {
        g_main_context_push_thread_default(impl->context);
        g_main_loop_run(impl->loop);
        g_main_context_pop_thread_default(impl->context);
    });
}

Watcher::~Watcher() {
    m->run([this] {
        while (!m->watches.empty())
            m->drop(m->watches.begin()->first);
        g_main_loop_quit(m->loop);
        return 0;
    });
    m->thread.join();
    g_main_loop_unref(m->loop);
    g_main_context_unref(m->context);
}

util::Result<std::uint64_t> Watcher::add(std::vector<fs::path> folders, bool recursive, cmd::ChannelPtr channel) {
    // The walk over existing folders runs on the caller's thread (a worker), not the watcher's.
    std::vector<fs::path> all;
    for (const auto& root : folders) {
        all.push_back(root);
        std::error_code ec;
        if (recursive && fs::is_directory(root, ec))
            for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
                 it.increment(ec)) {
                if (it->is_directory(ec) && !it->is_symlink(ec) && m->allowed(it->path()))
                    all.push_back(it->path());
                if (all.size() + m->count.load() > k_folder_cap)
                    break;
            }
    }
    if (all.size() + m->count.load() > k_folder_cap)
        return util::err(fmt::format("watching more than {} folders at once is not supported", k_folder_cap));
    return m->run([&]() -> util::Result<std::uint64_t> {
        if (all.size() + m->count.load() > k_folder_cap)
            return util::err(fmt::format("watching more than {} folders at once is not supported", k_folder_cap));
        std::uint64_t id = m->next++;
        m->watches[id] = Impl::Watch{std::move(channel), recursive, {}, {}};
        for (const auto& folder : all)
            m->watch_folder(id, folder);
        return id;
    });
}

void Watcher::remove(std::uint64_t id) {
    m->run([&] {
        m->drop(id);
        return 0;
    });
}

std::size_t Watcher::watched() const { return m->count.load(); }

} // namespace shell
