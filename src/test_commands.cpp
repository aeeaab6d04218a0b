#include "test_commands.h"

#include "app.h"
#include "notch/drops.h"
#include "recordings.h"
#include "recordings/audio.h"
#include "shell/shell.h"
#include "speech.h"
#include "window.h"

#include <glib.h>

#include <fstream>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace app_lib {

namespace {

std::uint64_t wall_ms() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// Stands in for the live session's lecture recording until recognition records: a real recording in
// the data folder, fed with a 440 Hz tone and ticked on the main thread, and finished by the exit's
// orderly stop as the session's own recording will be.
class ToneRecording {
  public:
    static constexpr double k_rate = 48000;
    static constexpr unsigned k_step_ms = 250;

    explicit ToneRecording(recordings::audio::Recording recording)
        : m_recording(std::move(recording)), m_sink(m_recording.sink()) {
        // A second of sound at once, so there is audio to keep however soon the recording ends.
        feed(static_cast<std::size_t>(k_rate));
        m_timer = g_timeout_add(k_step_ms, &ToneRecording::on_timer, this);
    }
    ~ToneRecording() {
        g_source_remove(m_timer);
        m_recording.finish();
    }

  private:
    static gboolean on_timer(gpointer self) {
        auto* t = static_cast<ToneRecording*>(self);
        t->feed(static_cast<std::size_t>(k_rate) * k_step_ms / 1000);
        t->m_recording.tick(wall_ms());
        return G_SOURCE_CONTINUE;
    }
    void feed(std::size_t frames) {
        m_buffer.resize(frames);
        for (auto& s : m_buffer)
            s = 0.25f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(m_phase++) / k_rate));
        m_sink.append({m_buffer.data(), frames, 1, k_rate});
    }

    recordings::audio::Recording m_recording;
    recordings::audio::Sink m_sink;
    std::vector<float> m_buffer;
    std::uint64_t m_phase = 0;
    guint m_timer = 0;
};

// Main thread only.
std::unique_ptr<ToneRecording> g_tone;

void stop_tone() {
    g_tone.reset();
    speech::RECORDING_LIVE.store(false);
    speech::set_main_session_stop(nullptr);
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
    // Starts or stops the stand-in lecture recording (id "rec-20260105-090000" unless given), so the
    // exit handshake and the recording store can be seen end to end.
    t.add("test_recording_live", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto live = TRY(a.req<bool>("live"));
        auto id = TRY(a.opt<std::string>("id"));
        if (!live) {
            stop_tone();
            return cmd::ok();
        }
        if (g_tone)
            return cmd::ok();
        auto dir = TRY(recordings::root(a.app()));
        auto recording =
            TRY(recordings::audio::Recording::start(dir, id.value_or("rec-20260105-090000"), wall_ms(), ToneRecording::k_rate));
        g_tone = std::make_unique<ToneRecording>(std::move(recording));
        speech::RECORDING_LIVE.store(true);
        speech::set_main_session_stop(stop_tone);
        return cmd::ok();
    });
    // Appends a line to marks.log in the home folder: what a page did, readable after the program ends.
    t.add("test_mark", Mode::Sync, [](const Args& a) -> cmd::Outcome {
        auto text = TRY(a.req<std::string>("text"));
        std::ofstream(a.app().paths().home / "marks.log", std::ios::app) << text << "\n";
        return cmd::ok();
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
