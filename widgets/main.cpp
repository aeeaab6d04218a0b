// tuvora-widgets: shows the "Next up" and "Due soon" widgets as small undecorated windows that stay
// below other windows. It reads Tuvora's widget feed, builds a timeline from it, redraws when each
// entry's moment comes and reads the feed again at the timeline's reload time. It writes nothing.
#include "draw.h"
#include "options.h"

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Fontconfig keeps its caches for the life of the process and frees none of them; in builds with the
// leak checker they would drown any report of our own.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

namespace {

using namespace widgets;

Instant wall_now() {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

std::filesystem::path feed_path(const Options& options) {
    return options.feed ? *options.feed : feed_file(app_data_folder_from_env());
}

Loaded read_feed(const Options& options, Instant now) {
    return snapshot(now, load_feed(feed_path(options)), options.mode).loaded;
}

int render(const Options& options) {
    const RenderRequest& request = *options.render;
    Instant now = request.now.value_or(wall_now());
    LocalTime local(LocalTime::locale_from_env(), "");
    Entry entry{now, read_feed(options, now)};
    Look look;
    look.scheme = request.scheme;
    auto written = render_png(request.out, request.kind, request.size, entry, look, local, request.scale);
    if (!written) {
        std::fprintf(stderr, "tuvora-widgets: could not write %s: %s\n", request.out.c_str(),
                     written.error().c_str());
        return 1;
    }
    return 0;
}

struct GObjectUnref {
    void operator()(gpointer object) const {
        if (object)
            g_object_unref(object);
    }
};

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

// The desktop's light or dark preference: the colour-scheme setting where the desktop has one, else a
// dark GTK theme.
class Appearances {
  public:
    explicit Appearances(std::function<void()> changed) : m_changed(std::move(changed)) {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (source) {
            GSettingsSchema* schema =
                g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
            if (schema) {
                if (g_settings_schema_has_key(schema, "color-scheme")) {
                    m_interface.reset(g_settings_new("org.gnome.desktop.interface"));
                    g_signal_connect_swapped(m_interface.get(), "changed::color-scheme",
                                             G_CALLBACK(on_change), this);
                }
                g_settings_schema_unref(schema);
            }
        }
        GtkSettings* settings = gtk_settings_get_default();
        g_signal_connect_swapped(settings, "notify::gtk-theme-name", G_CALLBACK(on_change), this);
        g_signal_connect_swapped(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_change),
                                 this);
    }
    ~Appearances() {
        g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
        if (m_interface)
            g_signal_handlers_disconnect_by_data(m_interface.get(), this);
    }
    Appearances(const Appearances&) = delete;
    Appearances& operator=(const Appearances&) = delete;

    Scheme scheme() const {
        if (m_interface) {
            std::unique_ptr<gchar, GFree> value(g_settings_get_string(m_interface.get(), "color-scheme"));
            if (value && std::string_view(value.get()) == "prefer-dark")
                return Scheme::Dark;
            if (value && std::string_view(value.get()) == "prefer-light")
                return Scheme::Light;
        }
        gboolean prefer_dark = FALSE;
        gchar* theme = nullptr;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark,
                     "gtk-theme-name", &theme, nullptr);
        std::unique_ptr<gchar, GFree> theme_name(theme);
        if (prefer_dark)
            return Scheme::Dark;
        if (theme_name) {
            std::unique_ptr<gchar, GFree> lower(g_ascii_strdown(theme_name.get(), -1));
            if (std::string_view(lower.get()).find("dark") != std::string_view::npos)
                return Scheme::Dark;
        }
        return Scheme::Light;
    }

  private:
    static void on_change(Appearances* self) { self->m_changed(); }

    std::function<void()> m_changed;
    std::unique_ptr<GSettings, GObjectUnref> m_interface;
};

// The family of the desktop's interface font, so that the widgets read like the rest of the desktop.
std::string desktop_font() {
    gchar* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-font-name", &name, nullptr);
    std::unique_ptr<gchar, GFree> owned(name);
    if (!name)
        return "sans-serif";
    PangoFontDescription* desc = pango_font_description_from_string(name);
    const char* family = pango_font_description_get_family(desc);
    std::string out = family && *family ? family : "sans-serif";
    pango_font_description_free(desc);
    return out;
}

class WidgetsApp {
  public:
    explicit WidgetsApp(Options options)
        : m_options(std::move(options)), m_local(LocalTime::locale_from_env(), ""),
          m_appearances([this] { redraw(); }) {
        m_look.font = desktop_font();
    }

    ~WidgetsApp() {
        if (m_timer)
            g_source_remove(m_timer);
        for (auto& w : m_windows) {
            g_signal_handlers_disconnect_by_data(w->window, w.get());
            gtk_widget_destroy(w->window);
        }
    }

    void start() {
        GdkDisplay* display = gdk_display_get_default();
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor)
            monitor = gdk_display_get_monitor(display, 0);
        GdkRectangle area{0, 0, 1280, 800};
        if (monitor)
            gdk_monitor_get_workarea(monitor, &area);
        int top = area.y + 24;
        if (m_options.next_up)
            top = add(Kind::NextUp, *m_options.next_up, area, top);
        if (m_options.due_soon)
            add(Kind::DueSoon, *m_options.due_soon, area, top);
        reload();
    }

    bool empty() const { return m_windows.empty(); }

  private:
    struct Window {
        WidgetsApp* app;
        GtkWidget* window;
        Kind kind;
        Size size;
        bool rounded;
    };

    // Opens one widget window at the right edge of the work area; answers the top of the next one.
    int add(Kind kind, Size size, const GdkRectangle& area, int top) {
        Extent e = extent(size);
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window), widget_info(kind).name);
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
        gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), TRUE);
        gtk_window_set_skip_pager_hint(GTK_WINDOW(window), TRUE);
        gtk_window_set_keep_below(GTK_WINDOW(window), TRUE);
        gtk_window_set_accept_focus(GTK_WINDOW(window), FALSE);
        gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
        gtk_window_stick(GTK_WINDOW(window));
        gtk_widget_set_size_request(window, e.width, e.height);
        gtk_window_set_default_size(GTK_WINDOW(window), e.width, e.height);
        gtk_widget_set_app_paintable(window, TRUE);

        // Rounded corners need a compositor to show what lies behind them; without one the widget stays
        // a plain rectangle.
        GdkScreen* screen = gtk_widget_get_screen(window);
        GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
        bool rounded = visual && gdk_screen_is_composited(screen);
        if (rounded)
            gtk_widget_set_visual(window, visual);

        auto record = std::make_unique<Window>(Window{this, window, kind, size, rounded});
        GtkWidget* canvas = gtk_drawing_area_new();
        gtk_widget_add_events(canvas, GDK_BUTTON_PRESS_MASK);
        gtk_container_add(GTK_CONTAINER(window), canvas);
        g_signal_connect(canvas, "draw", G_CALLBACK(on_draw), record.get());
        g_signal_connect(canvas, "button-press-event", G_CALLBACK(on_press), record.get());
        g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), record.get());

        gtk_window_move(GTK_WINDOW(window), area.x + area.width - e.width - 24, top);
        gtk_widget_show_all(window);
        m_windows.push_back(std::move(record));
        return top + e.height + 16;
    }

    // Reads the feed and builds a new timeline.
    void reload() {
        Instant now = wall_now();
        m_timeline = build_timeline(now, read_feed(m_options, now), m_local);
        tick();
    }

    // Shows the entry whose moment has come and waits for the next one, the reload time or a minute,
    // whichever is first. Waking at least every minute keeps the widgets right after a suspend or a
    // change of the clock, which a single long wait would miss.
    void tick() {
        Instant now = wall_now();
        if (now >= m_timeline.reload) {
            reload();
            return;
        }
        m_entry = current_entry(m_timeline, now);
        redraw();
        Instant wake = std::min(m_timeline.reload, now + std::chrono::seconds{60});
        for (const Entry& e : m_timeline.entries)
            if (e.date > now) {
                wake = std::min(wake, e.date);
                break;
            }
        auto wait = std::max<std::int64_t>(1, (wake - now).count());
        m_timer = g_timeout_add(static_cast<guint>(wait), on_timer, this);
    }

    void redraw() {
        m_look.scheme = scheme();
        for (auto& w : m_windows)
            gtk_widget_queue_draw(w->window);
    }

    Scheme scheme() const {
        switch (m_options.appearance) {
        case Appearance::Light:
            return Scheme::Light;
        case Appearance::Dark:
            return Scheme::Dark;
        case Appearance::Auto:
            break;
        }
        return m_appearances.scheme();
    }

    static gboolean on_timer(gpointer data) {
        auto* self = static_cast<WidgetsApp*>(data);
        self->m_timer = 0;
        self->tick();
        return G_SOURCE_REMOVE;
    }

    static gboolean on_draw(GtkWidget*, cairo_t* cr, Window* w) {
        WidgetsApp* self = w->app;
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        if (!self->m_entry)
            return TRUE;
        Look look = self->m_look;
        look.rounded = w->rounded;
        draw_widget(cr, w->kind, w->size, *self->m_entry, look, self->m_local);
        return TRUE;
    }

    // The windows have no title bar, so a press anywhere moves them.
    static gboolean on_press(GtkWidget*, GdkEventButton* event, Window* w) {
        if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY)
            gtk_window_begin_move_drag(GTK_WINDOW(w->window), static_cast<gint>(event->button),
                                       static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                                       event->time);
        return TRUE;
    }

    static void on_destroy(GtkWidget*, Window* w) {
        auto& list = w->app->m_windows;
        std::erase_if(list, [w](const std::unique_ptr<Window>& item) { return item.get() == w; });
        if (list.empty())
            gtk_main_quit();
    }

    Options m_options;
    LocalTime m_local;
    Appearances m_appearances;
    Look m_look;
    Timeline m_timeline;
    std::optional<Entry> m_entry;
    std::vector<std::unique_ptr<Window>> m_windows;
    guint m_timer = 0;
};

gboolean on_quit_signal(gpointer) {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    auto parsed = parse_options(args);
    if (!parsed) {
        std::fprintf(stderr, "tuvora-widgets: %s\n%s", parsed.error().c_str(), kUsage);
        return 2;
    }
    Options options = std::move(parsed).value();
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.render)
        return render(options);
    if (!options.next_up && !options.due_soon)
        return 0;

    // Keeping below other windows and off the taskbar are X11 window-manager hints; under Wayland the
    // program runs through XWayland so that they still apply.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(&argc, &argv)) {
        std::fputs("tuvora-widgets: no display\n", stderr);
        return 1;
    }
    g_unix_signal_add(SIGINT, on_quit_signal, nullptr);
    g_unix_signal_add(SIGTERM, on_quit_signal, nullptr);
    {
        WidgetsApp app(std::move(options));
        app.start();
        if (!app.empty())
            gtk_main();
    }
    return 0;
}
