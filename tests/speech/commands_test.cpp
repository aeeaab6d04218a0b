// The speech commands through the dispatcher: arguments in, answers and channel messages out, over
// the fake microphone and recogniser, and availability over the real recogniser's model check.
#include "speech.h"
#include "speech/session.h"
#include "speech/sphinx.h"

#include "support/temp_dir.h"
#include "support/test_app.h"
#include "speech/fakes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct Commands {
    TestApp app;
    TempDir tmp;
    std::shared_ptr<fakes::Mic> mic = std::make_shared<fakes::Mic>();
    std::shared_ptr<fakes::Script> script = std::make_shared<fakes::Script>();
    int sources_made = 0;
    cmd::Table table;
    std::shared_ptr<fakes::Channel> channel = std::make_shared<fakes::Channel>();

    // Over the fakes, or over the program's own microphone and recogniser.
    explicit Commands(bool program = false) {
        if (program) {
            speech::register_commands(table);
            return;
        }
        speech::register_commands(table, [this](App& a) {
            speech::Environment env;
            env.post = [&a](std::function<void()> fn) { a.queue_main(std::move(fn)); };
            env.source = [this] {
                ++sources_made;
                return std::make_unique<fakes::FakeSource>(mic);
            };
            env.engine = std::make_shared<fakes::FakeEngine>(script);
            env.recordings_root = [this]() -> util::Result<std::filesystem::path> { return tmp.path() / "recordings"; };
            return env;
        });
    }
    ~Commands() { speech::RECORDING_LIVE.store(false); }

    CallResult invoke(const std::string& name, cmd::Json args, const std::string& caller = "main") {
        return call(table, app, name, std::move(args), caller, [this](std::uint64_t) -> cmd::ChannelPtr { return channel; });
    }
};

} // namespace

TEST(SpeechCommands, StartAnswersTheSessionAndStopEndsIt) {
    Commands c;
    auto started = c.invoke("speech_start", {{"locale", "en-GB"}, {"record", "rec-20260105-090000"}, {"keepAudio", false}, {"onEvent", {{"__channel", 1u}}}});
    ASSERT_TRUE(started.ok()) << started.error();
    const auto answer = started.json();
    EXPECT_EQ(answer["locale"], "en-US");
    ASSERT_TRUE(answer.contains("audioStartedAt"));
    EXPECT_EQ(std::vector<std::string>({"session", "locale", "audioStartedAt"}),
              (std::vector<std::string>{answer.begin().key(), std::next(answer.begin()).key(), std::next(answer.begin(), 2).key()}));
    EXPECT_TRUE(speech::RECORDING_LIVE.load());

    auto dictation = c.invoke("speech_start", {{"onEvent", {{"__channel", 2u}}}});
    EXPECT_EQ(dictation.error(), "recording_in_progress");

    EXPECT_EQ(c.invoke("speech_stop", {{"session", answer["session"].get<std::uint64_t>() + 1}}).json(), nullptr);
    EXPECT_TRUE(speech::RECORDING_LIVE.load()) << "a foreign session changes nothing";
    EXPECT_EQ(c.invoke("speech_stop", {{"session", answer["session"]}}).json(), nullptr);
    EXPECT_EQ(c.channel->kinds(), (std::vector<std::string>{"ended"}));
    EXPECT_FALSE(speech::RECORDING_LIVE.load());
}

TEST(SpeechCommands, BadArgumentsAreRefusedBeforeAnySourceOpens) {
    struct Case {
        const char* name;
        cmd::Json args;
        std::string error; // a part of it
    };
    const std::vector<Case> cases = {
        {"a record id of the wrong form", {{"record", "rec-2026-01"}, {"onEvent", {{"__channel", 1u}}}}, "unknown"},
        {"a path for a record id", {{"record", "../rec-20260105-090000"}, {"onEvent", {{"__channel", 1u}}}}, "unknown"},
        {"no channel", {{"record", "rec-20260105-090000"}}, "onEvent"},
        {"keepAudio not a boolean", {{"keepAudio", "yes"}, {"onEvent", {{"__channel", 1u}}}}, "keepAudio"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Commands c;
        auto r = c.invoke("speech_start", k.args);
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error().find(k.error), std::string::npos) << r.error();
        EXPECT_EQ(c.sources_made, 0);
    }
    Commands c;
    EXPECT_FALSE(c.invoke("speech_stop", {{"session", "12"}}).ok());
}

TEST(SpeechCommands, TheOwnersPageLoadingEndsItsSession) {
    Commands c;
    ASSERT_TRUE(c.invoke("speech_start", {{"onEvent", {{"__channel", 1u}}}}, "wemi").ok());
    speech::end_for_webview(c.app, "main", true);
    speech::end_for_webview(c.app, "wemi", false);
    c.app.run_queued();
    EXPECT_TRUE(c.channel->messages.empty());
    speech::end_for_webview(c.app, "wemi", true);
    EXPECT_TRUE(c.channel->messages.empty()) << "queued, not run inline";
    c.app.run_queued();
    EXPECT_EQ(c.channel->kinds(), (std::vector<std::string>{"ended"}));
}

TEST(SpeechCommands, AvailabilityFollowsTheModelFolder) {
    TempDir model;
    ::setenv("TUVORA_TEST_SPEECH_MODEL", model.path().c_str(), 1);
    {
        Commands c(true);
        EXPECT_EQ(c.invoke("speech_availability", cmd::Json::object()).json(), "on_device_unavailable");
        EXPECT_EQ(c.invoke("speech_start", {{"onEvent", {{"__channel", 1u}}}}).error(), "on_device_unavailable");
    }
    std::filesystem::create_directories(model.path() / "en-us");
    model.write("en-us.lm.bin", "lm");
    model.write("cmudict-en-us.dict", "dict");
    {
        Commands c(true);
        EXPECT_EQ(c.invoke("speech_availability", cmd::Json::object()).json(), "available");
    }
    ::unsetenv("TUVORA_TEST_SPEECH_MODEL");
}
