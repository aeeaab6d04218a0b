// The consent dialog and the clipboard on a real display (Xvfb under ctest).
#include "ics/gtk.h"
#include "refs/gtk.h"

#include "loopback.h"

#include "support/fontconfig_leaks.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Main-thread work goes through the GTK main loop, blocking work to threads of its own, as in the
// program.
struct LoopApp : TestApp {
    // g_idle_add takes a plain C callback and one pointer, so the function is moved to the heap
    // and its address passed along. It may be called from another thread; fn then runs later, on
    // the thread that iterates the default main context.
    void post_main(std::function<void()> fn) override {
        g_idle_add(
            [](gpointer p) {
                // Takes ownership back, so the function is freed after its single run.
                std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
                (*f)();
                // Removes the idle source. If it stayed, the next run would use the freed
                // function.
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(std::move(fn)));
    }
    // Nothing joins the detached thread, so what fn refers to must live until it ends.
    void spawn_blocking(std::function<void()> fn) override { std::thread(std::move(fn)).detach(); }
};

class Gtk : public ::testing::Test {
  protected:
    void SetUp() override {
        // gtk_init_check returns false where gtk_init would end the process, which lets a machine
        // without a display skip these tests.
        if (!gtk_init_check(nullptr, nullptr))
            GTEST_SKIP() << "no display";
    }
    // Handles the events that are already pending, then returns. The tests call it after showing
    // or answering a dialog, before they check the outcome.
    static void settle() {
        while (gtk_events_pending())
            gtk_main_iteration();
    }
    // Runs the main loop until `fut` is ready.
    template <typename T> static T await(std::future<T>& fut) {
        // Polls the future without waiting and runs one non-blocking loop iteration. When the loop
        // had nothing to do, it waits up to 5 ms on the future instead of spinning. Calling get
        // straight away could hang if the result depends on work posted to this thread.
        while (fut.wait_for(0ms) != std::future_status::ready)
            if (!g_main_context_iteration(nullptr, FALSE))
                fut.wait_for(5ms);
        return fut.get();
    }
    // Returns the last visible message dialog among the toplevel windows, or null if there is
    // none.
    static GtkWidget* find_dialog() {
        GList* all = gtk_window_list_toplevels();
        GtkWidget* found = nullptr;
        for (GList* l = all; l; l = l->next)
            if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                found = GTK_WIDGET(l->data);
        // The caller owns the list but not the windows in it, so just the list is freed.
        g_list_free(all);
        return found;
    }
    // A response without a button gives an empty label, so the comparison in the test reports it.
    static std::string button_label(GtkWidget* dialog, int response) {
        GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        return b ? gtk_button_get_label(GTK_BUTTON(b)) : "";
    }
};

} // namespace

TEST_F(Gtk, TheConsentDialogIsAWarningWithAllowAndDontAllow) {
    struct Case {
        const char* name;
        int response;
        bool expected;
    };
    // Closing the window with its own control arrives as GTK_RESPONSE_DELETE_EVENT and must count
    // as a refusal.
    const Case cases[] = {
        {"allow", ics::gtk::k_allow, true},
        {"don't allow", ics::gtk::k_refuse, false},
        {"closed", GTK_RESPONSE_DELETE_EVENT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty until the callback runs, which tells a missing answer from a false one.
        std::optional<bool> answer;
        GtkWidget* dialog = ics::gtk::show_consent("cal.example.com", [&answer](bool a) { answer = a; });
        settle();
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Allow a calendar download?");
        GtkMessageType type;
        g_object_get(dialog, "message-type", &type, nullptr);
        EXPECT_EQ(type, GTK_MESSAGE_WARNING);
        // g_object_get hands back a newly allocated copy of a string property, hence the g_free
        // below. A null is turned into an empty string before std::string sees it.
        gchar* secondary = nullptr;
        g_object_get(dialog, "secondary-text", &secondary, nullptr);
        EXPECT_EQ(std::string(secondary ? secondary : ""), ics::consent_message("cal.example.com"));
        g_free(secondary);
        EXPECT_EQ(button_label(dialog, ics::gtk::k_allow), "Allow");
        EXPECT_EQ(button_label(dialog, ics::gtk::k_refuse), "Don't allow");
        // Stands in for the click. After settling, the answer must be there and the dialog must be
        // gone.
        gtk_dialog_response(GTK_DIALOG(dialog), c.response);
        settle();
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(find_dialog(), nullptr);
    }
}

TEST_F(Gtk, AFetchWaitsOffTheMainThreadForTheStudentsAnswer) {
    fetchtest::Loopback lb;
    lb.server.http.Get("/feed.ics", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "text/calendar");
    });
    lb.server.start();
    TempDir dir;
    LoopApp app;
    app.p.app_data = dir.path();
    auto hooks = lb.hooks();
    hooks.consent = ics::gtk::make_consent();
    ics::Service service(hooks);
    const std::string link = lb.url("cal.example.test", "/feed.ics");

    // The fetch blocks until the question is answered, so it gets a thread of its own. The test
    // thread plays the main thread and must keep the loop turning, or the dialog could not appear.
    auto first = std::async(std::launch::async, [&] { return service.fetch(app, link); });
    GtkWidget* dialog = nullptr;
    // TRUE makes the iteration wait for an event rather than spin. The loop ends as soon as a
    // visible message dialog exists.
    while (!(dialog = find_dialog()))
        g_main_context_iteration(nullptr, TRUE);
    gtk_dialog_response(GTK_DIALOG(dialog), ics::gtk::k_allow);
    auto r = await(first);
    ASSERT_TRUE(r.ok()) << r.error();
    // The allowed answer is also stored: one approval can be read back from the app data
    // directory.
    EXPECT_EQ(ics::read_approvals(dir.path()).size(), 1u);
}

TEST_F(Gtk, TheClipboardTakesTextAndGivesItBack) {
    auto clipboard = refs::gtk::make_clipboard();
    for (const std::string text : {"https://example.com/a?b=c", "Lovelace, A. (1843). Notes \u2013 \u00e9"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(clipboard->write(text));
        std::promise<std::optional<std::string>> got;
        auto fut = got.get_future();
        // The text comes back through a callback, which may need the main loop, so await keeps the
        // loop running. The callback refers to the local promise, so the wait must finish before
        // this scope ends.
        clipboard->read([&got](std::optional<std::string> t) { got.set_value(std::move(t)); });
        EXPECT_EQ(await(fut), text);
    }
    // An image and no text reads as no text.
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 2, 2);
    // Replaces the text left by the loop above. The clipboard holds its own reference to the
    // image, so the local one can be dropped.
    gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), pixbuf);
    g_object_unref(pixbuf);
    std::promise<std::optional<std::string>> got;
    auto fut = got.get_future();
    clipboard->read([&got](std::optional<std::string> t) { got.set_value(std::move(t)); });
    EXPECT_EQ(await(fut), std::nullopt);
}

TEST_F(Gtk, ATestBuildAnswersTheDialogAheadWhenTold) {
    ::setenv("TUVORA_TEST_CONSENT_ANSWER", "allow", 1);
    std::optional<bool> answer;
    ics::gtk::make_consent()->ask("cal.example.com", [&answer](bool a) { answer = a; });
    // No loop iteration happens between ask and this check, so the answer must be given before ask
    // returns.
    EXPECT_EQ(answer, true);
    ::setenv("TUVORA_TEST_CONSENT_ANSWER", "deny", 1);
    // The variable still holds true from the first call, so the check for false cannot pass on a
    // leftover value.
    ics::gtk::make_consent()->ask("cal.example.com", [&answer](bool a) { answer = a; });
    EXPECT_EQ(answer, false);
    ::unsetenv("TUVORA_TEST_CONSENT_ANSWER");
    EXPECT_EQ(find_dialog(), nullptr);
}
