// The consent dialog on a real display (Xvfb under ctest).
#include "ics/gtk.h"

#include "support/fetch_loopback.h"
#include "support/fontconfig_leaks.h"
#include "support/gtk_loop.h"
#include "support/temp_dir.h"
#include "support/test_app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

class ConsentDialog : public gtktest::Gtk {
  protected:
    static GtkWidget* find_dialog() {
        GList* all = gtk_window_list_toplevels();
        GtkWidget* found = nullptr;
        for (GList* l = all; l; l = l->next)
            if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
                found = GTK_WIDGET(l->data);
        g_list_free(all);
        return found;
    }
    static std::string button_label(GtkWidget* dialog, int response) {
        GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
        return b ? gtk_button_get_label(GTK_BUTTON(b)) : "";
    }
};

} // namespace

TEST_F(ConsentDialog, TheConsentDialogIsAWarningWithAllowAndDontAllow) {
    struct Case {
        const char* name;
        int response;
        bool expected;
    };
    const Case cases[] = {
        {"allow", ics::gtk::k_allow, true},
        {"don't allow", ics::gtk::k_refuse, false},
        {"closed", GTK_RESPONSE_DELETE_EVENT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> answer;
        GtkWidget* dialog = ics::gtk::show_consent("cal.example.com", [&answer](bool a) { answer = a; });
        settle();
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Allow a calendar download?");
        GtkMessageType type;
        g_object_get(dialog, "message-type", &type, nullptr);
        EXPECT_EQ(type, GTK_MESSAGE_WARNING);
        gchar* secondary = nullptr;
        g_object_get(dialog, "secondary-text", &secondary, nullptr);
        EXPECT_EQ(std::string(secondary ? secondary : ""), ics::consent_message("cal.example.com"));
        g_free(secondary);
        EXPECT_EQ(button_label(dialog, ics::gtk::k_allow), "Allow");
        EXPECT_EQ(button_label(dialog, ics::gtk::k_refuse), "Don't allow");
        gtk_dialog_response(GTK_DIALOG(dialog), c.response);
        settle();
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(find_dialog(), nullptr);
    }
}

TEST_F(ConsentDialog, AFetchWaitsOffTheMainThreadForTheStudentsAnswer) {
    fetchtest::Loopback lb;
    lb.server.http.Get("/feed.ics", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "text/calendar");
    });
    lb.server.start();
    TempDir dir;
    gtktest::LoopApp app;
    app.p.app_data = dir.path();
    auto hooks = lb.hooks();
    hooks.consent = ics::gtk::make_consent();
    ics::Service service(hooks);
    const std::string link = lb.url("cal.example.test", "/feed.ics");

    auto first = std::async(std::launch::async, [&] { return service.fetch(app, link); });
    GtkWidget* dialog = nullptr;
    while (!(dialog = find_dialog()))
        g_main_context_iteration(nullptr, TRUE);
    gtk_dialog_response(GTK_DIALOG(dialog), ics::gtk::k_allow);
    auto r = await(first);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(ics::read_approvals(dir.path()).size(), 1u);
}

TEST_F(ConsentDialog, ATestBuildAnswersTheDialogAheadWhenTold) {
    ::setenv("TUVORA_TEST_CONSENT_ANSWER", "allow", 1);
    std::optional<bool> answer;
    ics::gtk::make_consent()->ask("cal.example.com", [&answer](bool a) { answer = a; });
    EXPECT_EQ(answer, true);
    ::setenv("TUVORA_TEST_CONSENT_ANSWER", "deny", 1);
    ics::gtk::make_consent()->ask("cal.example.com", [&answer](bool a) { answer = a; });
    EXPECT_EQ(answer, false);
    ::unsetenv("TUVORA_TEST_CONSENT_ANSWER");
    EXPECT_EQ(find_dialog(), nullptr);
}
