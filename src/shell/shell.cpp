#include "shell.h"

#include "install.h"
#include "log.h"
#include "shell/bridge_script.h"
#include "shell/plugins.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace shell {

namespace {

constexpr std::string_view k_target = "app_lib::shell";
constexpr const char* k_view_key = "tuvora-view";
constexpr std::string_view k_origin_prefix = "tuvora://localhost/";
// The web process extension beside the program, and the message it takes byte answers in.
constexpr const char* k_extension_folder = "lib/web-extensions";
constexpr const char* k_extension_file = "libtuvora-web-extension.so";
constexpr const char* k_bytes_message = "tuvora-bytes";

// Runs a heap-allocated function on the main loop.
gboolean run_boxed(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}
void free_boxed(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void invoke_on_loop(std::function<void()> fn) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_boxed, new std::function<void()>(std::move(fn)), free_boxed);
}

std::string dump(const nlohmann::ordered_json& j) {
    // Invalid UTF-8 from a body becomes U+FFFD rather than failing the whole answer.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool on_app_origin(WebKitWebView* web) {
    const char* uri = webkit_web_view_get_uri(web);
    return uri && std::string_view(uri).substr(0, k_origin_prefix.size()) == k_origin_prefix;
}

void finish_error(WebKitURISchemeRequest* request, int code, const std::string& text) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish_bytes(WebKitURISchemeRequest* request, std::string body, const char* mime,
                  const std::vector<std::pair<std::string, std::string>>& headers, int status = 200) {
    auto* holder = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(holder->data(), holder->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, holder);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, mime);
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [k, v] : headers)
        soup_message_headers_append(h, k.c_str(), v.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h); // takes ownership of h
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

} // namespace

// The channels native code holds for one page, so that they can learn when the page stops listening:
// it closed one, or the page itself is gone (another page loaded, the content process ended, the
// window was destroyed). Channels ask from any thread; the main thread closes.
class Shell::PageChannels {
  public:
    using Flag = std::shared_ptr<std::atomic<bool>>;

    Flag open(std::uint64_t id) {
        return m_open.with([&](auto& open) {
            if (auto held = open[id].lock())
                return held;
            Flag flag = std::make_shared<std::atomic<bool>>(false);
            open[id] = flag;
            return flag;
        });
    }
    // The holder of `id` let go of its flag.
    void release(std::uint64_t id) {
        m_open.with([&](auto& open) {
            if (auto it = open.find(id); it != open.end() && it->second.expired())
                open.erase(it);
        });
    }
    void close(std::uint64_t id) {
        m_open.with([&](auto& open) {
            auto it = open.find(id);
            if (it == open.end())
                return;
            if (auto flag = it->second.lock())
                flag->store(true);
            open.erase(it);
        });
    }
    void close_all() {
        m_open.with([](auto& open) {
            for (auto& [id, weak] : open)
                if (auto flag = weak.lock())
                    flag->store(true);
            open.clear();
        });
    }

  private:
    util::Locked<std::map<std::uint64_t, std::weak_ptr<std::atomic<bool>>>> m_open;
};

struct Shell::View {
    std::uint64_t id = 0;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* web = nullptr;
    window::Handlers handlers;
    Shell* shell = nullptr;
    std::shared_ptr<PageChannels> channels = std::make_shared<PageChannels>();
};

Shell::Shell(Context context, const cmd::Table& table, Hooks hooks)
    : m_context(std::move(context)), m_table(table), m_hooks(std::move(hooks)), m_paths(Paths::from_environment()),
      m_main_thread(std::this_thread::get_id()) {
    std::string data_dir = (m_paths.app_data / "webview").string();
    std::string cache_dir = (m_paths.app_cache / "webview").string();
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    m_web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);

    // Byte answers reach pages through shared memory and our web process extension, taken only from
    // the program's own folder; without it they are fetched over the ipc: scheme.
    if (auto exe = install::executable_path()) {
        std::error_code ec;
        std::filesystem::path folder = exe->parent_path() / k_extension_folder;
        if (std::filesystem::is_regular_file(folder / k_extension_file, ec)) {
            webkit_web_context_set_web_extensions_directory(m_web_context, folder.c_str());
            m_shared_bytes = true;
        }
    }

    webkit_web_context_register_uri_scheme(
        m_web_context, "tuvora",
        [](WebKitURISchemeRequest* r, gpointer self) { static_cast<Shell*>(self)->on_asset_request(r); }, this,
        nullptr);
    webkit_web_context_register_uri_scheme(
        m_web_context, "ipc",
        [](WebKitURISchemeRequest* r, gpointer self) { static_cast<Shell*>(self)->on_ipc_request(r); }, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_web_context);
    for (const char* scheme : {"tuvora", "ipc"}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }

    // WebDriver may drive the real windows only when the environment asks for it explicitly.
    const char* automation = g_getenv("TUVORA_AUTOMATION");
    if (automation && std::strcmp(automation, "1") == 0) {
        webkit_web_context_set_automation_allowed(m_web_context, TRUE);
        g_signal_connect(m_web_context, "automation-started",
                         G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                             WebKitApplicationInfo* info = webkit_application_info_new();
                             webkit_application_info_set_name(info, "tuvora");
                             webkit_automation_session_set_application_info(session, info);
                             webkit_application_info_unref(info);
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
    for (auto& [id, view] : m_views)
        if (view->window)
            gtk_widget_destroy(view->window);
    m_views.clear();
    if (m_web_context)
        g_object_unref(m_web_context);
}

WebKitWebView* Shell::automation_view() {
    for (auto& [id, view] : m_views)
        if (view->label == "main")
            return view->web;
    return nullptr;
}

void Shell::post_main(std::function<void()> fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    invoke_on_loop(std::move(fn));
}

void Shell::queue_main(std::function<void()> fn) {
    // An idle source never runs inline, unlike an invocation made on the main thread itself.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_boxed, new std::function<void()>(std::move(fn)), free_boxed);
}

void Shell::spawn(std::function<void()> fn) { m_workers.submit(std::move(fn)); }
void Shell::spawn_blocking(std::function<void()> fn) { m_blocking.submit(std::move(fn)); }

bool Shell::has_window(const std::string& label) const {
    for (const auto& [id, view] : m_views)
        if (view->label == label)
            return true;
    return false;
}

GtkWidget* Shell::gtk_window(const std::string& label) const {
    for (const auto& [id, view] : m_views)
        if (view->label == label)
            return view->window;
    return nullptr;
}

std::vector<std::string> Shell::window_labels() const {
    std::vector<std::string> out;
    for (const auto& [id, view] : m_views)
        out.push_back(view->label);
    return out;
}

std::vector<std::string> Shell::served_assets() const {
    return m_served.with([](const auto& v) { return v; });
}

Shell::ByteRoutes Shell::byte_routes() const {
    return m_byte_routes.with([](const ByteRoutes& r) { return r; });
}

Shell::View* Shell::find_view(std::uint64_t id) {
    auto it = m_views.find(id);
    return it == m_views.end() ? nullptr : it->second.get();
}

util::Result<void> Shell::build(window::Request spec) {
    assert(on_main_thread());
    const auto& c = spec.config;
    if (has_window(c.label))
        return util::err(fmt::format("a window labelled \"{}\" already exists", c.label));

    auto view = std::make_unique<View>();
    view->id = m_next_view++;
    view->label = c.label;
    view->handlers = std::move(spec.handlers);
    view->shell = this;

    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    WebKitUserScript* bridge = webkit_user_script_new(k_bridge_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, bridge);
    webkit_user_script_unref(bridge);
    WebKitUserScript* links = webkit_user_script_new(k_link_interception_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, links);
    webkit_user_script_unref(links);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tuvora", nullptr);
    g_signal_connect(ucm, "script-message-with-reply-received::tuvora",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
                         auto* v = static_cast<View*>(data);
                         gchar* text = jsc_value_to_string(value);
                         std::string s = text ? text : "";
                         g_free(text);
                         v->shell->on_script_message(*v, jsc_value_get_context(value), s, reply);
                         return TRUE;
                     }),
                     view.get());

    const char* automation = g_getenv("TUVORA_AUTOMATION");
    bool automated = automation && std::strcmp(automation, "1") == 0;
    GtkWidget* web_widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context,
                                                    "user-content-manager", ucm, "is-controlled-by-automation",
                                                    automated ? TRUE : FALSE, nullptr));
    g_object_unref(ucm);
    view->web = WEBKIT_WEB_VIEW(web_widget);
    g_object_set_data(G_OBJECT(view->web), k_view_key, view.get());

    WebKitSettings* settings = webkit_web_view_get_settings(view->web);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Scripts may ask for windows so that the request reaches the link policy, which never makes one.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

    g_signal_connect(view->web, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) -> gboolean {
                         auto* v = static_cast<View*>(data);
                         if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
                             return FALSE;
                         auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
                         WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
                         WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                         std::string uri = webkit_uri_request_get_uri(request);
                         if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                             if (v->handlers.new_window)
                                 v->handlers.new_window(uri);
                             webkit_policy_decision_ignore(decision);
                             return TRUE;
                         }
                         if (v->handlers.navigation && v->handlers.navigation(uri) == window::Navigation::Deny) {
                             webkit_policy_decision_ignore(decision);
                             return TRUE;
                         }
                         webkit_policy_decision_use(decision);
                         return TRUE;
                     }),
                     view.get());
    // No window is ever created by a page: a script's request for one reaches the link policy here
    // (a link with a target has already been handled as a new-window decision above).
    g_signal_connect(view->web, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer data) -> GtkWidget* {
                         auto* v = static_cast<View*>(data);
                         WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                         const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
                         if (uri && v->handlers.new_window)
                             v->handlers.new_window(uri);
                         return nullptr;
                     }),
                     view.get());
    g_signal_connect(view->web, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                         auto* v = static_cast<View*>(data);
                         v->channels->close_all();
                         if (v->shell->m_hooks.content_terminated)
                             v->shell->m_hooks.content_terminated(*v->shell, v->label);
                     }),
                     view.get());
    g_signal_connect(view->web, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         auto* v = static_cast<View*>(data);
                         if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED)
                             return;
                         // A new page starts with no channels; whatever the old one held is closed.
                         if (event == WEBKIT_LOAD_STARTED)
                             v->channels->close_all();
                         if (v->shell->m_hooks.page_load)
                             v->shell->m_hooks.page_load(*v->shell, v->label, event == WEBKIT_LOAD_STARTED);
                     }),
                     view.get());

    GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view->window = win;
    gtk_window_set_title(GTK_WINDOW(win), c.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(win), c.width, c.height);
    gtk_window_set_resizable(GTK_WINDOW(win), c.resizable);
    gtk_window_set_decorated(GTK_WINDOW(win), c.decorations);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), c.skip_taskbar);
    gtk_window_set_keep_above(GTK_WINDOW(win), c.always_on_top);
    gtk_window_set_accept_focus(GTK_WINDOW(win), c.focus);
    if (c.min_width > 0 || c.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = c.min_width;
        hints.min_height = c.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (c.center)
        gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
    gtk_container_add(GTK_CONTAINER(win), web_widget);
    g_signal_connect(win, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* v = static_cast<View*>(data);
                         bool close = !v->shell->m_hooks.close_requested ||
                                      v->shell->m_hooks.close_requested(*v->shell, v->label);
                         return close ? FALSE : TRUE;
                     }),
                     view.get());
    g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* v = static_cast<View*>(data);
                         Shell* s = v->shell;
                         v->window = nullptr;
                         v->channels->close_all();
                         std::uint64_t id = v->id;
                         s->m_outbound.with([&](Outbound& o) { o.queues.erase(id); });
                         s->m_stash.with([&](Stash& st) { std::erase_if(st.items, [&](auto& kv) { return kv.second.first == id; }); });
                         s->m_views.erase(id); // frees v
                     }),
                     view.get());

    // Window addresses are relative to the application origin; only test windows name another one.
    std::string url = c.url.find("://") == std::string::npos ? std::string(k_origin_prefix) + c.url : c.url;
    webkit_web_view_load_uri(view->web, url.c_str());
    if (c.visible)
        gtk_widget_show_all(win);
    m_views.emplace(view->id, std::move(view));
    return {};
}

cmd::Call Shell::make_call(View& view, std::string name, cmd::Payload payload) {
    cmd::Call call;
    call.name = std::move(name);
    call.payload = std::move(payload);
    call.caller = view.label;
    call.app = this;
    std::uint64_t view_id = view.id;
    call.open_channel = [this, view_id, channels = view.channels](std::uint64_t channel_id) -> cmd::ChannelPtr {
        struct PageChannel final : cmd::Channel {
            Shell* shell;
            std::uint64_t view, id;
            std::shared_ptr<PageChannels> book;
            PageChannels::Flag flag;
            PageChannel(Shell* s, std::uint64_t v, std::uint64_t i, std::shared_ptr<PageChannels> b)
                : shell(s), view(v), id(i), book(std::move(b)), flag(book->open(i)) {}
            ~PageChannel() override {
                flag.reset();
                book->release(id);
            }
            void send(const nlohmann::ordered_json& message) override {
                shell->enqueue(view, nlohmann::ordered_json{{"c", id}, {"m", message}});
            }
            bool closed() const override { return flag->load(); }
        };
        return std::make_shared<PageChannel>(this, view_id, channel_id, channels);
    };
    return call;
}

void Shell::dispatch(View& view, cmd::Call call, cmd::Reply reply) {
    (void)view;
    std::string name = call.name;
    bool handled = false;
    if (name.rfind("plugin:", 0) == 0)
        handled = m_plugins && m_plugins(call, reply);
    else
        handled = m_table.dispatch(std::move(call), reply);
    if (!handled)
        reply(cmd::fail(cmd::not_found_message(name)));
}

void Shell::on_script_message(View& view, JSCContext* js, const std::string& text, WebKitScriptMessageReply* reply) {
    // Reply with a JSON text; the page's bridge turns it into a value, an error or a byte fetch.
    struct Pending {
        WebKitScriptMessageReply* reply;
        JSCContext* js;
        ~Pending() {
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
        }
    };
    auto pending = std::shared_ptr<Pending>(
        new Pending{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(js))});
    auto respond = [pending](const nlohmann::ordered_json& j) {
        std::string reply_text = dump(j);
        // The reply is made in the script context that carried the message; the page receives a copy.
        JSCValue* value = jsc_value_new_string(pending->js, reply_text.c_str());
        webkit_script_message_reply_return_value(pending->reply, value);
        g_object_unref(value);
    };
    cmd::Reply answer([this, view_id = view.id, respond](cmd::Outcome outcome) {
        // A byte answer is written once into sealed memory by the thread that answered, for the page's
        // content process to read.
        int fd = -1;
        if (m_shared_bytes && outcome.ok())
            if (auto* bytes = std::get_if<cmd::Bytes>(&*outcome); bytes && !bytes->empty())
                fd = sealed_memory(*bytes);
        post_main([this, view_id, respond, fd, outcome = std::move(outcome)]() mutable {
            nlohmann::ordered_json j = envelope(view_id, std::move(outcome));
            if (fd >= 0 && j.contains("bytes"))
                send_shared(view_id, j["bytes"].get<std::uint64_t>(), fd, respond);
            else
                respond(j);
        });
    });

    if (!on_app_origin(view.web)) {
        answer(cmd::fail("calls are accepted only from the application's own pages"));
        return;
    }
    nlohmann::ordered_json message = nlohmann::ordered_json::parse(text, nullptr, false);
    // The page closed a channel: work that streams into it may stop.
    if (message.is_object() && message.contains("drop") && message["drop"].is_number_unsigned()) {
        view.channels->close(message["drop"].get<std::uint64_t>());
        answer(cmd::ok());
        return;
    }
    if (message.is_discarded() || !message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        answer(cmd::fail("malformed call"));
        return;
    }
    std::string name = message["cmd"].get<std::string>();
    nlohmann::ordered_json args = message.contains("args") ? message["args"] : nlohmann::ordered_json::object();
    dispatch(view, make_call(view, std::move(name), cmd::Payload(std::move(args))), std::move(answer));
}

nlohmann::ordered_json Shell::envelope(std::uint64_t view_id, cmd::Outcome outcome) {
    if (!outcome.ok())
        return {{"err", outcome.error()}};
    if (auto* bytes = std::get_if<cmd::Bytes>(&*outcome))
        return {{"bytes", stash_bytes(view_id, std::move(*bytes))}};
    return {{"ok", std::move(std::get<nlohmann::ordered_json>(*outcome))}};
}

int Shell::sealed_memory(const cmd::Bytes& bytes) {
    int fd = memfd_create("tuvora-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // Reserving the whole size first lets the kernel take the pages in one go rather than one per write.
    if (fallocate(fd, 0, 0, static_cast<off_t>(bytes.size())) != 0) {
        ::close(fd);
        return -1;
    }
    const std::uint8_t* at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::pwrite(fd, at, left, static_cast<off_t>(bytes.size() - left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Shell::send_shared(std::uint64_t view_id, std::uint64_t bytes_id, int fd,
                        std::function<void(const nlohmann::ordered_json&)> respond) {
    // The stashed copy stays until the page's content process confirms it has read the bytes; if it
    // cannot (no extension there, or not the application's page), the page fetches the bytes instead.
    nlohmann::ordered_json fetch{{"bytes", bytes_id}};
    View* view = find_view(view_id);
    if (!view) {
        ::close(fd);
        respond(fetch);
        return;
    }
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1); // takes the descriptor
    WebKitUserMessage* message =
        webkit_user_message_new_with_fd_list(k_bytes_message, g_variant_new("(t)", bytes_id), fds);
    g_object_unref(fds);
    struct Sent {
        Shell* shell;
        std::uint64_t id;
        std::function<void(const nlohmann::ordered_json&)> respond;
    };
    webkit_web_view_send_message_to_page(
        view->web, message, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Sent> sent(static_cast<Sent*>(data));
            WebKitUserMessage* back =
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            GVariant* params = back ? webkit_user_message_get_parameters(back) : nullptr;
            bool shared =
                params && g_variant_is_of_type(params, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(params);
            if (back)
                g_object_unref(back);
            if (!shared) {
                sent->respond({{"bytes", sent->id}});
                return;
            }
            sent->shell->m_stash.with([&](Stash& s) { s.items.erase(sent->id); });
#ifdef TUVORA_TEST_BUILD
            sent->shell->m_byte_routes.with([](ByteRoutes& r) { ++r.shared; });
#endif
            sent->respond({{"shared", sent->id}});
        },
        new Sent{this, bytes_id, std::move(respond)});
}

std::uint64_t Shell::stash_bytes(std::uint64_t view_id, cmd::Bytes bytes) {
    return m_stash.with([&](Stash& s) {
        std::uint64_t id = s.next++;
        s.items.emplace(id, std::pair{view_id, std::move(bytes)});
        return id;
    });
}

void Shell::on_ipc_request(WebKitURISchemeRequest* request) {
    WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request);
    auto* view = web ? static_cast<View*>(g_object_get_data(G_OBJECT(web), k_view_key)) : nullptr;
    const std::vector<std::pair<std::string, std::string>> cors{{"Access-Control-Allow-Origin", "tuvora://localhost"}};
    if (!view || !on_app_origin(web)) {
        finish_bytes(request, "calls are accepted only from the application's own pages", "text/plain", cors, 403);
        return;
    }
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);

    if (path.rfind("__bytes/", 0) == 0) {
        std::uint64_t id = std::strtoull(path.c_str() + 8, nullptr, 10);
        std::optional<cmd::Bytes> bytes = m_stash.with([&](Stash& s) -> std::optional<cmd::Bytes> {
            auto it = s.items.find(id);
            if (it == s.items.end() || it->second.first != view->id)
                return std::nullopt;
            cmd::Bytes b = std::move(it->second.second);
            s.items.erase(it);
            return b;
        });
        if (!bytes) {
            finish_bytes(request, "no such answer", "text/plain", cors, 404);
            return;
        }
#ifdef TUVORA_TEST_BUILD
        m_byte_routes.with([](ByteRoutes& r) { ++r.fetched; });
#endif
        finish_bytes(request, std::string(bytes->begin(), bytes->end()), "application/octet-stream", cors);
        return;
    }

    gchar* decoded = g_uri_unescape_string(path.c_str(), nullptr);
    std::string name = decoded ? decoded : "";
    g_free(decoded);
    cmd::Bytes body;
    if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
        char buf[65536];
        gssize n;
        while ((n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr)) > 0)
            body.insert(body.end(), buf, buf + n);
        g_object_unref(in);
    }

    // Raw calls are answered with the same envelope as other calls; a byte answer is stashed and
    // fetched like any other.
    g_object_ref(request);
    std::uint64_t view_id = view->id;
    cmd::Reply answer([this, request, cors, view_id](cmd::Outcome outcome) {
        post_main([this, request, cors, view_id, outcome = std::move(outcome)]() mutable {
            finish_bytes(request, dump(envelope(view_id, std::move(outcome))), "application/json", cors);
            g_object_unref(request);
        });
    });
    cmd::Call call = make_call(*view, std::move(name), cmd::Payload(std::move(body)));
    if (const char* uri = webkit_uri_scheme_request_get_uri(request)) {
        if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_QUERY, nullptr)) {
            if (const char* q = g_uri_get_query(parsed)) {
                if (GHashTable* params = g_uri_parse_params(q, -1, "&", G_URI_PARAMS_NONE, nullptr)) {
                    if (auto* args = static_cast<const char*>(g_hash_table_lookup(params, "args"))) {
                        auto meta = nlohmann::ordered_json::parse(args, nullptr, false);
                        if (meta.is_object())
                            call.meta = std::move(meta);
                    }
                    g_hash_table_unref(params);
                }
            }
            g_uri_unref(parsed);
        }
    }
    dispatch(*view, std::move(call), std::move(answer));
}

void Shell::on_asset_request(WebKitURISchemeRequest* request) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    auto response = assets::serve(*m_context.assets, path, m_context.config.csp);
#ifdef TUVORA_TEST_BUILD
    m_served.with([&](auto& v) { v.push_back(path); });
#endif
    if (!response.ok()) {
        finish_error(request, G_IO_ERROR_NOT_FOUND, response.error());
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (response->policy)
        headers.emplace_back("Content-Security-Policy", *response->policy);
    finish_bytes(request, std::move(response->body), response->mime.c_str(), headers);
}

void Shell::enqueue(std::uint64_t view_id, nlohmann::ordered_json message) {
    bool schedule = m_outbound.with([&](Outbound& o) {
        o.queues[view_id].push_back(std::move(message));
        return !std::exchange(o.scheduled, true);
    });
    if (schedule)
        invoke_on_loop([this] { flush_outbound(); });
}

void Shell::flush_outbound() {
    auto queues = m_outbound.with([](Outbound& o) {
        o.scheduled = false;
        return std::exchange(o.queues, {});
    });
    for (auto& [id, messages] : queues) {
        View* view = find_view(id);
        if (!view || messages.empty())
            continue;
        std::string script = "window.__TUVORA_IPC__&&window.__TUVORA_IPC__.deliver(" +
                             dump(nlohmann::ordered_json(std::move(messages))) + ")";
        webkit_web_view_evaluate_javascript(view->web, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    }
}

void Shell::emit(std::string_view event, const nlohmann::ordered_json& payload, std::string_view label) {
    nlohmann::ordered_json message{{"e", event}, {"p", payload}};
    auto send = [this, message, target = std::string(label)] {
        for (auto& [id, view] : m_views)
            if (target.empty() || view->label == target)
                enqueue(id, message);
    };
    post_main(std::move(send));
}

int Shell::run(std::function<util::Result<void>()> setup) {
    assert(on_main_thread());
    m_running = true;
    auto result = setup();
    if (!result.ok()) {
        std::fprintf(stderr, "tuvora: start-up failed: %s\n", result.error().c_str());
        return 1;
    }
    gtk_main();
    return m_exit_code;
}

void Shell::request_exit(std::optional<int> code) {
    post_main([this, code] {
        if (m_exit_handler && !m_exit_handler(code))
            return;
        m_exit_code = code.value_or(0);
        if (gtk_main_level() > 0)
            gtk_main_quit();
    });
}

void Shell::restart() {
    m_restart.store(true);
    request_exit(2147483647);
}

} // namespace shell
