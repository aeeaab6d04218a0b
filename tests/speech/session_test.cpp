// The live session as timelines: a fake microphone, a scripted recogniser and a clock the test sets;
// steps posted to the main thread run when the test runs the queue. Recordings are real.
#include "speech/session.h"

#include "recordings.h"
#include "speech.h"
#include "support/temp_dir.h"
#include "speech/fakes.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using speech::ErrorClass;
using speech::Outcome;

// Drives a live session step by step on one thread, with no real waiting. A Rig owns the fakes,
// the clock and the queue of posted steps; a test opens a session, feeds buffers or outcomes,
// moves the clock with a tick, and then reads the owner's channel and the task logs. Time limits
// are tested one millisecond on either side by choosing the tick times. Since the clock starts at
// this value, it is also the session id and the first part of the segment ids.
constexpr std::uint64_t k_t0 = 1'700'000'000'000;
constexpr const char* k_record = "rec-20260105-090000";

struct Rig {
    TempDir tmp;
    std::shared_ptr<fakes::Mic> mic = std::make_shared<fakes::Mic>();
    std::shared_ptr<fakes::Script> script = std::make_shared<fakes::Script>();
    std::uint64_t clock = k_t0;
    std::deque<std::function<void()>> queue;
    // Must come after the members above: building the environment reads the script at once, and
    // its callbacks use the queue, clock, microphone and temporary folder. Members are destroyed
    // in reverse order, so the session also goes before any of them.
    speech::Live live{environment()};

    // The flag is global to the process, so a test that ends in mid-recording would otherwise
    // leave it raised for the next one.
    ~Rig() { speech::RECORDING_LIVE.store(false); }

    speech::Environment environment() {
        speech::Environment env;
        // Nothing posted here runs until the test calls run(), which lets a test look at the state
        // in between.
        env.post = [this](std::function<void()> fn) { queue.push_back(std::move(fn)); };
        env.now = [this] { return clock; };
        // Each open gets a new source object around the same Mic, so the test's handle stays valid
        // across sessions.
        env.source = [this] { return std::make_unique<fakes::FakeSource>(mic); };
        env.engine = std::make_shared<fakes::FakeEngine>(script);
        env.recordings_root = [this]() -> util::Result<fs::path> { return tmp.path() / "recordings"; };
        return env;
    }
    fs::path folder() const { return tmp.path() / "recordings" / k_record; }

    void run() {
        while (!queue.empty()) {
            // The step is taken off the queue before it is called, because it may post further
            // steps. Those run in this same loop.
            auto fn = std::move(queue.front());
            queue.pop_front();
            fn();
        }
    }
    struct Opened {
        std::shared_ptr<fakes::Channel> channel;
        util::Result<speech::Started> started;
    };
    // By default the first locale offered is one the script does not support, so an ordinary open
    // also goes through the fallback to en-US. The channel is returned even when the open is
    // refused.
    Opened open(std::string owner = "main", std::optional<std::string> record = std::nullopt, bool keep = true,
                std::vector<std::string> locales = {"en-AU", "en-US"}) {
        auto channel = std::make_shared<fakes::Channel>();
        auto started = live.open({std::move(owner), std::move(locales), std::move(record), keep, channel});
        return {channel, std::move(started)};
    }
    // Looked up on each call, so ticks and stops follow whichever session is live now; 0 is used
    // when there is none.
    std::uint64_t id() const { return live.session_id().value_or(0); }
    // Needs an earlier open that got as far as making the recogniser, since calling an empty
    // std::function throws. The queue is run afterwards so that the outcome's effects are visible
    // on return.
    void outcome(std::uint32_t task, std::optional<std::string> text, bool final = false, std::optional<ErrorClass> error = {}) {
        script->deliver(Outcome{task, std::move(text), final, error});
        run();
    }
    // The clock moves first because the tick judges its limits by it. Only this one tick happens;
    // none are made up for the time skipped.
    void tick_at(std::uint64_t t) {
        clock = t;
        live.tick(id());
        run();
    }
    // Hands `count` buffers to the tap, each starting with the next sample value.
    float next_value = 1;
    // Calls the tap directly on the test's thread. If the tap is cleared the loop stops and the
    // numbering does not advance, so the values delivered have no gaps. One buffer of 1024 frames
    // at 48 kHz lasts about 21.3 ms.
    void feed(int count, double rate = 48000) {
        std::vector<float> buffer(1024);
        for (int i = 0; i < count && mic->tap; ++i) {
            buffer[0] = next_value++;
            mic->tap({buffer.data(), buffer.size(), 1, rate});
        }
    }
};

std::string seg(const cmd::Json& m) {
    std::string out = m["id"].get<std::string>() + (m["final"].get<bool>() ? " final " : " partial ") + m["text"].get<std::string>();
    return out;
}
// Flattens messages to short strings that can be compared as a list: segments become id, state and
// text, and others become their kind plus an error code if they carry one.
std::vector<std::string> segments(const fakes::Channel& c) {
    std::vector<std::string> out;
    for (const auto& m : c.messages)
        out.push_back(m["kind"] == "segment" ? seg(m) : m["kind"].get<std::string>() + (m.contains("error") ? " " + m["error"].get<std::string>() : ""));
    return out;
}

} // namespace

TEST(Session, OpensOnTheFirstSupportedLocaleAndStartsOneTask) {
    Rig rig;
    auto [channel, started] = rig.open();
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(started->locale, "en-US");
    EXPECT_EQ(started->session, k_t0);
    EXPECT_FALSE(started->audio_started_at);
    // Without a recording there is no audio start, and its key is left out of the reply.
    EXPECT_EQ(speech::to_json(*started).dump(), R"({"session":1700000000000,"locale":"en-US"})");
    EXPECT_EQ(rig.script->tasks.size(), 1u);
    EXPECT_FALSE(speech::RECORDING_LIVE.load());
}

TEST(Session, QuietRotatesAt2000MsAndTheFinalKeepsThePartialsId) {
    Rig rig;
    auto [channel, started] = rig.open();
    rig.clock = k_t0 + 100;
    rig.outcome(0, "hello");
    // Quiet is measured from the last text at +100, so +2099 is 1999 ms and +2100 is exactly the
    // limit.
    rig.tick_at(k_t0 + 2099);
    EXPECT_EQ(rig.script->tasks.size(), 1u) << "1999 ms of quiet";
    rig.tick_at(k_t0 + 2100);
    ASSERT_EQ(rig.script->tasks.size(), 2u);
    EXPECT_TRUE(rig.script->tasks[0]->ended);
    rig.clock = k_t0 + 2300;
    // Task 0 has been replaced but may still answer. Its late final closes the segment its partial
    // opened, with the end taken from the clock at delivery.
    rig.outcome(0, "hello there", true);
    const std::string id = std::to_string(k_t0) + "-0-0";
    EXPECT_EQ(segments(*channel), (std::vector<std::string>{id + " partial hello", id + " final hello there"}));
    EXPECT_EQ(channel->messages.back()["endedAt"], k_t0 + 2300);
    EXPECT_EQ(channel->messages.back()["startedAt"], k_t0 + 100);
}

TEST(Session, ATaskRotatesAt55SecondsEvenWhileTextChanges) {
    Rig rig;
    auto [channel, started] = rig.open();
    // New text every second keeps the quiet time below 2000 ms, leaving the task's age as the only
    // reason to rotate.
    for (std::uint64_t t = 1000; t < 55'000; t += 1000) {
        rig.clock = k_t0 + t;
        rig.outcome(0, "word " + std::to_string(t));
        rig.tick_at(k_t0 + t);
    }
    rig.clock = k_t0 + 54'999;
    // Text at the last moment before the limit means that the next tick, 1 ms later, cannot rotate
    // because of quiet.
    rig.outcome(0, "still talking");
    rig.tick_at(k_t0 + 54'999);
    EXPECT_EQ(rig.script->tasks.size(), 1u);
    rig.tick_at(k_t0 + 55'000);
    ASSERT_EQ(rig.script->tasks.size(), 2u);
    EXPECT_TRUE(rig.script->tasks[0]->ended);
}

TEST(Session, ARetiredTaskWithoutAFinalIsFinalisedAfter3000Ms) {
    Rig rig;
    auto [channel, started] = rig.open();
    rig.clock = k_t0 + 100;
    rig.outcome(0, "hello");
    rig.tick_at(k_t0 + 2100); // rotated
    // The wait counts from the rotation at +2100: here 2999 ms have passed, and at +5100 exactly
    // 3000. The task is then cancelled and its last partial becomes the final.
    rig.tick_at(k_t0 + 5099);
    EXPECT_FALSE(rig.script->tasks[0]->cancelled);
    rig.tick_at(k_t0 + 5100);
    EXPECT_TRUE(rig.script->tasks[0]->cancelled);
    const std::string id = std::to_string(k_t0) + "-0-0";
    EXPECT_EQ(segments(*channel), (std::vector<std::string>{id + " partial hello", id + " final hello"}));
    rig.outcome(0, "too late", true); // the task is gone
    EXPECT_EQ(channel->messages.size(), 2u);
}

// Each error names the current task and makes the session start the next, until the sixth error
// finds the restart budget used up. The code sent then depends on whether the session ever heard
// any text.
TEST(Session, SixUnclassifiedErrorsIn20SecondsEndTheSession) {
    struct Case {
        bool heard;
        const char* code;
    };
    for (const Case c : {Case{true, "unknown"}, Case{false, "on_device_unavailable"}}) {
        SCOPED_TRACE(c.code);
        Rig rig;
        auto [channel, started] = rig.open();
        if (c.heard)
            rig.outcome(0, "something");
        for (std::uint32_t task = 0; task < 6; ++task) {
            // The errors come at 1 to 6 seconds, all inside one 20-second window, so no earlier
            // restart expires.
            rig.clock = k_t0 + 1000 * (task + 1);
            rig.outcome(task, std::nullopt, false, ErrorClass::Unclassified);
        }
        // The first task plus five restarts; the sixth error starts none.
        EXPECT_EQ(rig.script->tasks.size(), 6u) << "five restarts";
        EXPECT_FALSE(rig.live.has_session());
        auto kinds = segments(*channel);
        ASSERT_GE(kinds.size(), 2u);
        // Only the last two messages are compared, because the case with text has segment messages
        // before them.
        EXPECT_EQ(kinds[kinds.size() - 2], std::string("error ") + c.code);
        EXPECT_EQ(kinds.back(), "ended");
    }
}

// A retry error replaces the task without telling the owner. The other two end the session at
// once, with their own code followed by "ended".
TEST(Session, ErrorClassesOfTheCurrentTask) {
    struct Case {
        ErrorClass error;
        std::vector<std::string> expected;
        std::size_t tasks;
    };
    const std::vector<Case> cases = {
        {ErrorClass::Retry, {}, 2},
        {ErrorClass::OnDeviceUnavailable, {"error on_device_unavailable", "ended"}, 1},
        {ErrorClass::AudioEngine, {"error audio_engine", "ended"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.empty() ? "retry" : c.expected[0]);
        Rig rig;
        auto [channel, started] = rig.open();
        rig.outcome(0, std::nullopt, false, c.error);
        EXPECT_EQ(segments(*channel), c.expected);
        EXPECT_EQ(rig.script->tasks.size(), c.tasks);
    }
}

TEST(Session, StopWaitsForFinalsAtMost1500MsAndASilentStopEndsAtOnce) {
    {
        SCOPED_TRACE("silent");
        Rig rig;
        auto [channel, started] = rig.open();
        // No text was heard, so there is no final to wait for, and the task is cancelled instead
        // of being asked to finish.
        rig.live.stop(rig.id());
        EXPECT_EQ(segments(*channel), (std::vector<std::string>{"ended"}));
        EXPECT_TRUE(rig.script->tasks[0]->cancelled);
        EXPECT_TRUE(rig.mic->stopped);
        EXPECT_FALSE(rig.live.has_session());
    }
    const std::string id = std::to_string(k_t0) + "-0-0";
    {
        SCOPED_TRACE("the final arrives");
        Rig rig;
        auto [channel, started] = rig.open();
        rig.outcome(0, "hello");
        // A stop carrying another session's id must do nothing, so that a late request cannot end
        // a newer session.
        rig.live.stop(rig.id() + 1); // not this session
        EXPECT_TRUE(rig.live.has_session());
        rig.live.stop(rig.id());
        // The stop ends the task's audio but keeps the session alive until the final arrives;
        // "ended" is sent after that final.
        EXPECT_TRUE(rig.script->tasks[0]->ended);
        EXPECT_TRUE(rig.live.has_session());
        rig.outcome(0, "hello world", true);
        EXPECT_EQ(segments(*channel), (std::vector<std::string>{id + " partial hello", id + " final hello world", "ended"}));
        EXPECT_FALSE(rig.live.has_session());
    }
    {
        SCOPED_TRACE("no final");
        Rig rig;
        auto [channel, started] = rig.open();
        rig.outcome(0, "hello");
        rig.live.stop(rig.id());
        // The clock has not moved since the open, so the stop happened at k_t0 and the 1500 ms
        // count from there.
        rig.tick_at(k_t0 + 1499);
        EXPECT_TRUE(rig.live.has_session());
        rig.tick_at(k_t0 + 1500);
        EXPECT_EQ(segments(*channel), (std::vector<std::string>{id + " partial hello", id + " final hello", "ended"}));
        EXPECT_FALSE(rig.live.has_session());
    }
}

// The first owner is told of the interruption, then gets its pending text as a final, then
// "ended". The new owner's channel receives none of this. The owners differ here, so replacement
// is not limited to the same window.
TEST(Session, ASecondDictationReplacesTheFirst) {
    Rig rig;
    auto first = rig.open("main");
    rig.outcome(0, "first words");
    auto second = rig.open("wemi");
    ASSERT_TRUE(second.started.ok());
    const std::string id = std::to_string(k_t0) + "-0-0";
    EXPECT_EQ(segments(*first.channel),
              (std::vector<std::string>{id + " partial first words", "error interrupted", id + " final first words", "ended"}));
    EXPECT_TRUE(second.channel->messages.empty());
    EXPECT_TRUE(rig.live.has_session());
}

// A running recording refuses any newcomer, and a recording may not push out a dictation. A
// recording that is already stopping no longer blocks, and is closed early to make room.
TEST(Session, WhoMayReplaceWhom) {
    struct Case {
        const char* name;
        std::optional<std::string> first_record;
        bool first_stopping;
        std::optional<std::string> second_record;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"dictation while recording", k_record, false, std::nullopt, "recording_in_progress"},
        {"recording while recording", k_record, false, "rec-20260105-100000", "recording_in_progress"},
        {"recording while dictating", std::nullopt, false, k_record, "microphone_busy"},
        {"recording while a recording stops", k_record, true, "rec-20260105-100000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto first = rig.open("main", c.first_record);
        ASSERT_TRUE(first.started.ok());
        if (c.first_stopping) {
            // Pending text is what holds the first session in its stopping state; a silent one
            // would have ended on the stop and left nothing to replace.
            rig.outcome(0, "pending words");
            rig.live.stop(rig.id());
        }
        rig.clock += 10;
        auto second = rig.open("main", c.second_record);
        if (c.error) {
            ASSERT_FALSE(second.started.ok());
            EXPECT_EQ(second.started.error(), *c.error);
            // A refused open must leave the running session untouched: no messages to its owner
            // and the recording flag as before.
            EXPECT_TRUE(first.channel->messages.empty());
            EXPECT_TRUE(speech::RECORDING_LIVE.load() == c.first_record.has_value());
        } else {
            ASSERT_TRUE(second.started.ok());
            // Index 0 is the partial for the pending words, so the interruption comes directly
            // after it.
            EXPECT_EQ(first.channel->kinds()[1], "error");
            EXPECT_EQ(first.channel->messages.back()["kind"], "ended");
            // The flag must end up raised for the second recording, even though the first one has
            // just finished.
            EXPECT_TRUE(speech::RECORDING_LIVE.load());
        }
    }
}

// Both conditions are needed, a matching owner and a true second argument; either alone leaves the
// session running. This end is not an error, so "ended" is the only message.
TEST(Session, TheOwnersReloadEndsItAnotherWindowsDoesNot) {
    Rig rig;
    auto [channel, started] = rig.open("main", k_record);
    rig.live.end_if_owned_by("wemi", true);
    rig.live.end_if_owned_by("main", false);
    EXPECT_TRUE(rig.live.has_session());
    rig.live.end_if_owned_by("main", true);
    EXPECT_FALSE(rig.live.has_session());
    EXPECT_EQ(channel->kinds(), (std::vector<std::string>{"ended"}));
    EXPECT_FALSE(speech::RECORDING_LIVE.load());
    EXPECT_FALSE(fs::exists(rig.folder())) << "no audio, no folder";
}

TEST(Session, AClosedChannelEndsTheSessionAtTheNextTick) {
    Rig rig;
    auto [channel, started] = rig.open();
    channel->is_closed = true;
    rig.outcome(0, "hello");
    EXPECT_TRUE(rig.live.has_session());
    rig.tick_at(k_t0 + 250);
    EXPECT_FALSE(rig.live.has_session());
    // The fake stores whatever it is sent, even when closed, so an empty list shows that the
    // session did not send the partial.
    EXPECT_TRUE(channel->messages.empty());
}

TEST(Session, ADeadMicrophoneInterrupts) {
    Rig rig;
    auto [channel, started] = rig.open();
    // A tick with the microphone still running comes first, to show that the later end is caused
    // by the lowered flag.
    rig.tick_at(k_t0 + 250);
    EXPECT_TRUE(rig.live.has_session());
    rig.mic->running = false;
    rig.tick_at(k_t0 + 500);
    EXPECT_EQ(segments(*channel), (std::vector<std::string>{"error interrupted", "ended"}));
    EXPECT_FALSE(rig.live.has_session());
}

TEST(Session, AudioStoppedOncePerRaisedFlag) {
    Rig rig;
    auto [channel, started] = rig.open("main", k_record);
    rig.feed(10);
    rig.tick_at(k_t0 + 250);
    rig.feed(1, 44100); // a buffer at another rate breaks the chunk
    rig.tick_at(k_t0 + 500);
    rig.feed(5);
    rig.tick_at(k_t0 + 750);
    // Three ticks but one message: the first tick had nothing to report, the second reported the
    // break, and the third did not repeat it.
    EXPECT_EQ(channel->kinds(), (std::vector<std::string>{"audio_stopped"}));
    EXPECT_TRUE(rig.live.has_session()) << "recognition goes on";
}

// The recording flag and the audio start time depend on the session being a recording, not on
// whether its audio is kept. Only the files on disk differ.
TEST(Session, RecordingLiveAlsoWithoutKeptAudio) {
    struct Case {
        bool keep;
        bool folder;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.keep);
        Rig rig;
        auto [channel, started] = rig.open("main", k_record, c.keep);
        ASSERT_TRUE(started.ok());
        EXPECT_EQ(started->audio_started_at, k_t0);
        EXPECT_TRUE(speech::RECORDING_LIVE.load());
        // 47 buffers of 1024 frames are 48,128 frames, or about 1002.7 ms at 48 kHz, which is the
        // 1003 expected below.
        rig.feed(47); // about a second at 48 kHz
        rig.live.stop(rig.id());
        // No text is pending, so the stop completes before it returns and the files can be checked
        // without a tick.
        EXPECT_FALSE(speech::RECORDING_LIVE.load());
        EXPECT_EQ(fs::exists(rig.folder() / "meta.json"), c.folder);
        if (c.folder) {
            auto meta = recordings::read_meta(rig.folder());
            ASSERT_TRUE(meta);
            ASSERT_EQ(meta->chunks.size(), 1u);
            EXPECT_NEAR(static_cast<double>(meta->chunks[0].duration_ms), 1003, 30);
        }
    }
}

// Each case breaks one thing before the open. A zero rate passes through the fake as a successful
// open, so the session itself has to reject it. In the last case a plain file occupies the place
// of the recordings folder.
TEST(Session, AFailedOpenAnswersItsCodeAndLeavesNoFolder) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> arrange;
        const char* code;
    };
    const std::vector<Case> cases = {
        {"no supported locale", [](Rig& r) { r.script->locales.clear(); }, "on_device_unavailable"},
        {"the model does not load", [](Rig& r) { r.script->make_fails = true; }, "on_device_unavailable"},
        {"no sound server", [](Rig& r) { r.mic->open_fails = true; }, "audio_engine"},
        {"no usable rate", [](Rig& r) { r.mic->rate = 0; }, "audio_engine"},
        {"the microphone does not start", [](Rig& r) { r.mic->start_fails = true; }, "audio_engine"},
        {"no recordings folder", [](Rig& r) { r.tmp.write("recordings", "a file"); }, "recording_unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig);
        // Every case asks for a recording, so that the checks on the flag and the folder have
        // something to catch.
        auto [channel, started] = rig.open("main", k_record);
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), c.code);
        EXPECT_FALSE(rig.live.has_session());
        EXPECT_FALSE(speech::RECORDING_LIVE.load());
        EXPECT_FALSE(fs::exists(rig.folder()));
    }
}

// Each of the four rounds feeds five numbered buffers, with text in between so that the tick 2000
// ms later rotates the task. Joining the tasks' logs in order must give 1 to 20, so a buffer lost,
// repeated or misplaced at a rotation shows up. The fifth task comes from the last rotation and
// gets no audio.
TEST(Session, EveryTapBufferReachesOneTaskInOrderAcrossRotations) {
    Rig rig;
    auto [channel, started] = rig.open();
    std::uint64_t t = k_t0;
    for (int round = 0; round < 4; ++round) {
        rig.feed(3);
        t += 100;
        rig.clock = t;
        rig.outcome(static_cast<std::uint32_t>(round), "words " + std::to_string(round));
        rig.feed(2);
        t += 2000;
        rig.tick_at(t); // rotates
    }
    rig.live.stop(rig.id());
    EXPECT_TRUE(rig.mic->stopped);
    std::vector<float> seen;
    for (const auto& task : rig.script->tasks)
        seen.insert(seen.end(), task->first_samples.begin(), task->first_samples.end());
    std::vector<float> expected;
    for (int v = 1; v <= 20; ++v)
        expected.push_back(static_cast<float>(v));
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rig.script->tasks.size(), 5u);
}

TEST(Session, TheExitsStopFinishesTheRecordingBeforeItReturns) {
    Rig rig;
    auto [channel, started] = rig.open("main", k_record);
    rig.feed(47);
    rig.outcome(0, "pending words");
    // Takes no session argument and is followed by neither a tick nor a run of the queue, so
    // everything checked below must be done when it returns, despite the pending words.
    speech::begin_stop_main_session();
    EXPECT_TRUE(rig.mic->stopped);
    auto meta = recordings::read_meta(rig.folder());
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->chunks.size(), 1u);
    EXPECT_FALSE(recordings::is_active(k_record));
}

TEST(Session, StepsThatMeetABusyCellRunAgainLaterAndStopsGiveUp) {
    // A channel that runs other steps while the session is sending, as a nested main-loop turn would.
    struct Nested : fakes::Channel {
        std::function<void()> inside;
        // The message is stored first, then the hook runs once. It is cleared before the call, so
        // a send made from inside it cannot start it again.
        void send(const cmd::Json& m) override {
            fakes::Channel::send(m);
            if (inside)
                std::exchange(inside, nullptr)();
        }
    };
    Rig rig;
    auto channel = std::make_shared<Nested>();
    ASSERT_TRUE(rig.live.open({"main", {"en-US"}, std::nullopt, true, channel}).ok());
    std::size_t queued_inside = 0;
    channel->inside = [&] {
        rig.live.stop(rig.id());
        rig.clock = k_t0 + 5000;
        rig.live.tick(rig.id());
        // Counted here because run() empties the queue before the test regains control. The one
        // entry is the re-posted tick; the stop leaves nothing behind.
        queued_inside = rig.queue.size();
    };
    rig.clock = k_t0 + 100;
    rig.outcome(0, "hello"); // runs the queue too: the re-posted tick rotates the quiet task
    EXPECT_EQ(queued_inside, 1u);
    EXPECT_TRUE(rig.live.has_session()) << "the stop gave up";
    // The tick runs again with the clock at +5000, 4900 ms after the text, which is past the quiet
    // limit, so a second task starts.
    EXPECT_EQ(rig.script->tasks.size(), 2u);
}
