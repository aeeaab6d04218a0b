/*
 * Asks the student about a new calendar server and turns the outcome into a single call of the
 * caller's callback. The Consent made here hands each question to show_consent, unless a test
 * build has an answer prepared, which is given at once. The callback is held on the heap by the
 * dialog's signal connection, so it lasts as long as the dialog and is freed with it.
 */
#include "ics/gtk.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <optional>

namespace ics::gtk {
namespace {

// Nothing means the dialog must be shown: the variable is unset or empty, or the build has no test
// code.
std::optional<bool> test_answer() {
#ifdef TUVORA_TEST_BUILD
    // End-to-end tests cannot reach a GTK dialog through WebDriver; a test build can answer it ahead.
    if (const char* v = std::getenv("TUVORA_TEST_CONSENT_ANSWER"); v && *v)
        return std::string_view(v) == "allow";
#endif
    return std::nullopt;
}

class Dialog final : public Consent {
  public:
    void ask(const std::string& host_key, std::function<void(bool)> done) override {
        if (auto answer = test_answer()) {
            done(*answer);
            return;
        }
        show_consent(host_key, std::move(done));
    }
};

} // namespace

std::shared_ptr<Consent> make_consent() {
    return std::make_shared<Dialog>();
}

GtkWidget* show_consent(const std::string& host_key, std::function<void(bool)> done) {
    const std::string title(k_consent_title);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s", title.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             consent_message(host_key).c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Don't allow", k_refuse);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Allow", k_allow);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);

    // The answer is given once, whether by a button, by closing the window or by destroying it.
    auto* answer = new std::function<void(bool)>(std::move(done));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
            auto* fn = static_cast<std::function<void(bool)>*>(data);
            if (*fn) {
                // Emptying the stored function first marks the question as answered, so the
                // release handler below does not answer again when the dialog is destroyed.
                auto call = std::exchange(*fn, nullptr);
                call(response == k_allow);
            }
            gtk_widget_destroy(GTK_WIDGET(d));
        }),
        answer,
        +[](gpointer data, GClosure*) {
            // Runs when the connection is dropped with the dialog. A function still set here means
            // no response ever came, which counts as a refusal.
            auto* fn = static_cast<std::function<void(bool)>*>(data);
            if (*fn)
                (*fn)(false);
            delete fn;
        },
        GConnectFlags(0));
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    return dialog;
}

} // namespace ics::gtk
