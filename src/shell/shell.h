// Our desktop shell over GTK 3 and WebKitGTK: one web context shared by every window, the application
// origin served from the embedded asset table, the command bridge between pages and native code, and
// the main loop with its exit requests. Every function here runs on the main thread unless it says so.
#pragma once

#include "app.h"
#include "assets.h"
#include "commands.h"
#include "config.h"
#include "shell/glib_ptr.h"
#include "util/locked.h"
#include "util/pool.h"
#include "window.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;
typedef struct _WebKitScriptMessageReply WebKitScriptMessageReply;
typedef struct _JSCContext JSCContext;
typedef struct _GtkWidget GtkWidget;

namespace shell {

// What the shell is built with: the configuration and the embedded interface.
struct Context {
    config::AppConfig config;
    const assets::Table* assets = nullptr;
};

// Hooks through which native code sees webviews and windows.
struct Hooks {
    // The content process of a window's page has ended; the page is not reloaded.
    std::function<void(App&, const std::string& label)> content_terminated;
    // A page load started (true) or finished (false) in a window.
    std::function<void(App&, const std::string& label, bool started)> page_load;
    // A window was asked to close; answer false to keep it open.
    std::function<bool(App&, const std::string& label)> close_requested;
    // A window lost the keyboard focus.
    std::function<void(App&, const std::string& label)> focus_out;
};

// Handles calls whose names begin "plugin:"; answers false for names it does not know.
using PluginRouter = std::function<bool(cmd::Call& call, cmd::Reply& reply)>;

class Shell final : public App, public window::Factory {
  public:
    Shell(Context context, const cmd::Table& table, Hooks hooks);
    ~Shell() override;

    // App
    void emit(std::string_view event, const nlohmann::ordered_json& payload, std::string_view label = {}) override;
    void post_main(std::function<void()> fn) override;
    void queue_main(std::function<void()> fn) override;
    void spawn(std::function<void()> fn) override;
    void spawn_blocking(std::function<void()> fn) override;
    const Paths& paths() const override { return m_paths; }

    // window::Factory
    util::Result<void> build(window::Request spec) override;

    const Context& context() const { return m_context; }
    void set_plugin_router(PluginRouter router) { m_plugins = std::move(router); }

    // Runs `setup` once the loop is running, then the loop until an exit request goes through.
    // Returns the exit code.
    int run(std::function<util::Result<void>()> setup);
    // Runs the set-up step `step` on the main thread after the first window's first page has loaded
    // (once the held pages are loaded and nothing more urgent waits; steps in the order given, one per
    // turn of the loop), or at once when no such load is awaited and no step waits: set-up that page
    // does not need waits, so that page's content process starts alone and its first requests are
    // served first. A step that fails ends the program as a failed `run` set-up does.
    void after_first_load(std::function<util::Result<void>()> step);
    // Raises an exit request (any thread). The exit handler may hold it back; otherwise the loop ends
    // with `code` (0 when absent).
    void request_exit(std::optional<int> code) override;
    // Exits with the restart code and, once the exit is complete, starts the program again.
    void restart() override;
    bool restarting() const { return m_restart; }
    // Decides exit requests on the main thread: true lets the exit go on.
    void set_exit_handler(std::function<bool(std::optional<int>)> handler) { m_exit_handler = std::move(handler); }

    bool has_window(const std::string& label) const;
    // The GTK window of `label`, or null (main thread).
    GtkWidget* gtk_window(const std::string& label) const;
    // The web view of `label`, or null (main thread).
    WebKitWebView* web_view(const std::string& label) const;
    std::vector<std::string> window_labels() const;
    // Asset paths served so far, in order (test builds record them; empty otherwise).
    std::vector<std::string> served_assets() const;
    // How byte answers reached pages so far: read from shared memory by the web process extension, or
    // fetched over the ipc: scheme (test builds count them; zero otherwise).
    struct ByteRoutes {
        std::uint64_t shared = 0;
        std::uint64_t fetched = 0;
    };
    ByteRoutes byte_routes() const;
    // How many replies were made after the pages had been quiet long enough for WebKit to let go of
    // the context their messages came in (counted in test builds).
    std::uint64_t late_replies() const { return m_late_replies; }
    // What the bridge holds for the page of `label`: the channels native code still streams into and
    // the byte answers stashed for it.
    struct Held {
        std::size_t channels = 0;
        std::size_t stashed = 0;
    };
    Held held(const std::string& label) const;
    bool on_main_thread() const { return std::this_thread::get_id() == m_main_thread; }

    // Called from the C callbacks; not for other callers.
    struct View;
    class PageChannels;
    void on_script_message(View& view, JSCContext* js, const std::string& text, WebKitScriptMessageReply* reply);
    void return_reply(std::uint64_t view_id, WebKitScriptMessageReply* reply, const std::string& text);
    void let_quiet_context_go();
    void on_ipc_request(WebKitURISchemeRequest* request);
    void on_asset_request(WebKitURISchemeRequest* request);
    WebKitWebView* automation_view();

  private:
    void dispatch(View& view, cmd::Call call, cmd::Reply reply);
    cmd::Call make_call(View& view, std::string name, cmd::Payload payload);
    void enqueue(std::uint64_t view_id, nlohmann::ordered_json message);
    void flush_outbound();
    View* find_view(std::uint64_t id);
    std::uint64_t stash_bytes(std::uint64_t view_id, cmd::Bytes bytes);
    // Drops byte answers stashed longer than their life; answers whether any are left to sweep later.
    bool sweep_stash();
    // Sends a stashed byte answer, also written to `fd`, to the page's content process to read;
    // answers the page {"shared": id} once it holds the bytes, {"bytes": id} to fetch them otherwise.
    void send_shared(std::uint64_t view_id, std::uint64_t bytes_id, int fd,
                     std::function<void(const nlohmann::ordered_json&)> respond);
    // {"ok": value}, {"err": text} or {"bytes": id} (stashed) for the page's bridge.
    nlohmann::ordered_json envelope(std::uint64_t view_id, cmd::Outcome outcome);
    // Loads `url` in the view now, or once the first window's first page has loaded (see m_held_loads).
    void load_page(View& view, const std::string& url);
    // Starts the view's load; a content process that WebKit launches for it learns whether its
    // pages are a window group's (see m_launching_group).
    void start_load(View& view, const std::string& url);
    static void report_start_failure(const std::string& error);
    // Runs a deferred set-up step; a failure ends the process with the set-up's failure code.
    void run_start_step(const std::function<util::Result<void>()>& step);
    // Loads the pages held back for the first window's page, then runs the steps that waited for it.
    void release_held_loads();
    // A page moved to another address: once no page has moved for a while, the allocator's free
    // memory goes back to the system.
    void rest_after_route();

    Context m_context;
    const cmd::Table& m_table;
    Hooks m_hooks;
    PluginRouter m_plugins;
    Paths m_paths;
    std::thread::id m_main_thread;
    Ref<WebKitWebContext> m_web_context;
    // The script context WebKit last read a page's message in, and when (main thread only). WebKit
    // reads every message, and copies every reply out, in one context of its own, which it lets go once
    // it has been idle ten seconds and makes anew when next needed. A reply must be made in the context
    // WebKit holds at that moment: the strings of a value from any other script engine (one of ours, or
    // one WebKit has let go) are interned in that engine's tables while WebKit copies them, and the
    // process's string tables are corrupted a few hundred replies later.
    Ref<JSCContext> m_message_context;
    std::int64_t m_message_at = 0; // monotonic, in microseconds
    std::map<std::uint64_t, std::unique_ptr<View>> m_views; // main thread only
    std::uint64_t m_next_view = 1;
    // While the first window's first page loads (the page the student waits for), the pages of windows
    // built after it wait: their content processes would start alongside its own and slow it down.
    // The view whose page is awaited, and the held pages by view.
    std::optional<std::uint64_t> m_first_loading;
    bool m_first_load_begun = false;
    std::vector<std::pair<std::uint64_t, std::string>> m_held_loads;
    // What waits for the first page, and the idle source that runs it once that page has loaded.
    std::vector<std::function<util::Result<void>()>> m_after_first_load;
    guint m_after_first_load_source = 0;
    guint m_first_load_timer = 0;
    guint m_rest_timer = 0;
    // Set while a window group's view starts its load. Wemi's windows share one content process of
    // small pages that never run long scripts, so theirs starts without the engine's optimising
    // compilers, whose code and profiles would otherwise take several MiB of it for good.
    bool m_launching_group = false;
    int m_exit_code = 0;
    bool m_running = false;
    std::atomic<bool> m_restart{false};
    std::function<bool(std::optional<int>)> m_exit_handler;

    struct Outbound {
        std::map<std::uint64_t, std::vector<nlohmann::ordered_json>> queues;
        bool scheduled = false;
    };
    util::Locked<Outbound> m_outbound;
    struct Stash {
        struct Item {
            std::uint64_t view;
            cmd::Bytes bytes;
            std::chrono::steady_clock::time_point stashed;
        };
        std::uint64_t next = 1;
        std::map<std::uint64_t, Item> items;
        bool sweeping = false; // a sweep of unfetched answers is scheduled
    };
    util::Locked<Stash> m_stash;
    util::Locked<std::vector<std::string>> m_served;
    bool m_shared_bytes = false; // the web process extension is there
    util::Locked<ByteRoutes> m_byte_routes;
    std::uint64_t m_late_replies = 0; // main thread only

    util::Pool m_workers{"tuvora-worker", 64};
    util::Pool m_blocking{"tuvora-blocking", 32};
};

} // namespace shell
