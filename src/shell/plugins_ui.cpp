// Dialogs, the URL opener, events between windows, and the application, path and window queries.
#include "config.h"
#include "install.h"
#include "log.h"
#include "shell/glib_ptr.h"
#include "shell/plugins.h"
#include "shell/plugins_state.h"
#include "shell/shell.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

#include <cstdlib>

namespace shell {

namespace fs = std::filesystem;
using cmd::Args;
using cmd::Json;
using cmd::Mode;
using cmd::Outcome;

namespace {

// Only the events pages send each other pass, each from its own senders; those native code sends are
// never a page's to fake.
std::string event_refusal(const std::string& event, const std::string& label) {
    return fmt::format("event {} not allowed on window \"{}\"", event, label);
}

// No value means the real dialog is shown, while an empty string counts as a cancelled one, so
// callers must test the optional before they test the text. Without TUVORA_TEST_BUILD the
// environment is never read and the answer is always empty.
std::optional<std::string> test_dialog_answer() {
#ifdef TUVORA_TEST_BUILD
    // Test builds may answer the file dialog without showing it: a path, or "" for a cancelled dialog.
    if (const char* v = std::getenv("TUVORA_TEST_DIALOG_ANSWER"))
        return std::string(v);
#endif
    return std::nullopt;
}

// A missing key, a value of another type and JSON that is not an object all come back as "", so
// callers cannot tell an absent option from an empty one. The key is tested before it is indexed
// because the object is const and the lookup cannot insert it.
std::string opt_string(const Json& o, const char* key) {
    return o.is_object() && o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : std::string();
}

// "*.mp3" as a pattern matching letters of either case: "*.[mM][pP]3".
std::string caseless_pattern(const std::string& extension) {
    std::string out = "*.";
    for (char c : extension) {
        // Only ASCII letters get a bracket pair. Digits and the bytes of multi-byte UTF-8
        // characters are copied as they are, so "7z" becomes "*.7[zZ]" and an accented letter
        // still matches in one case only.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            out += c;
            continue;
        }
        // Setting bit 0x20 lowers an ASCII letter and leaves a lower-case one alone: 'P' is 0x50
        // and becomes 0x70, 'p'. The subtraction below then gives the capital back, 112 - 97 + 65
        // = 80.
        const char lower = static_cast<char>(c | 0x20);
        out += '[';
        out += lower;
        out += static_cast<char>(lower - 'a' + 'A');
        out += ']';
    }
    return out;
}

// Runs a native file chooser; answers the picked paths (empty when cancelled). The chooser is
// local-only, so every chosen item has a path.
std::vector<std::string> run_chooser(GtkWidget* parent, GtkFileChooserAction action, const Json& options) {
    // The test answer is returned before any GTK object is made, so it gives one path at most,
    // whatever "multiple" says.
    if (auto answer = test_dialog_answer())
        return answer->empty() ? std::vector<std::string>{} : std::vector<std::string>{*answer};
    std::string title = opt_string(options, "title");
    // GTK does not own a native dialog as it owns a top-level window, so the reference returned
    // here is ours and is held until the function returns. The two null labels ask for the default
    // button texts.
    Ref<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), parent ? GTK_WINDOW(parent) : nullptr, action, nullptr, nullptr));
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser.get());
    // value() throws on JSON that is not an object, so is_object() has to be tested first, here
    // and on the next line.
    bool multiple = options.is_object() && options.value("multiple", false);
    const bool caseless = options.is_object() && options.value("caseless", false);
    gtk_file_chooser_set_select_multiple(fc, multiple);
    // This matters only when saving; the open and folder actions ignore it.
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    std::string def = opt_string(options, "defaultPath");
    if (!def.empty()) {
        std::error_code ec;
        // An existing folder becomes the starting folder. Anything else is used only when saving,
        // and then only its last part: "/music/new/song.mp3" suggests the name "song.mp3" and
        // leaves the folder to the chooser. The error_code overload makes a path that cannot be
        // read count as no folder instead of throwing.
        if (fs::is_directory(def, ec))
            gtk_file_chooser_set_current_folder(fc, def.c_str());
        else if (action == GTK_FILE_CHOOSER_ACTION_SAVE)
            gtk_file_chooser_set_current_name(fc, fs::path(def).filename().c_str());
    }
    if (options.is_object() && options.contains("filters") && options["filters"].is_array()) {
        for (const auto& f : options["filters"]) {
            // A new filter has a floating reference that the chooser takes over in
            // gtk_file_chooser_add_filter, so it is not released here.
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, opt_string(f, "name").c_str());
            if (f.contains("extensions") && f["extensions"].is_array())
                for (const auto& e : f["extensions"])
                    if (e.is_string())
                        gtk_file_filter_add_pattern(
                            filter, (caseless ? caseless_pattern(e.get<std::string>()) : "*." + e.get<std::string>()).c_str());
            gtk_file_chooser_add_filter(fc, filter);
        }
    }
    std::vector<std::string> out;
    // This call blocks its caller but runs a nested main loop, so other events and queued
    // functions are handled before it returns. Code that calls run_chooser must expect shared
    // state to have changed meanwhile.
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser.get())) == GTK_RESPONSE_ACCEPT) {
        // Both the list and its strings belong to us. Each string goes to a temporary Text while
        // it is copied, so g_slist_free has only the links left to free.
        GSList* files = gtk_file_chooser_get_filenames(fc);
        for (GSList* l = files; l; l = l->next)
            out.emplace_back(Text(static_cast<char*>(l->data)).get());
        g_slist_free(files);
    }
    return out;
}

} // namespace

// The entry point for native code. Unlike the dialog commands it leaves the file scope alone, so a
// caller that wants the picks in scope has to add them itself. The action is fixed to opening
// files, so a "directory" option has no effect, and an unknown label gives a chooser without a
// parent window.
std::vector<std::string> choose_to_open(Shell& shell, const std::string& label, const cmd::Json& options) {
    return run_chooser(shell.gtk_window(label), GTK_FILE_CHOOSER_ACTION_OPEN, options);
}

void Plugins::register_ui() {
    auto& t = m_table;

    // Dialogs run on the main thread; a picked file or folder joins the file scope and is remembered.
    t.add("plugin:dialog|open", Mode::Sync, [this](const Args& a) -> Outcome {
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        bool directory = options.is_object() && options.value("directory", false);
        bool multiple = options.is_object() && options.value("multiple", false);
        auto picked = run_chooser(m_shell.gtk_window(a.caller()),
                                  directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                                  options);
        // add() stands on the left of || so that it runs for every picked path; the other way
        // round, the first path that enlarged the scope would stop the rest from being added. The
        // scope is then written once, however many paths were new.
        bool grew = false;
        for (const auto& p : picked)
            grew = m_scope->add(p, directory) || grew;
        if (grew)
            persist_scope();
        // The shape of the answer depends on the call: nothing when the dialog was cancelled, even
        // with "multiple", a list when "multiple" was set, and otherwise a single path.
        if (picked.empty())
            return cmd::ok();
        if (multiple)
            return cmd::ok(picked);
        return cmd::ok(picked.front());
    });
    t.add("plugin:dialog|save", Mode::Sync, [this](const Args& a) -> Outcome {
        auto options = TRY(a.opt<Json>("options")).value_or(Json::object());
        auto picked = run_chooser(m_shell.gtk_window(a.caller()), GTK_FILE_CHOOSER_ACTION_SAVE, options);
        if (picked.empty())
            return cmd::ok();
        // The path joins the scope before the page learns it, so it is already covered when the
        // page first uses it. It goes in as a file, not as a folder.
        if (m_scope->add(picked.front(), false))
            persist_scope();
        return cmd::ok(picked.front());
    });

    t.add("plugin:opener|open_url", Mode::Sync, [this](const Args& a) -> Outcome {
        auto url = TRY(a.req<std::string>("url"));
        // The permission check must come before the opener is reached. A refused address and a
        // failed opening both reach the page as errors, with different texts.
        if (!permissions::opener_allows(url))
            return cmd::fail(fmt::format("Not allowed to open url {}", url));
        auto r = m_opener->open(url);
        if (!r.ok())
            return cmd::fail(r.error());
        return cmd::ok();
    });

    t.add("plugin:event|emit", Mode::Sync, [this](const Args& a) -> Outcome {
        auto event = TRY(a.req<std::string>("event"));
        auto payload = TRY(a.opt<Json>("payload")).value_or(nullptr);
        // Permission is judged by the calling window's own label, not by anything in the
        // arguments. An absent payload has already become JSON null, so listeners get a value
        // either way.
        if (!permissions::event_allowed(event, a.caller()))
            return cmd::fail(event_refusal(event, a.caller()));
        m_shell.emit(event, payload);
        return cmd::ok();
    });
    t.add("plugin:event|emit_to", Mode::Sync, [this](const Args& a) -> Outcome {
        auto target = TRY(a.req<Json>("target"));
        auto event = TRY(a.req<std::string>("event"));
        auto payload = TRY(a.opt<Json>("payload")).value_or(nullptr);
        // The target may be a bare label or an object holding one: "main" and {"label": "main"}
        // both give "main".
        std::string label = target.is_string() ? target.get<std::string>() : opt_string(target, "label");
        // An empty label has to be refused here: it is the default of Shell::emit, the value plain
        // emit sends with, so passing it on would no longer name one window.
        if (label.empty())
            return cmd::fail("emit_to needs a window label");
        if (!permissions::event_allowed(event, a.caller()))
            return cmd::fail(event_refusal(event, a.caller()));
        m_shell.emit(event, payload, label);
        return cmd::ok();
    });

    t.add("plugin:app|name", Mode::Sync, [](const Args&) { return cmd::ok(std::string(config::k_product_name)); });
    t.add("plugin:app|version", Mode::Sync, [](const Args&) { return cmd::ok(install::running_version()); });
    t.add("plugin:app|identifier", Mode::Sync,
          [](const Args&) { return cmd::ok(std::string(config::k_identifier)); });

    t.add("plugin:path|resolve_directory", Mode::Sync, [this](const Args& a) -> Outcome {
        auto which = TRY(a.req<std::string>("directory"));
        const Paths& p = m_shell.paths();
        // The documents folder is optional. When it is absent the "Document" test fails and the
        // chain runs on to the error, as for an unknown name.
        fs::path dir;
        if (which == "AppData" || which == "AppLocalData")
            dir = p.app_data;
        else if (which == "AppConfig")
            dir = p.app_config;
        else if (which == "AppCache")
            dir = p.app_cache;
        else if (which == "AppLog")
            dir = p.app_log;
        else if (which == "Document" && p.documents)
            dir = *p.documents;
        else if (which == "Home")
            dir = p.home;
        else if (which == "Temp")
            dir = fs::temp_directory_path();
        else
            return cmd::fail(fmt::format("unknown directory {}", which));
        auto path = TRY(a.opt<std::string>("path"));
        if (path && !path->empty())
            dir /= *path;
        // Normalizing works on the text alone: "/a/b/../c" becomes "/a/c" without touching the
        // disk, and symbolic links are not followed.
        return cmd::ok(dir.lexically_normal().string());
    });
    t.add("plugin:path|join", Mode::Sync, [](const Args& a) -> Outcome {
        auto parts = TRY(a.req<std::vector<std::string>>("paths"));
        // Joining follows std::filesystem: a relative part is appended, but an absolute one
        // replaces all before it, so "/a", "b", "/c" gives "/c". An empty list gives "".
        fs::path out;
        for (const auto& p : parts)
            out /= p;
        return cmd::ok(out.lexically_normal().string());
    });
    t.add("plugin:path|normalize", Mode::Sync, [](const Args& a) -> Outcome {
        auto p = TRY(a.req<std::string>("path"));
        // "a/./b/.." gives "a/" with its trailing slash, "a/.." gives "." and an empty path stays
        // empty.
        return cmd::ok(fs::path(p).lexically_normal().string());
    });
    t.add("plugin:path|basename", Mode::Sync, [](const Args& a) -> Outcome {
        auto p = TRY(a.req<std::string>("path"));
        // A trailing slash means an empty last part: "/a/b.txt" gives "b.txt" but "/a/b/" gives
        // "".
        return cmd::ok(fs::path(p).filename().string());
    });
    t.add("plugin:path|dirname", Mode::Sync, [](const Args& a) -> Outcome {
        auto p = TRY(a.req<std::string>("path"));
        // "/a/b/" gives "/a/b", the root gives itself, and a bare file name gives "".
        return cmd::ok(fs::path(p).parent_path().string());
    });
    t.add("plugin:path|extname", Mode::Sync, [](const Args& a) -> Outcome {
        auto p = TRY(a.req<std::string>("path"));
        auto ext = fs::path(p).extension().string();
        // The leading dot is dropped, so "a.tar.gz" gives "gz". The empty case needs its own
        // branch because substr(1) throws on an empty string; ".bashrc" takes it, since a leading
        // dot alone starts no extension.
        return cmd::ok(ext.empty() ? ext : ext.substr(1));
    });
    t.add("plugin:path|is_absolute", Mode::Sync, [](const Args& a) -> Outcome {
        auto p = TRY(a.req<std::string>("path"));
        return cmd::ok(fs::path(p).is_absolute());
    });

    // Window queries read the calling window unless a label is given; no command changes a window.
    auto window_of = [this](const Args& a) -> util::Result<GtkWindow*> {
        // The lookup is checked before the cast, so each query below either gets a real window or
        // returns this error. The pointer is borrowed and should not be kept after the command.
        auto label = TRY(a.opt<std::string>("label")).value_or(a.caller());
        GtkWidget* w = m_shell.gtk_window(label);
        if (!w)
            return util::err(fmt::format("window not found: {}", label));
        return GTK_WINDOW(w);
    };
    t.add("plugin:window|get_all_windows", Mode::Sync, [this](const Args&) { return cmd::ok(m_shell.window_labels()); });
    // window_of is captured by value, here and in the queries below, because the commands stay in
    // the table after this function and its locals are gone.
    t.add("plugin:window|inner_size", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        // The size is that of the window's content, in GTK's logical pixels, and is multiplied by
        // the scale to give device pixels: 800 by 600 at scale 2 is answered as 1600 by 1200. A
        // window without content answers 0 by 0.
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
        int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
        int width = child ? gtk_widget_get_allocated_width(child) : 0;
        int height = child ? gtk_widget_get_allocated_height(child) : 0;
        return cmd::ok({{"width", width * scale}, {"height", height * scale}});
    });
    t.add("plugin:window|outer_size", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        int width = 0, height = 0;
        gtk_window_get_size(w, &width, &height);
        int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
        return cmd::ok({{"width", width * scale}, {"height", height * scale}});
    });
    t.add("plugin:window|scale_factor", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        return cmd::ok(gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    });
    t.add("plugin:window|is_focused", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        // gboolean is a plain int, so the cast is what makes the answer a JSON true or false
        // instead of 1 or 0. The queries below do the same.
        return cmd::ok(static_cast<bool>(gtk_window_is_active(w)));
    });
    t.add("plugin:window|is_visible", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        return cmd::ok(static_cast<bool>(gtk_widget_is_visible(GTK_WIDGET(w))));
    });
    t.add("plugin:window|is_maximized", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        return cmd::ok(static_cast<bool>(gtk_window_is_maximized(w)));
    });
    t.add("plugin:window|is_decorated", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        return cmd::ok(static_cast<bool>(gtk_window_get_decorated(w)));
    });
    t.add("plugin:window|is_resizable", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        return cmd::ok(static_cast<bool>(gtk_window_get_resizable(w)));
    });
    t.add("plugin:window|title", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        // GTK returns null for a window that never had a title, and a std::string must not be
        // built from null.
        const char* title = gtk_window_get_title(w);
        return cmd::ok(std::string(title ? title : ""));
    });
    t.add("plugin:window|theme", Mode::Sync, [](const Args&) -> Outcome {
        // This reads one setting for the whole application, so no window label is looked at.
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return cmd::ok(dark ? "dark" : "light");
    });
    t.add("plugin:window|start_dragging", Mode::Sync, [window_of](const Args& a) -> Outcome {
        GtkWindow* w = TRY(window_of(a));
        // The command comes from a page and carries no GDK event, so the pointer's position in
        // root coordinates, which the drag needs, is asked of the device, and the current time
        // stands in for an event time. Without a seat or pointer the drag starts from 0, 0.
        GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        int x = 0, y = 0;
        if (pointer)
            gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(w, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
        return cmd::ok();
    });
}

} // namespace shell
