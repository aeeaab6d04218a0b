// The clipboard on a real display (Xvfb under ctest).
#include "refs/gtk.h"

#include "support/fontconfig_leaks.h"
#include "support/gtk_loop.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

using Clipboard = gtktest::Gtk;

TEST_F(Clipboard, TheClipboardTakesTextAndGivesItBack) {
    auto clipboard = refs::gtk::make_clipboard();
    for (const std::string text : {"https://example.com/a?b=c", "Lovelace, A. (1843). Notes \u2013 \u00e9"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(clipboard->write(text));
        // The text arrives through a callback, so a promise hands it to the test. The callback
        // holds the promise by reference, and awaiting the future keeps the promise in scope until
        // it is set.
        std::promise<std::optional<std::string>> got;
        auto fut = got.get_future();
        clipboard->read([&got](std::optional<std::string> t) { got.set_value(std::move(t)); });
        EXPECT_EQ(await(fut), text);
    }
    // An image and no text reads as no text.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2);
    // This replaces the text left by the loop, which would otherwise be read back. The clipboard
    // takes its own reference, so ours is dropped next.
    gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pixbuf);
    g_object_unref(pixbuf);
    std::promise<std::optional<std::string>> got;
    auto fut = got.get_future();
    clipboard->read([&got](std::optional<std::string> t) { got.set_value(std::move(t)); });
    EXPECT_EQ(await(fut), std::nullopt);
}
