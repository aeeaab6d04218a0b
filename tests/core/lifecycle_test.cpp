#include "lifecycle.h"
#include "recordings.h"
#include "recordings/audio.h"
#include "speech.h"
#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/wav.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace {

// Clears the globals on entry and on exit, so a test neither inherits a flag nor leaves one
// behind. Clearing the session stop matters most: the last test installs a lambda that refers to
// its own locals, which must not stay installed once that test has returned.
struct Flags {
    Flags() { reset(); }
    ~Flags() { reset(); }
    static void reset() {
        speech::RECORDING_LIVE.store(false);
        speech::set_main_session_stop(nullptr);
        recordings::QUIT_BEGUN.store(false);
        recordings::QUIT_FILED.store(false);
        companion::QUITTING.store(false);
    }
};

struct Recorder {
    int quitting = 0, stops = 0;
    std::vector<int> tasks;
    lifecycle::Hooks hooks() {
        // The lambdas are matched to the `Hooks` members by position, and the first two both take
        // no arguments, so swapping them would still compile. They hold `this`, so the `Recorder`
        // must outlive the hooks.
        return {[this] { ++quitting; }, [this] { ++stops; }, [this](int c) { tasks.push_back(c); }};
    }
};

// An interface that answers "recording://quit" as soon as it hears it.
struct AnsweringApp : TestApp {
    int restarts = 0;
    // The base class logs the event first, so tests can still inspect it. The answer is filed
    // inside the call, before the sender gets control back, so it survives only if the sender
    // clears `QUIT_FILED` before emitting.
    void emit(std::string_view event, const cmd::Json& payload, std::string_view label) override {
        TestApp::emit(event, payload, label);
        if (event == "recording://quit")
            recordings::QUIT_FILED.store(true);
    }
    void restart() override { ++restarts; }
};

// A clock that moves only when the handshake sleeps; `answer_after` sleeps in, the interface answers.
struct FakeClock {
    // Starts at the clock's epoch, so the time since epoch is exactly the time slept.
    std::chrono::steady_clock::time_point t{};
    int sleeps = 0;
    // Empty means the interface stays silent.
    std::optional<int> answer_after;
    recordings::Clock clock() {
        return {[this] { return t; },
                [this](std::chrono::milliseconds d) {
                    t += d;
                    // `sleeps` is counted only when an answer is planned, because the left operand
                    // short-circuits. Elapsed time must therefore be read from `t`, which advances
                    // in both cases.
                    if (answer_after && ++sleeps == *answer_after)
                        recordings::QUIT_FILED.store(true);
                }};
    }
};

} // namespace

TEST(Exit, RequestsGoOnUnlessARecordingIsLiveAndHoldBackOnlyOnce) {
    struct Case {
        const char* name;
        bool live;
        bool begun;
        std::optional<int> code;
        lifecycle::Decision expected;
        // The code the exit task should receive. Every Defer row needs one, because it is
        // dereferenced below.
        std::optional<int> task_code;
    };
    using D = lifecycle::Decision;
    const Case cases[] = {
        {"nothing recording", false, false, 0, D::Proceed, std::nullopt},
        {"recording: the first request is held back", true, false, 3, D::Defer, 3},
        {"recording: a request without a code exits 0", true, false, std::nullopt, D::Defer, 0},
        {"recording: the restart code is never held back", true, false, lifecycle::k_restart_code, D::Proceed,
         std::nullopt},
        {"handshake already begun", true, true, 0, D::Proceed, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row: a deferred row leaves `QUIT_BEGUN` set, and the next live row
        // would then proceed instead of being held back.
        Flags flags;
        speech::RECORDING_LIVE.store(c.live);
        recordings::QUIT_BEGUN.store(c.begun);
        Recorder r;
        EXPECT_EQ(lifecycle::on_exit_request(c.code, r.hooks()), c.expected);
        if (c.expected == D::Proceed) {
            EXPECT_EQ(r.quitting, 1);
            EXPECT_EQ(r.stops, 1);
            EXPECT_TRUE(r.tasks.empty());
        } else {
            // A deferred request must not announce quitting yet, but it must mark the handshake as
            // begun, or the task's own request would be held back too.
            EXPECT_EQ(r.quitting, 0);
            EXPECT_TRUE(recordings::QUIT_BEGUN.load());
            EXPECT_EQ(r.tasks, std::vector<int>{*c.task_code});
        }
    }
}

TEST(Exit, TheSecondRequestGoesOnEvenIfANewRecordingStarted) {
    Flags flags;
    speech::RECORDING_LIVE.store(true);
    Recorder r;
    EXPECT_EQ(lifecycle::on_exit_request(0, r.hooks()), lifecycle::Decision::Defer);
    // The recording is still live here, so only the begun handshake lets this request through, and
    // it must not start a second task.
    EXPECT_EQ(lifecycle::on_exit_request(0, r.hooks()), lifecycle::Decision::Proceed);
    EXPECT_EQ(r.tasks.size(), 1u);
}

TEST(Exit, SettlingAsksMainToSaveAndWaitsForTheAnswerOrFourSeconds) {
    struct Case {
        const char* name;
        bool live;
        std::optional<int> answer_after;
        // Steps of 50 ms: 24 sleeps make 1200 ms, and 80 sleeps make the full 4000 ms.
        int expected_sleeps;
        bool emitted;
    };
    const Case cases[] = {
        {"nothing recording returns at once", false, std::nullopt, 0, false},
        {"the interface answers after three steps", true, 3, 3, true},
        {"an answer after 1.2 s ends the wait within one step", true, 24, 24, true},
        {"no answer: four whole seconds of 50 ms steps", true, std::nullopt, 80, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flags flags;
        speech::RECORDING_LIVE.store(c.live);
        recordings::QUIT_FILED.store(true); // a stale answer from before must not count
        TestApp app;
        FakeClock fake;
        fake.answer_after = c.answer_after;
        recordings::settle_for_exit(app, fake.clock());
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(fake.t.time_since_epoch()).count(),
                  c.expected_sleeps * 50);
        // Fatal on mismatch, because the checks below index the first event.
        ASSERT_EQ(app.emitted.size(), c.emitted ? 1u : 0u);
        if (c.emitted) {
            EXPECT_EQ(app.emitted[0].event, "recording://quit");
            EXPECT_EQ(app.emitted[0].label, "main");
            EXPECT_TRUE(app.emitted[0].payload.is_null());
        }
    }
}

TEST(Exit, QuitDoneAnswersTheHandshake) {
    Flags flags;
    cmd::Table t;
    recordings::register_commands(t);
    TestApp app;
    auto r = call(t, app, "recording_quit_done", cmd::Json::object());
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(recordings::QUIT_FILED.load());
}

TEST(Exit, UpdateRestartSettlesThenRestarts) {
    Flags flags;
    struct RestartApp : TestApp {
        int restarts = 0;
        void restart() override { ++restarts; }
    } app;
    cmd::Table t;
    lifecycle::register_commands(t);
    // Nothing is recording, so the restart must arrive although this app never answers a
    // handshake.
    auto r = call(t, app, "update_restart", cmd::Json::object());
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.json().is_null());
    EXPECT_EQ(app.restarts, 1);
}

TEST(Exit, UpdateRestartDuringARecordingAsksMainFirst) {
    Flags flags;
    speech::RECORDING_LIVE.store(true);
    // The command is given no fake clock; the answer filed during the emit is what keeps this test
    // from waiting out the handshake.
    AnsweringApp app;
    cmd::Table t;
    lifecycle::register_commands(t);
    auto r = call(t, app, "update_restart", cmd::Json::object());
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].event, "recording://quit");
    EXPECT_EQ(app.restarts, 1);
}

// The whole sequence with a real recording: the first request is held back, the exit task settles on
// a worker thread while the interface answers, and the task's own request goes on, stopping the live
// session in order; the session's stop finishes the recording before the process would _exit.
TEST(Exit, TheDeferredExitFinishesTheLiveRecordingBeforeTheProcessEnds) {
    Flags flags;
    TempDir tmp;
    const std::string id = "rec-20250312-091500";
    auto recording = recordings::audio::Recording::start(tmp.path(), id, 0, 48000);
    ASSERT_TRUE(recording.ok()) << recording.error();
    // One second of sound at 48000 samples per second, which gives the 1000 ms chunk checked at
    // the end.
    const auto second = tone(48000, 48000);
    recording->sink().append({second.data(), second.size(), 1, 48000});
    speech::RECORDING_LIVE.store(true);
    // The live flag drops only after the recording is finished, so nobody sees "not live" while
    // the file is still open.
    speech::set_main_session_stop([&] {
        recording->finish();
        speech::RECORDING_LIVE.store(false);
    });

    AnsweringApp app;
    std::vector<int> exited;
    std::thread task;
    lifecycle::Hooks hooks;
    hooks.set_quitting = [] { companion::QUITTING.store(true); };
    hooks.begin_stop_speech = speech::begin_stop_main_session;
    // The thread takes `code` by value because the parameter is gone once the hook returns, while
    // `app`, `hooks` and `exited` are references and must outlive the thread.
    hooks.exit_task = [&](int code) {
        task = std::thread([&, code] {
            recordings::settle_for_exit(app);
            // The task's request: the handshake has begun, so this one goes on.
            if (lifecycle::on_exit_request(code, hooks) == lifecycle::Decision::Proceed)
                exited.push_back(code);
        });
    };
    EXPECT_EQ(lifecycle::on_exit_request(5, hooks), lifecycle::Decision::Defer);
    // Joining comes before the checks, since the worker writes `exited` without a lock. Had the
    // request not been deferred, there would be no thread and `join` would throw.
    task.join();
    EXPECT_EQ(exited, std::vector<int>{5});
    EXPECT_TRUE(companion::QUITTING.load());
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_FALSE(recordings::is_active(id));
    auto meta = recordings::read_meta(tmp.path() / id);
    ASSERT_TRUE(meta);
    ASSERT_EQ(meta->chunks.size(), 1u);
    EXPECT_EQ(meta->chunks[0].duration_ms, 1000u);
}
