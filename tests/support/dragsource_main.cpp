// tuvora-dragsource: another program's window that drags files, for tests of drops through the
// desktop's own drag and drop (XDND). It shows a 64 × 64 square with its top-left corner at X, Y
// (points) and prints "ready" once the square is on the screen; a left-button drag that starts on the
// square carries the files as "text/uri-list" (a path becomes a file URI, an argument with "://" is
// passed as it is). It prints "ended" when a drag ends, and quits when its standard input closes.
//
//   tuvora-dragsource X Y FILE|URI...
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_uris;

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: tuvora-dragsource X Y FILE|URI...\n", stderr);
        return 2;
    }
    const int x = std::atoi(argv[1]);
    const int y = std::atoi(argv[2]);
    for (int i = 3; i < argc; ++i) {
        if (std::strstr(argv[i], "://")) {
            g_uris.emplace_back(argv[i]);
            continue;
        }
        gchar* uri = g_filename_to_uri(argv[i], nullptr, nullptr);
        if (!uri) {
            std::fprintf(stderr, "tuvora-dragsource: not an absolute path: %s\n", argv[i]);
            return 2;
        }
        g_uris.emplace_back(uri);
        g_free(uri);
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fputs("tuvora-dragsource: no display\n", stderr);
        return 1;
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_POPUP);
    gtk_widget_set_size_request(window, 64, 64);
    gtk_window_move(GTK_WINDOW(window), x, y);
    GtkWidget* square = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), square);
    GtkTargetEntry uris{const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_source_set(square, GDK_BUTTON1_MASK, &uris, 1, GDK_ACTION_COPY);
    g_signal_connect(square, "drag-data-get",
                     G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint) {
                         std::vector<gchar*> list;
                         for (auto& u : g_uris)
                             list.push_back(u.data());
                         list.push_back(nullptr);
                         gtk_selection_data_set_uris(data, list.data());
                     }),
                     nullptr);
    g_signal_connect(square, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext*) { say("ended"); }), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*) -> gboolean {
                         say("ready");
                         return FALSE;
                     }),
                     nullptr);

    // The test holds standard input open while it needs the window.
    GIOChannel* in = g_io_channel_unix_new(0);
    g_io_channel_set_encoding(in, nullptr, nullptr);
    g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), +[](GIOChannel* ch, GIOCondition, gpointer) -> gboolean {
        gchar buf[256];
        gsize n = 0;
        const GIOStatus st = g_io_channel_read_chars(ch, buf, sizeof buf, &n, nullptr);
        if (st == G_IO_STATUS_EOF || st == G_IO_STATUS_ERROR) {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, nullptr);
    g_io_channel_unref(in);

    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
