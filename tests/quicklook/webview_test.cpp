// Sanitised preview pages rendered in a real web view with no page policy at all: the crafted inputs
// must run no script and request nothing, so the sanitiser does not lean on the viewer's policy.
#include "quicklook/css.h"
#include "quicklook/html.h"
#include "util/files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>
#include <vector>

using namespace quicklook;

// Fontconfig, the script engine and the D-Bus library (which the web view's accessibility bridge
// connects through) keep allocations for the life of the process; they are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libdbus-1.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

namespace {

// A closed loopback port that browsers do not block by number, so a request shows as it starts.
const char* const base_uri = "http://127.0.0.1:47/preview/";

struct Probe {
    int dialogs = 0;
    std::vector<std::string> requests;
    bool finished = false;
};

gboolean on_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer data) {
    ++static_cast<Probe*>(data)->dialogs;
    return TRUE;
}

void on_resource(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer data) {
    const std::string uri = webkit_uri_request_get_uri(request);
    // The page itself arrives under its base address; an inlined picture is no request.
    if (uri != base_uri && !uri.starts_with("data:image/"))
        static_cast<Probe*>(data)->requests.push_back(uri);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED)
        static_cast<Probe*>(data)->finished = true;
}

// The program's command scheme, as a page rendered without a policy could reach it (the request is
// seen as it starts, above).
void on_ipc(WebKitURISchemeRequest* request, gpointer) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

std::string page_of(std::string_view html) {
    const DirAttachments attachments(TUVORA_FIXTURES "/quicklook/output");
    Inliner inliner(attachments, 50'331'648);
    const Parsed parsed = parse(html, attachments);
    return "<!DOCTYPE html><html><head><style>" + cleaned_styles(parsed.styles, inliner) + "</style></head><body" +
           attrs_html("body", parsed.body_attrs, inliner) + ">" + emit(parsed.body, inliner) + "</body></html>";
}

class Viewer {
  public:
    Viewer() {
        m_context = webkit_web_context_new_ephemeral();
        webkit_web_context_register_uri_scheme(m_context, "ipc", on_ipc, nullptr, nullptr);
        m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context, nullptr));
        g_signal_connect(m_view, "script-dialog", G_CALLBACK(on_dialog), &m_probe);
        g_signal_connect(m_view, "resource-load-started", G_CALLBACK(on_resource), &m_probe);
        g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load), &m_probe);
        m_window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(m_window), 800, 600);
        gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
        gtk_widget_show_all(m_window);
    }
    ~Viewer() {
        gtk_widget_destroy(m_window);
        g_object_unref(m_context);
    }

    // Loads one page and returns what it did by the time it finished loading (picture error handlers
    // have run by then).
    Probe render(const std::string& html) {
        m_probe = Probe{};
        webkit_web_view_load_html(m_view, html.c_str(), base_uri);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!m_probe.finished && std::chrono::steady_clock::now() < give_up)
            g_main_context_iteration(nullptr, TRUE);
        EXPECT_TRUE(m_probe.finished) << "the page never finished loading";
        return m_probe;
    }

  private:
    Probe m_probe;
    WebKitWebContext* m_context = nullptr;
    WebKitWebView* m_view = nullptr;
    GtkWidget* m_window = nullptr;
};

} // namespace

TEST(PreviewInWebView, CraftedPagesRunNothingAndRequestNothing) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    const auto text = util::read_text(TUVORA_FIXTURES "/quicklook/crafted.json");
    ASSERT_TRUE(text.has_value());
    const auto crafted = nlohmann::json::parse(*text).get<std::vector<std::string>>();
    Viewer viewer;

    // The same view shows what an unsanitised page does, so a quiet result means something.
    const Probe raw = viewer.render("<img src=x onerror=alert(1)><img src=ipc://localhost/y>"
                                    "<div style=\"background-image:-webkit-image-set('z.png' 1x)\">t</div>");
    EXPECT_EQ(raw.dialogs, 1);
    EXPECT_EQ(raw.requests.size(), 3u) << ::testing::PrintToString(raw.requests);

    for (const auto& input : crafted) {
        SCOPED_TRACE(input);
        const Probe probe = viewer.render(page_of(input));
        EXPECT_EQ(probe.dialogs, 0);
        EXPECT_TRUE(probe.requests.empty()) << probe.requests.front();
    }
}
