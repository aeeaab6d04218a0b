#include "test_commands.h"

#include "app.h"
#include "companion/windows.h"
#include "notch/drops.h"
#include "notch/panel.h"
#include "shell/shell.h"
#include "speech.h"
#include "util/files.h"
#include "window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <numbers>
#include <optional>
#include <thread>

namespace app_lib {

namespace {

// A channel nobody listens to, for a session opened by a test rather than a page.
struct Discard : cmd::Channel {
    void send(const cmd::Json&) override {}
};

// Two seconds of a 440 Hz tone as a 16-bit mono 48 kHz WAV file, the microphone of test recordings.
std::string tone_wav() {
    constexpr std::uint32_t rate = 48000, frames = 2 * rate;
    std::string out = "RIFF";
    auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    put(36 + 2 * frames, 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    out += "data";
    put(2 * frames, 4);
    for (std::uint32_t i = 0; i < frames; ++i)
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440.0 * i / rate))), 2);
    return out;
}

// Calls another command of the table as the calling window would, and waits for its answer.
cmd::Outcome call_as_caller(const cmd::Table& table, const cmd::Args& a, std::string name, cmd::Json args) {
    auto promise = std::make_shared<std::promise<cmd::Outcome>>();
    auto answer = promise->get_future();
    args["onEvent"] = {{"__channel", 0u}};
    cmd::Call call;
    call.name = std::move(name);
    call.payload = std::move(args);
    call.caller = a.caller();
    call.app = &a.app();
    call.open_channel = [](std::uint64_t) -> cmd::ChannelPtr { return std::make_shared<Discard>(); };
    cmd::Reply reply([promise](cmd::Outcome o) { promise->set_value(std::move(o)); });
    if (!table.dispatch(std::move(call), reply))
        return cmd::fail("no such command");
    return answer.get();
}

// What the screen shows where the notch card stands, written to `path` as a PNG, and set against the
// card's look drawn at scale 1: of the pixels the look paints fully (`opaque`), how many the screen
// shows more than a little otherwise (`differing`). Text may be hinted differently on the screen.
cmd::Outcome grab_card(const notch::gtk::CardProbe& probe, const std::string& path) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), probe.x, probe.y, probe.width, probe.height);
    if (!shot)
        return cmd::fail("the card is not on the screen");
    std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> shot_ref(shot, g_object_unref);
    GError* error = nullptr;
    if (!gdk_pixbuf_save(shot, path.c_str(), "png", &error, nullptr)) {
        std::string why = error ? error->message : "unknown error";
        g_clear_error(&error);
        return cmd::fail("could not write the grab: " + why);
    }
    cairo_surface_t* drawn = notch::gtk::draw_card(1);
    if (!drawn)
        return cmd::fail("the card has no look to draw");
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> drawn_ref(drawn, cairo_surface_destroy);
    const int width = std::min(cairo_image_surface_get_width(drawn), gdk_pixbuf_get_width(shot));
    const int height = std::min(cairo_image_surface_get_height(drawn), gdk_pixbuf_get_height(shot));
    const unsigned char* look = cairo_image_surface_get_data(drawn);
    const int look_stride = cairo_image_surface_get_stride(drawn);
    const guchar* screen = gdk_pixbuf_read_pixels(shot);
    const int screen_stride = gdk_pixbuf_get_rowstride(shot);
    const int channels = gdk_pixbuf_get_n_channels(shot);
    std::int64_t opaque = 0, differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t argb = 0;
            std::memcpy(&argb, look + y * look_stride + x * 4, 4);
            if (argb >> 24 != 0xff)
                continue;
            ++opaque;
            const guchar* p = screen + y * screen_stride + x * channels;
            const int channel[3] = {int((argb >> 16) & 0xff), int((argb >> 8) & 0xff), int(argb & 0xff)};
            for (int c = 0; c < 3; ++c)
                if (std::abs(channel[c] - int(p[c])) > 40) {
                    ++differing;
                    break;
                }
        }
    return cmd::ok({{"width", width}, {"height", height}, {"opaque", opaque}, {"differing", differing}});
}

// Sends a message that the web process extension of a test build answers with a boolean to the
// page of the window `label`, and waits for the answer (none when there is no such page, or no
// answer within 30 s).
std::optional<bool> ask_extension(App& app, const std::string& label, const char* message) {
    auto done = std::make_shared<std::promise<std::optional<bool>>>();
    auto answer = done->get_future();
    app.post_main([&app, label, message, done] {
        auto* shell = dynamic_cast<shell::Shell*>(&app);
        WebKitWebView* web = shell ? shell->web_view(label) : nullptr;
        if (!web) {
            done->set_value(std::nullopt);
            return;
        }
        webkit_web_view_send_message_to_page(
            web, webkit_user_message_new(message, nullptr), nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<std::promise<std::optional<bool>>>> done(
                    static_cast<std::shared_ptr<std::promise<std::optional<bool>>>*>(data));
                WebKitUserMessage* back =
                    webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
                GVariant* params = back ? webkit_user_message_get_parameters(back) : nullptr;
                if (params && g_variant_is_of_type(params, G_VARIANT_TYPE_BOOLEAN))
                    (*done)->set_value(g_variant_get_boolean(params) != FALSE);
                else
                    (*done)->set_value(std::nullopt);
                if (back)
                    g_object_unref(back);
            },
            new std::shared_ptr<std::promise<std::optional<bool>>>(done));
    });
    if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

} // namespace

void register_test_commands(cmd::Table& t) {
    using cmd::Args;
    using cmd::Mode;
    t.add("test_echo", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto value = TRY(a.req<cmd::Json>("value"));
        return cmd::ok(std::move(value));
    });
    t.add("test_echo_async", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto value = TRY(a.req<cmd::Json>("value"));
        return cmd::ok(std::move(value));
    });
    t.add("test_noop", Mode::Sync, [](const Args&) { return cmd::ok(); });
    t.add("test_noop_async", Mode::Async, [](const Args&) { return cmd::ok(); });
    t.add("test_fail", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto message = TRY(a.req<std::string>("message"));
        return cmd::fail(message);
    });
    t.add("test_bytes", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto mib = TRY(a.req<std::uint32_t>("mib"));
        cmd::Bytes bytes(static_cast<std::size_t>(mib) << 20);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>((i * 31 + 7) & 0xff);
        return cmd::ok_bytes(std::move(bytes));
    });
    t.add("test_raw_echo", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto bytes = TRY(a.raw());
        return cmd::ok_bytes(std::move(bytes));
    });
    t.add("test_channel", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto count = TRY(a.req<std::uint32_t>("count"));
        auto channel = TRY(a.channel("onEvent"));
        for (std::uint32_t i = 0; i < count; ++i)
            channel->send({{"kind", "n"}, {"i", i}});
        return cmd::ok(count);
    });
    t.add("test_slow", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto ms = TRY(a.req<std::uint32_t>("ms"));
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return cmd::ok(ms);
    });
    t.add("test_emit", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto event = TRY(a.req<std::string>("event"));
        auto payload = TRY(a.req<cmd::Json>("payload"));
        auto label = TRY(a.opt<std::string>("label"));
        a.app().emit(event, payload, label.value_or(""));
        return cmd::ok();
    });
    t.add("test_served_assets", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto* shell = dynamic_cast<shell::Shell*>(&a.app());
        return cmd::ok(shell ? cmd::Json(shell->served_assets()) : cmd::Json::array());
    });
    // How byte answers reached pages: read from shared memory by the web process extension or fetched.
    t.add("test_byte_routes", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto* shell = dynamic_cast<shell::Shell*>(&a.app());
        auto routes = shell ? shell->byte_routes() : shell::Shell::ByteRoutes{};
        return cmd::ok(cmd::Json{{"shared", routes.shared}, {"fetched", routes.fetched}});
    });
    // How many replies to pages were made after their message's script context had gone idle.
    t.add("test_late_replies", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto* shell = dynamic_cast<shell::Shell*>(&a.app());
        return cmd::ok(shell ? shell->late_replies() : 0);
    });
    // Starts or stops a live session that records lecture "rec-20260105-090000" (unless another id is
    // given), owned by the calling window, so that the exit handshake and the recording store can be
    // seen end to end without a page's speech layer. Unless the run names a test microphone, it hears
    // a tone: an idle sound server's monitor delivers too unevenly to count on a second of audio.
    t.add("test_recording_live", Mode::Async, [&t](const Args& a) -> cmd::Outcome {
        auto live = TRY(a.req<bool>("live"));
        auto id = TRY(a.opt<std::string>("id"));
        static std::atomic<std::uint64_t> session{0};
        if (!live) {
            auto stop = call_as_caller(t, a, "speech_stop", {{"session", session.load()}});
            return stop.ok() ? cmd::ok() : stop;
        }
        if (!std::getenv("TUVORA_TEST_MIC_WAV")) {
            const auto wav = a.app().paths().app_data / "test-microphone.wav";
            std::error_code ec;
            std::filesystem::create_directories(wav.parent_path(), ec);
            auto written = util::write_whole(wav, tone_wav(), util::Access::Private);
            if (!written.ok())
                return cmd::fail(written.error());
            speech::set_test_microphone(wav.string());
        }
        auto started = call_as_caller(t, a, "speech_start", {{"record", id.value_or("rec-20260105-090000")}});
        if (!started.ok())
            return started;
        session.store(std::get<cmd::Json>(started.value())["session"].get<std::uint64_t>());
        // A second of sound at least, so there is audio to keep however soon the recording ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        return cmd::ok();
    });
    // Appends a line to marks.log in the home folder: what a page did, readable after the program ends.
    t.add("test_mark", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto text = TRY(a.req<std::string>("text"));
        std::ofstream(a.app().paths().home / "marks.log", std::ios::app) << text << "\n";
        return cmd::ok();
    });
    // Has the calling page's content process collect its unreachable script objects in full and hand
    // the memory its allocators hold free back to the system; answers whether it could.
    t.add("test_collect_garbage", Mode::Async, [](const Args& a) -> cmd::Outcome {
        if (ask_extension(a.app(), a.caller(), "tuvora-test-collect") != true)
            return cmd::fail("the page's content process did not collect");
        return cmd::ok();
    });
    // Whether the calling page's content process runs its scripts with the engine's optimising
    // compilers: {"optimising": bool}.
    t.add("test_script_engine", Mode::Async, [](const Args& a) -> cmd::Outcome {
        auto optimising = ask_extension(a.app(), a.caller(), "tuvora-test-engine");
        if (!optimising)
            return cmd::fail("the page's content process did not answer");
        return cmd::ok({{"optimising", *optimising}});
    });
    // What the bridge holds for the calling page: the channels native code still streams into and
    // the byte answers stashed for it.
    t.add("test_bridge_held", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto* shell = dynamic_cast<shell::Shell*>(&a.app());
        auto held = shell ? shell->held(a.caller()) : shell::Shell::Held{};
        return cmd::ok(cmd::Json{{"channels", held.channels}, {"stashed", held.stashed}});
    });
    t.add("test_caller", Mode::Sync, [](const Args& a) { return cmd::ok(a.caller()); });
    // Holds a real file as a drop on the card would, until the card's drop handlers exist.
    t.add("test_hold_file", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto path = TRY(a.req<std::string>("path"));
        auto held = notch::hold(path);
        if (!held)
            return cmd::fail("that file has no usable name");
        return cmd::ok({{"token", held->token}, {"name", held->name}});
    });
    // The notch card as the desktop sees it; with `png`, its look is also drawn there at `scale`; with
    // `grab`, what the screen shows where the card stands is written there (see grab_card).
    t.add("test_notch_card", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto probe = notch::gtk::probe_card();
        if (!probe)
            return cmd::fail("there is no notch card");
        const auto png = TRY(a.opt<std::string>("png"));
        const auto scale = TRY(a.opt<double>("scale")).value_or(1);
        if (png && !notch::gtk::snapshot_card(png->c_str(), int(scale)))
            return cmd::fail("the card has no look to draw");
        cmd::Json buttons = cmd::Json::array();
        for (const auto& b : probe->buttons)
            buttons.push_back({{"x", b.x}, {"y", b.y}, {"width", b.width}, {"height", b.height}});
        cmd::Json out{{"visible", probe->visible}, {"x", probe->x}, {"y", probe->y}, {"width", probe->width},
                      {"height", probe->height}, {"phase", probe->phase}, {"name", probe->name},
                      {"buttons", buttons}};
        if (const auto grab = TRY(a.opt<std::string>("grab"))) {
            auto grabbed = grab_card(*probe, *grab);
            if (!grabbed.ok())
                return grabbed;
            out["grabbed"] = std::get<cmd::Json>(grabbed.value());
        }
        return cmd::ok(out);
    });
    // File URIs dropped on the notch card at `x` points from its left edge.
    t.add("test_notch_drop", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto uris = TRY(a.req<std::vector<std::string>>("uris"));
        auto x = TRY(a.req<double>("x"));
        return cmd::ok(notch::gtk::feed_drop(uris, x));
    });
    // A window as the desktop sees it: shown or not, where, how large, and whether it has the focus.
    t.add("test_window", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto label = TRY(a.req<std::string>("label"));
        auto* shell = dynamic_cast<shell::Shell*>(&a.app());
        GtkWidget* w = shell ? shell->gtk_window(label) : nullptr;
        if (!w)
            return cmd::fail("no window labelled " + label);
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(GTK_WINDOW(w), &x, &y);
        gtk_window_get_size(GTK_WINDOW(w), &width, &height);
        return cmd::ok({{"visible", gtk_widget_get_visible(w) != FALSE},
                        {"focused", gtk_window_has_toplevel_focus(GTK_WINDOW(w)) != FALSE},
                        {"x", x}, {"y", y}, {"width", width}, {"height", height},
                        {"workArea", [&] {
                             auto windows = companion::installed_windows();
                             const auto area = windows ? windows->work_area(label) : companion::k_fallback_area;
                             return cmd::Json{{"x", area.x}, {"y", area.y}, {"w", area.w}, {"h", area.h}};
                         }()}});
    });
    // How long the popover takes from the toggle to its first frame on screen, in milliseconds; the
    // popover is hidden first when it is open.
    t.add("test_popover_paint", Mode::Async, [](const Args& a) -> cmd::Outcome {
        using Ms = std::chrono::duration<double, std::milli>;
        struct Wait {
            std::promise<double> painted;
            std::chrono::steady_clock::time_point start;
            gulong handler = 0;
            GdkFrameClock* clock = nullptr;
        };
        auto wait = std::make_shared<Wait>();
        auto painted = wait->painted.get_future();
        App& app = a.app();
        app.post_main([&app, wait] {
            auto* shell = dynamic_cast<shell::Shell*>(&app);
            GtkWidget* w = shell ? shell->gtk_window(std::string(companion::k_popover)) : nullptr;
            if (!w) {
                wait->painted.set_value(-1);
                return;
            }
            gtk_widget_hide(w);
            wait->start = std::chrono::steady_clock::now();
            companion::toggle_popover(app);
            wait->clock = gtk_widget_get_frame_clock(w);
            if (!wait->clock) {
                wait->painted.set_value(-1);
                return;
            }
            auto* held = new std::shared_ptr<Wait>(wait);
            wait->handler = g_signal_connect_data(
                wait->clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* clock, gpointer p) {
                    auto& hold = *static_cast<std::shared_ptr<Wait>*>(p);
                    const Ms took = std::chrono::steady_clock::now() - hold->start;
                    hold->painted.set_value(took.count());
                    g_signal_handler_disconnect(clock, hold->handler);
                }),
                held, [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<Wait>*>(p); }, G_CONNECT_DEFAULT);
        });
        if (painted.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return cmd::fail("the popover was not painted");
        const double ms = painted.get();
        if (ms < 0)
            return cmd::fail("no popover to paint");
        return cmd::ok(ms);
    });
    // Asks a window to close as its close button would.
    t.add("test_close_window", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto label = TRY(a.req<std::string>("label"));
        auto* shell = dynamic_cast<shell::Shell*>(&a.app());
        GtkWidget* w = shell ? shell->gtk_window(label) : nullptr;
        if (!w)
            return cmd::fail("no window labelled " + label);
        a.app().queue_main([w] { gtk_window_close(GTK_WINDOW(w)); });
        return cmd::ok();
    });
    // Chooses a tray menu item, as a tray host would; and stands for a tray host showing the icon,
    // which the test display has none of.
    t.add("test_tray_menu", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto id = TRY(a.req<std::string>("id"));
        a.app().queue_main([&app = a.app(), id] { companion::on_menu(app, id); });
        return cmd::ok();
    });
    t.add("test_tray_shown", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        companion::set_tray_shown(TRY(a.req<bool>("shown")));
        return cmd::ok();
    });
    t.add("test_open_window", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto label = TRY(a.req<std::string>("label"));
        auto url = TRY(a.opt<std::string>("url"));
        auto* factory = dynamic_cast<window::Factory*>(&a.app());
        if (!factory)
            return cmd::fail("no windows here");
        config::WindowConfig c;
        c.label = label;
        c.url = url.value_or("index.html");
        c.title = label;
        c.width = 480;
        c.height = 360;
        // Test windows get no link policy so that a test can load a page from another origin.
        auto r = factory->build(window::Request{c, {}});
        if (!r.ok())
            return cmd::fail(r.error());
        return cmd::ok();
    });
}

} // namespace app_lib
