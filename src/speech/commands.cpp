// The speech commands: each decodes its arguments, runs the session's step on the main thread and
// answers. The session lives on the main thread; command bodies run on the worker pool and wait.
#include "app.h"
#include "log.h"
#include "recordings.h"
#include "speech.h"
#include "speech/pulse.h"
#include "speech/session.h"
#include "speech/sphinx.h"
#include "speech/wav_source.h"
#include "util/locked.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace speech {

namespace {

constexpr auto k_watchdog_period = std::chrono::milliseconds(250);

// Runs `step` on the main thread and waits for its result, or answers why it could not.
template <typename T> util::Result<T> on_main(App& app, std::function<T()> step) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    app.post_main([promise, step = std::move(step)] { promise->set_value(step()); });
    try {
        return future.get();
    } catch (const std::future_error& e) {
        // The step was dropped unrun (the main loop is ending).
        return util::err(e.what());
    }
}

// The one live-session cell of the program, made on the main thread by the first command.
struct State {
    std::function<Environment(App&)> environment;
    std::unique_ptr<Live> live; // main thread only

    Live& live_for(App& app) {
        if (!live) {
            live = std::make_unique<Live>(environment(app));
            Live* l = live.get();
            set_webview_end([l](const std::string& label, bool end) { l->end_if_owned_by(label, end); });
        }
        return *live;
    }
};

util::Locked<std::string> g_test_microphone;

} // namespace

void set_test_microphone(std::string wav) {
    g_test_microphone.with([&](std::string& file) { file = std::move(wav); });
}

Environment program_environment(App& app) {
    Environment env;
    env.post = [&app](std::function<void()> fn) { app.queue_main(std::move(fn)); };
    env.source = []() -> std::unique_ptr<AudioSource> {
#ifdef TUVORA_TEST_BUILD
        auto set = g_test_microphone.with([](const std::string& file) { return file; });
        if (!set.empty())
            return make_wav_source(set);
        if (const char* wav = std::getenv("TUVORA_TEST_MIC_WAV"); wav && *wav)
            return make_wav_source(wav);
#endif
        return pulse::make_source();
    };
    env.engine = sphinx::make_engine(sphinx::model_folder());
    env.recordings_root = [&app] { return recordings::root(app); };
    env.watchdog = [](std::shared_ptr<std::atomic<bool>> alive, std::function<void()> tick) {
        // It only sleeps and posts; the tick itself runs on the main thread.
        std::thread([alive = std::move(alive), tick = std::move(tick)] {
            while (alive->load()) {
                std::this_thread::sleep_for(k_watchdog_period);
                if (!alive->load())
                    break;
                tick();
            }
        }).detach();
    };
    return env;
}

void register_commands(cmd::Table& t) { register_commands(t, program_environment); }

void register_commands(cmd::Table& t, std::function<Environment(App&)> environment) {
    auto state = std::make_shared<State>();
    state->environment = std::move(environment);

    t.add("speech_start", cmd::Mode::Async, [state](const cmd::Args& a) -> cmd::Outcome {
        auto locale = TRY(a.opt<std::string>("locale"));
        auto record = TRY(a.opt<std::string>("record"));
        auto keep_audio = TRY(a.opt<bool>("keepAudio"));
        auto channel = TRY(a.channel("onEvent"));
        if (record && !recordings::valid_id(*record))
            return cmd::fail(k_unknown);
        OpenRequest request{a.caller(), candidate_locales(locale), record, keep_audio.value_or(true), std::move(channel)};
        // Linux asks no permission for the microphone or for recognition on the device.
        App& app = a.app();
        auto opened = on_main<util::Result<Started>>(app, [&app, state, request = std::move(request)]() mutable {
            Live& live = state->live_for(app);
            auto started = live.open(std::move(request));
            if (started.ok())
                live.spawn_watchdog(started->session);
            return started;
        });
        if (!opened.ok())
            return cmd::fail(k_unknown);
        if (!opened->ok())
            return cmd::fail(opened->error());
        return cmd::ok(to_json(opened->value()));
    });

    t.add("speech_stop", cmd::Mode::Async, [state](const cmd::Args& a) -> cmd::Outcome {
        auto session = TRY(a.req<std::uint64_t>("session"));
        App& app = a.app();
        auto done = on_main<bool>(app, [&app, state, session] {
            state->live_for(app).stop(session);
            return true;
        });
        if (!done.ok())
            return cmd::fail(done.error());
        return cmd::ok();
    });

    t.add("speech_availability", cmd::Mode::Async, [state](const cmd::Args& a) -> cmd::Outcome {
        App& app = a.app();
        auto supported = on_main<bool>(app, [&app, state] {
            const auto& engine = state->live_for(app).env().engine;
            for (const auto& locale : candidate_locales(std::nullopt))
                if (engine && engine->supports(locale))
                    return true;
            return false;
        });
        // Both grants are always held here, so only the recogniser decides.
        return cmd::ok(supported.ok() && *supported ? "available" : k_on_device_unavailable);
    });
}

} // namespace speech
