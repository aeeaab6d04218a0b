/*
 * Implements the clipboard interface with GTK's asynchronous read and its callback-based write. A
 * read passes its callback through GTK as a heap object; a write leaves GTK a private copy of the
 * text, served on request and freed when ownership ends.
 */
#include "refs/gtk.h"

#include <gtk/gtk.h>

#include <cstring>

namespace refs::gtk {
namespace {

using Done = std::function<void(std::optional<std::string>)>;

class GtkClip final : public Clipboard {
  public:
    void read(Done done) override {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_request_text(
            clipboard,
            [](GtkClipboard*, const gchar* text, gpointer data) {
                // Takes back the object allocated for this request, so it is freed after its
                // single call. GTK passes null when there is no text.
                std::unique_ptr<Done> fn(static_cast<Done*>(data));
                (*fn)(text ? std::optional<std::string>(text) : std::nullopt);
            },
            new Done(std::move(done)));
    }

    bool write(const std::string& text) override {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        GtkTargetList* list = gtk_target_list_new(nullptr, 0);
        gtk_target_list_add_text_targets(list, 0);
        gint count = 0;
        GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
        gtk_target_list_unref(list);
        // The clipboard owns its copy of the text until another owner takes over.
        gchar* owned = g_strndup(text.data(), text.size());
        const gboolean taken = gtk_clipboard_set_with_data(
            clipboard, targets, static_cast<guint>(count),
            [](GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
                const auto* t = static_cast<const gchar*>(data);
                gtk_selection_data_set_text(selection, t, static_cast<gint>(std::strlen(t)));
            },
            [](GtkClipboard*, gpointer data) { g_free(data); }, owned);
        gtk_target_table_free(targets, count);
        // GTK ignores the clear callback when setting fails, so the copy must be freed here.
        if (!taken) {
            g_free(owned);
            return false;
        }
        // A null list marks all formats as storable; this has to precede the store request.
        gtk_clipboard_set_can_store(clipboard, nullptr, 0);
        gtk_clipboard_store(clipboard);
        return true;
    }
};

} // namespace

std::shared_ptr<Clipboard> make_clipboard() {
    return std::make_shared<GtkClip>();
}

} // namespace refs::gtk
