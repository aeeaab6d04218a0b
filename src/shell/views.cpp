// Each window: its GTK window and web view, the scripts injected into the page, and the signals that
// reach the window's handlers and the shell's hooks.
#include "shell/shell_internal.h"

#include "log.h"
#include "shell/bridge_script.h"
#include "shell/desktop.h"
#include "shell/glib_ptr.h"
#include "shell/plugins.h"

#include <fmt/format.h>
#ifdef TUVORA_TEST_BUILD
#include <nlohmann/json.hpp>
#endif

#include <algorithm>
#include <cassert>
#include <cstring>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>
#include <malloc.h>
#include <unistd.h>

namespace shell {

WebKitWebView* Shell::automation_view() {
    for (auto& [id, view] : m_views)
        if (view->label == "main")
            return view->web;
    return nullptr;
}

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

WebKitWebView* Shell::web_view(const std::string& label) const {
    for (const auto& [id, view] : m_views)
        if (view->label == label)
            return view->web;
    return nullptr;
}

namespace {

// How long the first window's page may hold back the pages of the others.
constexpr guint k_first_load_wait_seconds = 10;

// How long the pages' addresses stay unchanged before the free memory goes back (as the pages'
// own collection waits in the web process extension).
constexpr guint k_rest_seconds = 10;

// A transparent window shows what is behind it where its page is clear. Without a compositor that
// would be black, so the page keeps an opaque ground and the window is cut to its outline instead;
// when a compositor starts or stops, both change over.
void apply_shape(GtkWidget* win) {
    auto shape = static_cast<config::WindowConfig::Shape>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(win), "tuvora-shape")));
    const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(win));
    // Clear pixels show what is behind only through a compositor; without one they would be black, so
    // the page keeps its own ground inside the outline.
    if (auto* web = static_cast<WebKitWebView*>(g_object_get_data(G_OBJECT(win), "tuvora-web"))) {
        GdkRGBA ground{1, 1, 1, composited ? 0.0 : 1.0};
        webkit_web_view_set_background_color(web, &ground);
    }
    if (shape == config::WindowConfig::Shape::None || !gtk_widget_get_realized(win))
        return;
    if (composited) {
        gtk_widget_shape_combine_region(win, nullptr);
        gtk_widget_input_shape_combine_region(win, nullptr);
        return;
    }
    const int w = gtk_widget_get_allocated_width(win);
    const int h = gtk_widget_get_allocated_height(win);
    if (w <= 0 || h <= 0)
        return;
    Owned<cairo_surface_t, cairo_surface_destroy> mask(cairo_image_surface_create(CAIRO_FORMAT_A1, w, h));
    Owned<cairo_t, cairo_destroy> cr(cairo_create(mask.get()));
    if (shape == config::WindowConfig::Shape::Circle) {
        cairo_arc(cr.get(), w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 2 * G_PI);
    } else {
        const double r = 14;
        cairo_new_sub_path(cr.get());
        cairo_arc(cr.get(), w - r, r, r, -G_PI / 2, 0);
        cairo_arc(cr.get(), w - r, h - r, r, 0, G_PI / 2);
        cairo_arc(cr.get(), r, h - r, r, G_PI / 2, G_PI);
        cairo_arc(cr.get(), r, r, r, G_PI, 3 * G_PI / 2);
        cairo_close_path(cr.get());
    }
    cairo_fill(cr.get());
    Owned<cairo_region_t, cairo_region_destroy> region(gdk_cairo_region_create_from_surface(mask.get()));
    gtk_widget_shape_combine_region(win, region.get());
    gtk_widget_input_shape_combine_region(win, region.get());
}

void make_transparent(GtkWidget* win, WebKitWebView* web, config::WindowConfig::Shape shape) {
    GdkScreen* screen = gtk_widget_get_screen(win);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
        gtk_widget_set_visual(win, rgba);
    gtk_widget_set_app_paintable(win, TRUE);
    g_object_set_data(G_OBJECT(win), "tuvora-web", web);
    g_object_set_data(G_OBJECT(win), "tuvora-shape", GINT_TO_POINTER(static_cast<int>(shape)));
    apply_shape(win);
    g_signal_connect(win, "size-allocate", G_CALLBACK(+[](GtkWidget* w, GdkRectangle*, gpointer) { apply_shape(w); }),
                     nullptr);
    g_signal_connect(win, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer) { apply_shape(w); }), nullptr);
    g_signal_connect_object(screen, "composited-changed",
                            G_CALLBACK(+[](GdkScreen*, gpointer w) { apply_shape(GTK_WIDGET(w)); }), win,
                            G_CONNECT_DEFAULT);
}

#ifdef TUVORA_TEST_BUILD
// End-to-end tests start from a page whose storage already holds some keys (TUVORA_TEST_LOCAL_STORAGE,
// a JSON object of strings), as if an earlier run had written them: a key the page has is left alone.
std::optional<std::string> local_storage_seed_script() {
    const char* given = std::getenv("TUVORA_TEST_LOCAL_STORAGE");
    if (!given || !*given)
        return std::nullopt;
    auto seed = nlohmann::json::parse(given, nullptr, false);
    if (!seed.is_object()) {
        tlog::warn("app_lib::shell", "TUVORA_TEST_LOCAL_STORAGE is not a JSON object; nothing is put in the page's storage");
        return std::nullopt;
    }
    nlohmann::json strings = nlohmann::json::object();
    for (const auto& [key, value] : seed.items())
        if (value.is_string())
            strings[key] = value;
    return fmt::format("(function (seed) {{ try {{ for (const [k, v] of Object.entries(seed)) "
                       "if (localStorage.getItem(k) === null) localStorage.setItem(k, v); }} catch (e) {{}} }})({});",
                       strings.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace));
}
#endif

} // namespace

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
    view->process_group = c.process_group;
    view->handlers = std::move(spec.handlers);
    view->shell = this;

    Ref<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
    std::vector<std::string> scripts{k_bridge_script, k_link_interception_script};
#ifdef TUVORA_TEST_BUILD
    if (auto seed = local_storage_seed_script())
        scripts.push_back(std::move(*seed));
#endif
    for (const auto& script : scripts) {
        Owned<WebKitUserScript, webkit_user_script_unref> user_script(webkit_user_script_new(
            script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
            nullptr));
        webkit_user_content_manager_add_script(ucm.get(), user_script.get());
    }
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm.get(), "tuvora", nullptr);
    g_signal_connect(ucm.get(), "script-message-with-reply-received::tuvora",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) -> gboolean {
                         auto* v = static_cast<View*>(data);
                         Text text(jsc_value_to_string(value));
                         std::string s = text ? text.get() : "";
                         v->shell->on_script_message(*v, jsc_value_get_context(value), s, reply);
                         return TRUE;
                     }),
                     view.get());

    bool automated = automation_requested();
    // The views show only the program's own pages, and Wemi's voice starts speaking when a reply
    // arrives, long after the click that asked: WebKit's default (play only without sound unless a
    // gesture is being handled) would leave its audio context suspended for good.
    Ref<WebKitWebsitePolicies> policies(
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
    // The settings are made before the view and given to it: a page takes how it is drawn from the
    // settings it starts with, and a related view built with its own defaults would start composited
    // through GL whatever it is told later (and WebKit ends the shared process when such a view is
    // shown before its page has loaded).
    Ref<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    // Scripts may ask for windows so that the request reaches the link policy, which never makes one.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
    // Without a GPU, GL is the processor pretending to be one: WebKit's own software drawing shows the
    // same page (WebGL included) for a fraction of the memory.
    if (!c.accelerated || no_gpu())
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A view of a group is made related to a living one of the same group, which puts its page in that
    // view's content process (each page keeps its own content manager, so its bridge stays its own).
    WebKitWebView* related = nullptr;
    if (!c.process_group.empty())
        for (const auto& [id, other] : m_views)
            if (other->process_group == c.process_group && other->web) {
                related = other->web;
                break;
            }
    // (A related view takes its web context and automation from the other view, and may not be given
    // them as well.)
    GtkWidget* web_widget =
        related ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings.get(),
                                          "user-content-manager", ucm.get(), "website-policies", policies.get(),
                                          nullptr))
                : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_web_context.get(), "settings",
                                          settings.get(), "user-content-manager", ucm.get(), "website-policies",
                                          policies.get(), "is-controlled-by-automation", automated ? TRUE : FALSE,
                                          nullptr));
    view->web = WEBKIT_WEB_VIEW(web_widget);
    g_object_set_data(G_OBJECT(view->web), k_view_key, view.get());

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
                         if (v->shell->m_first_loading == v->id)
                             v->shell->release_held_loads();
                         if (v->shell->m_hooks.content_terminated)
                             v->shell->m_hooks.content_terminated(*v->shell, v->label);
                     }),
                     view.get());
    g_signal_connect(view->web, "notify::uri", G_CALLBACK(+[](WebKitWebView*, GParamSpec*, gpointer data) {
                         static_cast<View*>(data)->shell->rest_after_route();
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
                         // (Also after a failed load: the held pages wait for an end, not a success.)
                         if (event == WEBKIT_LOAD_FINISHED && v->shell->m_first_loading == v->id)
                             v->shell->release_held_loads();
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
    gtk_window_set_focus_on_map(GTK_WINDOW(win), c.focus && c.focus_on_map);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(win), c.skip_pager);
    if (c.sticky)
        gtk_window_stick(GTK_WINDOW(win));
    if (c.transparent)
        make_transparent(win, view->web, c.shape);
    if (c.min_width > 0 || c.min_height > 0) {
        GdkGeometry hints{};
        hints.min_width = c.min_width;
        hints.min_height = c.min_height;
        gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (c.center)
        gtk_window_set_position(GTK_WINDOW(win), GTK_WIN_POS_CENTER);
    // A window that cannot be resized takes its content's size, so the content asks for the window's.
    if (!c.resizable)
        gtk_widget_set_size_request(web_widget, c.width, c.height);
    gtk_container_add(GTK_CONTAINER(win), web_widget);
    g_signal_connect(win, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* v = static_cast<View*>(data);
                         bool close = !v->shell->m_hooks.close_requested ||
                                      v->shell->m_hooks.close_requested(*v->shell, v->label);
                         return close ? FALSE : TRUE;
                     }),
                     view.get());
    g_signal_connect(win, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         auto* v = static_cast<View*>(data);
                         if (v->shell->m_hooks.focus_out)
                             v->shell->m_hooks.focus_out(*v->shell, v->label);
                         return FALSE;
                     }),
                     view.get());
    g_signal_connect(win, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* v = static_cast<View*>(data);
                         Shell* s = v->shell;
                         v->window = nullptr;
                         v->channels->close_all();
                         std::uint64_t id = v->id;
                         s->m_outbound.with([&](Outbound& o) { o.queues.erase(id); });
                         s->m_stash.with([&](Stash& st) { std::erase_if(st.items, [&](auto& kv) { return kv.second.view == id; }); });
                         s->m_views.erase(id); // frees v
                         if (s->m_first_loading == id)
                             s->release_held_loads();
                     }),
                     view.get());

    // Window addresses are relative to the application origin; only test windows name another one.
    std::string url = c.url.find("://") == std::string::npos ? std::string(k_origin_prefix) + c.url : c.url;
    load_page(*view, url);
    if (c.visible)
        gtk_widget_show_all(win);
    m_views.emplace(view->id, std::move(view));
    return {};
}

void Shell::load_page(View& view, const std::string& url) {
    if (m_first_loading) {
        view.held = true;
        m_held_loads.emplace_back(view.id, url);
        return;
    }
    start_load(view, url);
    if (!std::exchange(m_first_load_begun, true)) {
        m_first_loading = view.id;
        // A page that never finishes holds the others back only so long.
        m_first_load_timer = g_timeout_add_seconds(
            k_first_load_wait_seconds,
            [](gpointer self) -> gboolean {
                auto* s = static_cast<Shell*>(self);
                s->m_first_load_timer = 0;
                s->release_held_loads();
                return G_SOURCE_REMOVE;
            },
            this);
    }
}

void Shell::start_load(View& view, const std::string& url) {
    // WebKit launches the content process, if the view needs one, inside this call.
    m_launching_group = !view.process_group.empty();
    webkit_web_view_load_uri(view.web, url.c_str());
    m_launching_group = false;
}

void Shell::release_held_loads() {
    m_first_loading.reset();
    if (m_first_load_timer)
        g_source_remove(std::exchange(m_first_load_timer, 0));
    for (const auto& [id, url] : std::exchange(m_held_loads, {}))
        if (View* v = find_view(id); v && v->web) {
            v->held = false;
            start_load(*v, url);
        }
    // The tasks run one at a time when nothing more urgent is waiting: the page that has just loaded
    // goes on asking for its scripts, pictures and fonts meanwhile.
    if (!m_after_first_load.empty() && !m_after_first_load_source)
        m_after_first_load_source = g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer self) -> gboolean {
                auto* s = static_cast<Shell*>(self);
                if (!s->m_after_first_load.empty()) {
                    auto step = std::move(s->m_after_first_load.front());
                    s->m_after_first_load.erase(s->m_after_first_load.begin());
                    s->run_start_step(step);
                }
                if (!s->m_after_first_load.empty())
                    return G_SOURCE_CONTINUE;
                s->m_after_first_load_source = 0;
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
}

void Shell::rest_after_route() {
    // A screen's answers (a folder's notes, a course's files, a recording's bytes) are freed when the
    // page has taken them, but glibc keeps the freed memory for reuse, in every worker's arena, so a
    // student who has opened a few screens would keep their size while reading one. The interface's
    // compressed scripts that the pages' loads read stay in memory too, until they are let go.
    if (m_rest_timer)
        g_source_remove(m_rest_timer);
    m_rest_timer = g_timeout_add_seconds(
        k_rest_seconds,
        [](gpointer self) -> gboolean {
            auto* shell = static_cast<Shell*>(self);
            shell->m_rest_timer = 0;
            shell->let_quiet_context_go();
            malloc_trim(0);
            if (shell->m_context.assets)
                assets::let_read_streams_go(*shell->m_context.assets);
            return G_SOURCE_REMOVE;
        },
        this);
}

void Shell::after_first_load(std::function<util::Result<void>()> step) {
    assert(on_main_thread());
    if (m_first_loading || !m_after_first_load.empty())
        m_after_first_load.push_back(std::move(step));
    else
        run_start_step(step);
}

void Shell::run_start_step(const std::function<util::Result<void>()>& step) {
    if (auto done = step(); !done.ok()) {
        report_start_failure(done.error());
        _exit(1);
    }
}

} // namespace shell
