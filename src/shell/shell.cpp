// The web context every window shares, the schemes it serves, the worker pools and the main loop with
// its exit requests.
#include "shell/shell_internal.h"

#include "install.h"
#include "shell/glib_ptr.h"

#include <libsoup/soup.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace shell {

namespace {

// The web process extension beside the program, and the message it takes byte answers in.
constexpr const char* k_extension_folder = "lib/web-extensions";
constexpr const char* k_extension_file = "libtuvora-web-extension.so";
// What the extension learns as each content process starts (read by src/shell/web_extension.cpp).
constexpr const char* k_light_scripts_key = "light-scripts";

// Runs a heap-allocated function on the main loop.
gboolean run_boxed(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    // One run is enough, so the source is removed. The function is not deleted here: GLib calls
    // free_boxed when it drops the source, which also covers a source destroyed before it ran.
    return G_SOURCE_REMOVE;
}
void free_boxed(gpointer data) { delete static_cast<std::function<void()>*>(data); }

using AppInfo = Owned<WebKitApplicationInfo, webkit_application_info_unref>;

// The request does not take over the error, so our copy is freed on return. The code is read in
// the G_IO_ERROR domain.
void finish_error(WebKitURISchemeRequest* request, int code, const std::string& text) {
    Owned<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, code, text.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

} // namespace

bool automation_requested() {
#ifdef TUVORA_TEST_BUILD
    // Only the exact value "1" turns automation on; "true" or an empty value leaves it off.
    const char* automation = g_getenv("TUVORA_AUTOMATION");
    return automation && std::strcmp(automation, "1") == 0;
#else
    return false;
#endif
}

// Safe to call from any thread, but a caller that already owns the default main context runs fn
// before this returns. The function is boxed on the heap because otherwise it runs after the
// caller has moved on.
void invoke_on_loop(std::function<void()> fn) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_boxed, new std::function<void()>(std::move(fn)), free_boxed);
}

void finish_bytes(WebKitURISchemeRequest* request, std::string body, const char* mime,
                  const std::vector<std::pair<std::string, std::string>>& headers, int status) {
    // The bytes are not copied again: the GBytes points into this heap string and deletes it with
    // its last reference. WebKit may read the stream after this function has returned, so the body
    // cannot live on the stack.
    auto* holder = new std::string(std::move(body));
    Owned<GBytes, g_bytes_unref> bytes(g_bytes_new_with_free_func(
        holder->data(), holder->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, holder));
    Ref<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    Ref<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), mime);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [k, v] : headers)
        soup_message_headers_append(h, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), h); // takes ownership of h
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// The constructing thread is recorded as the main thread, and post_main compares against it, so
// the shell must be built on the thread that runs GTK. The command table is kept by reference and
// must outlive the shell.
Shell::Shell(Context context, const cmd::Table& table, Hooks hooks)
    : m_context(std::move(context)), m_table(table), m_hooks(std::move(hooks)), m_paths(Paths::from_environment()),
      m_main_thread(std::this_thread::get_id()) {
    // The two paths are named strings because the call below takes raw pointers, in a property
    // list ended by null.
    std::string data_dir = (m_paths.app_data / "webview").string();
    std::string cache_dir = (m_paths.app_cache / "webview").string();
    Ref<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    m_web_context.reset(webkit_web_context_new_with_website_data_manager(manager.get()));
    WebKitWebContext* web_context = m_web_context.get();

    // Byte answers reach pages through shared memory and our web process extension, taken only from
    // the program's own folder; without it they are fetched over the ipc: scheme.
    if (auto exe = install::executable_path()) {
        // With an error_code, a missing or unreadable folder simply counts as no extension. The
        // flag is set only once the file is found, so the shared route is never chosen without it.
        std::error_code ec;
        std::filesystem::path folder = exe->parent_path() / k_extension_folder;
        if (std::filesystem::is_regular_file(folder / k_extension_file, ec)) {
            webkit_web_context_set_web_extensions_directory(web_context, folder.c_str());
            m_shared_bytes = true;
        }
    }

    // WebKit raises this signal before it launches a content process, so the flag is read afresh
    // for each launch and must already be set when the load starts. The finished dictionary is a
    // floating variant that the context takes over.
    g_signal_connect(web_context, "initialize-web-extensions", G_CALLBACK(+[](WebKitWebContext* context, gpointer self) {
                         GVariantDict options;
                         g_variant_dict_init(&options, nullptr);
                         g_variant_dict_insert(&options, k_light_scripts_key, "b",
                                               static_cast<Shell*>(self)->m_launching_group ? TRUE : FALSE);
                         webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                                         g_variant_dict_end(&options));
                     }),
                     this);

    // Both schemes get this shell as bare user data without a destroy function: WebKit does not
    // own it, so it must stay alive while requests can arrive.
    webkit_web_context_register_uri_scheme(
        web_context, "tuvora",
        [](WebKitURISchemeRequest* r, gpointer self) { static_cast<Shell*>(self)->on_asset_request(r); }, this,
        nullptr);
    webkit_web_context_register_uri_scheme(
        web_context, "ipc",
        [](WebKitURISchemeRequest* r, gpointer self) { static_cast<Shell*>(self)->on_ipc_request(r); }, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // Pages come from one scheme and fetch from the other, which is a different origin, so
    // cross-origin requests must be enabled. Marking both as secure keeps WebKit from treating
    // them as insecure content.
    for (const char* scheme : {"tuvora", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }

    if (automation_requested()) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                             // The session keeps its own reference to this description, so ours is
                             // released when the handler ends.
                             AppInfo info(webkit_application_info_new());
                             webkit_application_info_set_name(info.get(), "tuvora");
                             webkit_automation_session_set_application_info(session, info.get());
                             g_signal_connect(session, "create-web-view",
                                              G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) -> WebKitWebView* {
                                                  return static_cast<Shell*>(s)->automation_view();
                                              }),
                                              self);
                         }),
                         this);
    }
}

Shell::~Shell() {
    // Zero means that no source is pending, and it is not a valid id to remove. A pending source
    // has to go before the shell does, or it would fire on a destroyed object.
    if (m_first_load_timer)
        g_source_remove(m_first_load_timer);
    if (m_after_first_load_source)
        g_source_remove(m_after_first_load_source);
    if (m_rest_timer)
        g_source_remove(m_rest_timer);
    // Windows are destroyed while their View records are still in the map, so whatever runs during
    // the destruction can still find them; only then is the map cleared.
    for (auto& [id, view] : m_views)
        if (view->window)
            gtk_widget_destroy(view->window);
    m_views.clear();
}

// On the main thread fn has finished before this returns, so callers must not hold a lock that fn
// needs. From other threads it runs later, on the loop. Use queue_main where fn must not run
// inside the caller.
void Shell::post_main(std::function<void()> fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    invoke_on_loop(std::move(fn));
}

// The default priority puts the function level with ordinary events, instead of behind redraws as
// a normal idle source would be.
void Shell::queue_main(std::function<void()> fn) {
    // An idle source never runs inline, unlike an invocation made on the main thread itself.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_boxed, new std::function<void()>(std::move(fn)), free_boxed);
}

// The two pools have separate threads, so long blocking jobs given to spawn_blocking do not hold
// up the work given to spawn.
void Shell::spawn(std::function<void()> fn) { m_workers.submit(std::move(fn)); }
void Shell::spawn_blocking(std::function<void()> fn) { m_blocking.submit(std::move(fn)); }

std::vector<std::string> Shell::served_assets() const {
    // The list is copied under its lock, so the caller's copy does not change when later requests
    // are recorded.
    return m_served.with([](const auto& v) { return v; });
}

void Shell::on_asset_request(WebKitURISchemeRequest* request) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    auto response = assets::serve(*m_context.assets, path, m_context.config.csp);
#ifdef TUVORA_TEST_BUILD
    // The path is recorded before the result is looked at, so test builds also list assets that
    // were not found.
    m_served.with([&](auto& v) { v.push_back(path); });
#endif
    if (!response.ok()) {
        finish_error(request, G_IO_ERROR_NOT_FOUND, response.error());
        return;
    }
    // The policy header is sent only when the asset table attached a policy to this answer.
    std::vector<std::pair<std::string, std::string>> headers;
    if (response->policy)
        headers.emplace_back("Content-Security-Policy", *response->policy);
    finish_bytes(request, std::move(response->body), response->mime.c_str(), headers);
}

void Shell::report_start_failure(const std::string& error) {
    std::fprintf(stderr, "tuvora: start-up failed: %s\n", error.c_str());
    std::fflush(stderr);
}

int Shell::run(std::function<util::Result<void>()> setup) {
    assert(on_main_thread());
    m_running = true;
    // The set-up runs before gtk_main, so anything it queues for the loop waits until it has
    // returned. If it fails, the loop is never entered and the exit code is 1.
    auto result = setup();
    if (!result.ok()) {
        report_start_failure(result.error());
        return 1;
    }
    gtk_main();
    return m_exit_code;
}

void Shell::request_exit(std::optional<int> code) {
    post_main([this, code] {
        // A refusal leaves everything as it was, the exit code included. The handler gets the code
        // as requested, before an absent one becomes 0.
        if (m_exit_handler && !m_exit_handler(code))
            return;
        m_exit_code = code.value_or(0);
        // gtk_main_quit may only be called while a GTK main loop is running.
        if (gtk_main_level() > 0)
            gtk_main_quit();
    });
}

void Shell::restart() {
    // The flag goes up before the exit is requested, because on the main thread request_exit calls
    // the exit handler at once, and restarting() must already answer true there. It is atomic
    // since this may be called from any thread.
    m_restart.store(true);
    request_exit(2147483647);
}

} // namespace shell
