#include "lib.h"

#include "account.h"
#include "ai_route.h"
#include "assets.h"
#include "canvas.h"
#include "office.h"
#include "quicklook.h"
#include "reveal.h"
#include "claude.h"
#include "companion/gtk.h"
#include "companion/reminders.h"
#include "companion/windows.h"
#include "config.h"
#include "haptics.h"
#include "help.h"
#include "ics.h"
#include "ics/gtk.h"
#include "install.h"
#include "key_check.h"
#include "log.h"
#include "notch.h"
#include "notch/host.h"
#include "notch/panel.h"
#include "point/gtk.h"
#include "point/ocr.h"
#include "point/x11.h"
#include "providers.h"
#include "secrets.h"
#include "secrets/libsecret.h"
#include "settings.h"
#include "shell/opener.h"
#include "shell/desktop.h"
#include "shell/plugins.h"
#include "shell/shell.h"
#include "lifecycle.h"
#include "recordings.h"
#include "refs.h"
#include "refs/gtk.h"
#include "speech.h"
#include "tutorial.h"
#include "voice.h"
#include "voice/pack.h"
#include "window.h"

#ifdef TUVORA_TEST_BUILD
#include "test_commands.h"
#endif

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <future>
#include <string>
#include <vector>
#include <cstdlib>
#include <exception>
#include <future>
#include <thread>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace app_lib {
namespace {

constexpr std::size_t k_context_stack = 8 * 1024 * 1024;

bool test_switch([[maybe_unused]] const char* name) {
#ifdef TUVORA_TEST_BUILD
    const char* v = std::getenv(name);
    return v && *v == '1';
#else
    return false;
#endif
}

shell::Context build_context() {
    if (test_switch("TUVORA_TEST_CONTEXT_FAIL"))
        throw std::runtime_error("the configuration was refused for this test");
    shell::Context ctx{config::built_in(), &assets::embedded()};
    if (test_switch("TUVORA_TEST_NO_MAIN"))
        ctx.config.windows.clear();
    return ctx;
}

// The context is built on a thread of its own with a large stack, and waited for at once.
shell::Context context_on_thread() {
    struct Job {
        std::optional<shell::Context> context;
        std::string failure;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, k_context_stack);
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            pthread_setname_np(pthread_self(), "tuvora-context");
            try {
                j->context = build_context();
            } catch (const std::exception& e) {
                j->failure = e.what();
            } catch (...) {
                j->failure = "unknown failure";
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        std::fprintf(stderr, "tuvora: unable to create thread with 8MiB stack\n");
        std::exit(101);
    }
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "tuvora: the generated context failed during its creation: %s\n", job.failure.c_str());
        std::fflush(stderr);
        _exit(101);
    }
    return std::move(*job.context);
}

// This program's executable and arguments, for a restart.
std::vector<std::string> own_arguments() {
    std::vector<std::string> args;
    gchar* contents = nullptr;
    gsize len = 0;
    if (g_file_get_contents("/proc/self/cmdline", &contents, &len, nullptr)) {
        std::string all(contents, len);
        g_free(contents);
        for (size_t pos = 0; pos < all.size();) {
            size_t end = all.find('\0', pos);
            if (end == std::string::npos)
                end = all.size();
            args.push_back(all.substr(pos, end - pos));
            pos = end + 1;
        }
    }
    // The program's path as it was at start-up: after an update has replaced the install folder, that
    // path names the new program, while /proc/self/exe would name the set-aside old copy.
    if (auto exe = install::executable_path()) {
        if (args.empty())
            args.push_back(exe->string());
        else
            args[0] = exe->string();
    }
    return args;
}

// Reminders show through the desktop's notification service.
struct DesktopNotifier final : companion::Notifier {
    util::Result<void> show(const std::string& title, const std::string& body) override {
        return shell::notify(title, body);
    }
};

} // namespace

namespace {

point::Deps point_deps(std::shared_ptr<point::InputSource> input, std::shared_ptr<point::WindowSystem> windows) {
    point::Deps d;
    d.input = std::move(input);
    d.windows = std::move(windows);
    d.recognizer = point::ocr::tesseract();
    d.overlay = std::make_shared<point::Overlay>();
    d.clock = point::steady_clock();
    return d;
}

// Point-and-ask and the screenshot on the session's display: GDK's scale turns root pixels into the
// points the interface uses. Under Wayland neither can see other windows.
void open_point(Services& services, shell::Shell& sh) {
    int scale = gdk_window_get_scale_factor(gdk_get_default_root_window());
    bool wayland = point::x11::wayland_session(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
    std::shared_ptr<point::InputSource> input = point::no_input();
    std::shared_ptr<point::WindowSystem> windows = point::x11::no_windows();
    if (!wayland) {
        auto reader = point::x11::open_input(scale);
        if (reader.ok())
            input = std::move(reader).value();
        else
            tlog::warn("point", "{}", reader.error());
        windows = point::x11::open_windows({}, scale, static_cast<long>(getpid()));
    }
    services.point->deps() = point_deps(input, windows);
    std::weak_ptr<point::Runtime> runtime = services.point;
    services.point->deps().overlay = point::gtk::overlay(sh, [runtime, &sh](std::vector<point::Pointer> lasso) {
        if (auto r = runtime.lock())
            r->lasso_done(sh, std::move(lasso));
    });
    services.screen->windows = windows;
    services.screen->picker = [scale] { return point::x11::open_picker({}, scale); };
    services.screen->popover.hide = [&sh] {
        // Window calls belong to the main thread; the pick waits until the popover is out of the way.
        std::promise<bool> hidden;
        auto done = hidden.get_future();
        sh.post_main([&sh, &hidden] {
            GtkWidget* w = sh.gtk_window("wemi-popover");
            if (w)
                gtk_widget_hide(w);
            hidden.set_value(w != nullptr);
        });
        return done.get();
    };
    services.screen->popover.show_and_focus = [&sh] {
        sh.post_main([&sh] {
            if (GtkWidget* w = sh.gtk_window("wemi-popover")) {
                gtk_widget_show(w);
                gtk_window_present(GTK_WINDOW(w));
            }
        });
    };
}

// The card window of point-and-ask, then the runtime; without the card there is no point-and-ask.
void start_point(Services& services, shell::Shell& sh, std::shared_ptr<window::Opener> opener) {
    window::Request card;
    card.config.label = point::k_card;
    card.config.url = "index.html?surface=point";
    card.config.title = "Wemi";
    card.config.width = 380;
    card.config.height = 220;
    card.config.resizable = false;
    card.config.decorations = false;
    card.config.center = false;
    card.config.visible = false;
    card.config.focus = false;
    card.config.skip_taskbar = true;
    card.config.always_on_top = true;
    card.config.process_group = std::string(companion::k_process_group);
    card.config.accelerated = false;
    auto built = sh.build(window::attach_handlers(std::move(opener), std::move(card)));
    if (!built.ok()) {
        tlog::warn("point", "the Point and ask card could not be built ({})", built.error());
        return;
    }
    if (GtkWidget* w = sh.gtk_window(point::k_card))
        gtk_window_stick(GTK_WINDOW(w));
    services.point->deps().overlay->round_card();
    services.point->start(sh, [](std::function<void()> poll) {
        try {
            std::thread(std::move(poll)).detach();
        } catch (const std::system_error&) {
            // Point-and-ask stays silent; the rest of the program runs on.
        }
    });
}

} // namespace

Services::Services(std::unique_ptr<secrets::Backend> keyring_backend)
    : keyring(std::move(keyring_backend)),
      point(std::make_shared<point::Runtime>(point_deps(point::no_input(), point::x11::no_windows()))),
      screen(std::make_shared<screen::Deps>()), speech_file(speech_file::program_service()) {
    screen->windows = point::x11::no_windows();
    screen->picker = [] { return point::x11::open_picker(); };
}

void register_commands(cmd::Table& table, Services& services) {
    point::register_commands(table, services.point);
    screen::register_commands(table, services.screen);
    recordings::register_commands(table);
    lifecycle::register_commands(table);
    speech::register_commands(table);
    speech_file::register_commands(table, services.speech_file);
    haptics::register_commands(table);
    settings::register_commands(table);
    notch::register_commands(table);
    companion::register_reminders(table, std::make_shared<DesktopNotifier>());
    companion::register_window_commands(table);
    secrets::register_commands(table, services.keyring);
    settings::register_key_check(table, services.keyring);
    providers::register_commands(table, services.keyring);
    auto session = [&account = services.account](App& app) { return account.account_session(app); };
    ai_route::Server server;
    server.session = session;
    ai_route::register_commands(table, services.keyring, std::move(server));
    claude::Settings stream;
    stream.session = session;
    claude::register_commands(table, services.keyring, std::move(stream));
    account::register_commands(table, services.account);
    help::register_commands(table, help::default_route(), services.account);
    tutorial::register_commands(table);
    install::register_commands(table);
    canvas::register_commands(table, services.keyring);
    ics::register_commands(table, std::make_shared<ics::Service>(ics::Hooks::system(ics::gtk::make_consent())));
    refs::register_commands(table, std::make_shared<refs::Service>(ics::Hooks::system(nullptr),
                                                                   refs::gtk::make_clipboard()));
    office::register_commands(table);
    reveal::register_commands(table);
    quicklook::register_commands(table);
    voice::register_commands(table);
    // The voice download's stop has no body of its own: it raises the flag the download reads.
    table.add("voice_download_cancel", cmd::Mode::Sync, [](const cmd::Args&) -> cmd::Outcome {
        voice::pack::CANCEL.store(true);
        return cmd::ok();
    });
#ifdef TUVORA_TEST_BUILD
    register_test_commands(table);
#endif
}

void run() {
    tlog::init_from_env();
    if (!shell::init_toolkit()) {
        std::fprintf(stderr, "tuvora: could not run: no display to open windows on\n");
        std::exit(1);
    }
    // Made once and never destroyed: worker threads may still use them while the process ends.
    // The keyring is the Secret Service on the session bus; nothing connects until the first call.
    static Services services(secrets::libsecret::make_backend());
    static cmd::Table table;
    register_commands(table, services);

    shell::Hooks hooks;
    hooks.content_terminated = [](App& app, const std::string& label) { speech::end_for_webview(app, label, true); };
    hooks.page_load = [](App& app, const std::string& label, bool started) {
        tlog::debug("app_lib", "page load {} in {}", started ? "started" : "finished", label);
        speech::end_for_webview(app, label, started);
    };
    // Closing "main" hides it while the tray can bring it back; otherwise it asks to quit, through the
    // same exit request as every other way out.
    hooks.close_requested = [](App& app, const std::string& label) {
        return companion::on_close_requested(app, label);
    };
    hooks.focus_out = [](App& app, const std::string& label) { companion::on_focus_out(app, label); };

    auto shell = std::make_unique<shell::Shell>(context_on_thread(), table, std::move(hooks));
    open_point(services, *shell);
    auto opener = shell::make_opener();
    shell::Plugins plugins(*shell, opener);
    shell->set_plugin_router([&plugins](cmd::Call& call, cmd::Reply& reply) { return plugins.route(call, reply); });

    shell::Shell* sh = shell.get();
    // File transcription's dialog is the dialog plug-in's, shown on the main thread over the caller.
    services.speech_file->choose = [sh](App&, const std::string& caller,
                                        const cmd::Json& options) -> util::Result<std::optional<std::filesystem::path>> {
        auto promise = std::make_shared<std::promise<std::vector<std::string>>>();
        auto future = promise->get_future();
        sh->post_main([sh, promise, caller, options] { promise->set_value(shell::choose_to_open(*sh, caller, options)); });
        try {
            auto picked = future.get();
            if (picked.empty())
                return std::optional<std::filesystem::path>{};
            return std::optional<std::filesystem::path>{picked.front()};
        } catch (const std::future_error&) {
            return util::err(speech_file::k_unknown);
        }
    };
    sh->set_exit_handler([sh](std::optional<int> code) {
        lifecycle::Hooks h;
        h.set_quitting = [] { companion::QUITTING.store(true, std::memory_order_release); };
        h.begin_stop_speech = speech::begin_stop_main_session;
        h.exit_task = [sh](int c) {
            sh->spawn([sh, c] {
                recordings::settle_for_exit(*sh);
                sh->request_exit(c);
            });
        };
        return lifecycle::on_exit_request(code, h) == lifecycle::Decision::Proceed;
    });
    // Interrupts, termination (also how a desktop session ends its programs) and hang-ups become
    // exit requests, so none of them can skip saving a live recording.
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        g_unix_signal_add(
            sig,
            [](gpointer s) -> gboolean {
                static_cast<shell::Shell*>(s)->request_exit(0);
                return G_SOURCE_CONTINUE;
            },
            sh);

    // What the set-up step makes lives until the process ends.
    std::unique_ptr<shell::Tray> tray;
    std::unique_ptr<shell::GlobalShortcut> shortcut;
    int code = shell->run([&]() -> util::Result<void> {
        TRY_VOID(window::build_main(*shell, shell->context().config, opener));
        companion::install_windows(std::make_shared<companion::gtk::ShellWindows>(*shell));
        companion::first_placement(shell->paths());
        // Wemi's windows, the menu-bar item, the shortcut, the notch card and point-and-ask follow once
        // the main window's page has loaded: built now, they slow the start of the page the student
        // waits for.
        shell->after_first_load([&] { return companion::gtk::build_windows(*shell, opener); });
        shell->after_first_load([&]() -> util::Result<void> {
            tray = TRY(companion::gtk::build_tray(*shell));
            shortcut = companion::gtk::register_shortcut(*shell);
            return {};
        });
        shell->after_first_load([&]() -> util::Result<void> {
            notch::gtk::install_card(*shell);
            notch::apply(*shell);
            return {};
        });
        shell->after_first_load([&]() -> util::Result<void> {
            start_point(services, *shell, opener);
            return {};
        });
        return {};
    });
    std::fflush(stdout);
    std::fflush(stderr);
    if (shell->restarting()) {
        // The exit is complete: start the program again with the same arguments, and end this one.
        std::vector<std::string> args = own_arguments();
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, nullptr);
        code = 0;
    }
    // Worker threads may still be inside long calls; the process ends here without unwinding them.
    _exit(code);
}

} // namespace app_lib
