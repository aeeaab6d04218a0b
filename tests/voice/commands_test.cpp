/*
 * Drives the voice commands through a command table, using a generated pack instead of a
 * downloaded one. A test builds a Fixture, copies the pack into its data folder when speech is
 * wanted, runs commands by name and checks the JSON, byte count or error that comes back. The
 * engine slot behind voice::ENGINE() is shared by the whole process, so what one test leaves there
 * is seen by the next. Two tests hold its mutex to stand in for a running synthesis.
 */
#include "voice.h"

#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/voice_pack.h"
#include "voice/pack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// One generated pack for the whole suite; the program's pack table takes its sizes and digests.
struct PackSource {
    TempDir dir;
    nlohmann::json manifest;
    PackSource() {
        manifest = make_voice_pack(dir.path());
        ::setenv("TUVORA_TEST_VOICE_PACK", (dir.path() / "manifest.json").c_str(), 1);
    }
};
const PackSource& source() {
    static PackSource s;
    return s;
}

struct Fixture {
    TempDir dir;
    TestApp app;
    cmd::Table table;
    // source() comes first so that the pack variable is set before a command can run. The data
    // folder is this fixture's own and starts without a pack.
    Fixture() {
        source();
        app.p.app_data = dir.path() / "data";
        voice::register_commands(table);
    }
    // The folder is made first so that the copy puts the pack's contents straight into it.
    // Existing files are not overwritten, so a second call on one fixture would throw.
    void install() {
        fs::create_directories(voice::pack::folder(app.p.app_data));
        fs::copy(source().dir.path(), voice::pack::folder(app.p.app_data), fs::copy_options::recursive);
    }
    CallResult run(const std::string& name, cmd::Json args = cmd::Json::object()) {
        return call(table, app, name, std::move(args));
    }
};

std::size_t byte_count(const CallResult& r) {
    if (!r.ok() || !std::holds_alternative<cmd::Bytes>(r.outcome->value()))
        return SIZE_MAX;
    return std::get<cmd::Bytes>(r.outcome->value()).size();
}

} // namespace

// No pack is installed here, so "Wemi's voice is not downloaded." means the arguments were
// accepted and the command got as far as looking for the pack.
TEST(VoiceCommands, CheckTheirArgumentsBeforeAnything) {
    Fixture f;
    struct Case { const char* name; cmd::Json args; std::string error; };
    // The length limit counts characters, not bytes: 2001 letters are refused, while 2000 times
    // "é" is 4000 bytes of UTF-8 and still passes.
    const std::string long_text(2001, 'a');
    std::string wide;
    for (int i = 0; i < 2000; ++i)
        wide += "é";
    const Case cases[] = {
        {"voice_speak", {{"voice", "wemi"}}, "invalid args `text` for command `voice_speak`"},
        {"voice_speak", {{"text", 3}, {"voice", "wemi"}}, "invalid args `text` for command `voice_speak`"},
        {"voice_speak", {{"text", "hi"}, {"voice", "wemi"}, {"speed", "fast"}},
         "invalid args `speed` for command `voice_speak`"},
        {"voice_speak", {{"text", "hi"}, {"voice", "Wemi"}}, "That voice is not one of Wemi's."},
        {"voice_speak", {{"text", "hi"}, {"voice", "WEMI"}}, "That voice is not one of Wemi's."},
        {"voice_speak", {{"text", long_text}, {"voice", "wemi"}}, "That is too long to say in one go."},
        {"voice_speak", {{"text", wide}, {"voice", "wemi"}}, "Wemi's voice is not downloaded."},
        {"voice_speak", {{"text", "hi"}, {"voice", "af_heart"}, {"speed", nullptr}}, "Wemi's voice is not downloaded."},
        {"voice_sentences", cmd::Json::object(), "invalid args `text` for command `voice_sentences`"},
        {"voice_download", cmd::Json::object(), "invalid args `onEvent` for command `voice_download`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
        auto r = f.run(c.name, c.args);
        ASSERT_TRUE(r.handled);
        EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    }
}

TEST(VoiceCommands, StatusAndSentences) {
    Fixture f;
    auto status = f.run("voice_status");
    ASSERT_TRUE(status.ok()) << status.error();
    // Comparing the dumped text pins the order of the keys and voices as well as their values.
    EXPECT_EQ(status.json().dump(),
              R"j({"ready":false,"bytes":340743432,"voices":[{"id":"wemi","name":"Wemi","british":true},)j"
              R"j({"id":"af_heart","name":"Heart (American)","british":false},)j"
              R"j({"id":"bf_emma","name":"Emma (British)","british":true},)j"
              R"j({"id":"bf_isabella","name":"Isabella (British)","british":true},)j"
              R"j({"id":"bm_george","name":"George (British)","british":true},)j"
              R"j({"id":"am_michael","name":"Michael (American)","british":false}],"sampleRate":24000})j");
    EXPECT_EQ(f.run("voice_sentences", {{"text", ""}}).json(), cmd::Json::array());
    EXPECT_EQ(f.run("voice_sentences", {{"text", "Hello there, Wemi. Is it **here**?"}}).json(),
              (cmd::Json{"Hello there, Wemi.", "Is it here?"}));
    f.app.p.app_data.clear();
    EXPECT_EQ(f.run("voice_status").error(), "Couldn't find Tuvora's data folder (no home folder is known)");
}

TEST(VoiceCommands, SpeakAnswersSamplesUntilThePackIsRemoved) {
    Fixture f;
    f.install();
    EXPECT_EQ(f.run("voice_status").json()["ready"], true);
    // "hello" is five phonemes: the echo is 7 ids, 256 style values, the speed and 7 × 1200 tone samples
    // at speed 1.0.
    auto spoken = f.run("voice_speak", {{"text", "hello"}, {"voice", "af_heart"}});
    // Samples are 4-byte floats: 7 + 256 + 1 + 8400 = 8664 values, or 34656 bytes. The 7 ids are
    // the five phonemes with a pad at either end.
    EXPECT_EQ(byte_count(spoken), 4u * (7 + 256 + 1 + 7 * 1200)) << spoken.error();
    EXPECT_EQ(byte_count(f.run("voice_speak", {{"text", "😀"}, {"voice", "wemi"}})), 0u);
    EXPECT_TRUE(f.run("voice_unload").ok());
    // Unloading drops the engine but leaves the files, so the next speech can load it again.
    EXPECT_FALSE(voice::ENGINE().engine.has_value());
    EXPECT_EQ(byte_count(f.run("voice_speak", {{"text", "hello"}, {"voice", "af_heart"}, {"speed", 1.0}})),
              4u * (7 + 256 + 1 + 7 * 1200));
    ASSERT_TRUE(f.run("voice_remove").ok());
    // Removal empties the slot as well as deleting the files, so the next speech has to look for
    // the pack and reports it missing.
    EXPECT_FALSE(voice::ENGINE().engine.has_value());
    EXPECT_EQ(f.run("voice_status").json()["ready"], false);
    EXPECT_EQ(f.run("voice_speak", {{"text", "hello"}, {"voice", "af_heart"}}).error(),
              "Wemi's voice is not downloaded.");
    EXPECT_TRUE(f.run("voice_remove").ok());
}

TEST(VoiceCommands, SpeechesWaitForEachOther) {
    Fixture f;
    f.install();
    std::vector<CallResult> results(2);
    std::vector<std::thread> threads;
    {
        // Held to the end of this block. The joins come after it, because the threads need this
        // mutex to finish and joining them inside would deadlock.
        std::unique_lock held(voice::ENGINE().mutex);
        for (int i = 0; i < 2; ++i)
            threads.emplace_back([&, i] {
                results[static_cast<std::size_t>(i)] = f.run("voice_speak", {{"text", "hello"}, {"voice", "bf_emma"}});
            });
        // Both are waiting on the slot; neither can answer while it is held.
        for (const auto& r : results)
            EXPECT_FALSE(r.outcome.has_value());
    }
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_GT(byte_count(r), 0u) << r.error();
}

TEST(VoiceCommands, UnloadAnswersOnceTheSlotIsFreeWithoutHoldingTheCaller) {
    Fixture f;
    // Spawned work is kept back until drain(), so the test decides when and on which thread the
    // unload runs.
    f.app.hold_spawns = true;
    auto answered = std::make_shared<std::optional<cmd::Outcome>>();
    cmd::Call c;
    c.name = "voice_unload";
    c.payload = cmd::Json::object();
    c.caller = "main";
    c.app = &f.app;
    cmd::Reply reply([answered](cmd::Outcome o) { *answered = std::move(o); });
    std::thread worker;
    {
        std::unique_lock held(voice::ENGINE().mutex);
        // The dispatcher returns at once although a synthesis holds the slot.
        ASSERT_TRUE(f.table.dispatch(std::move(c), reply));
        EXPECT_FALSE(answered->has_value());
        // The unload waits for the mutex held here, so it needs a thread of its own. It can finish
        // once the block ends, and the join makes its answer visible to the checks below.
        worker = std::thread([&] { f.app.drain(); });
    }
    worker.join();
    ASSERT_TRUE(answered->has_value());
    EXPECT_TRUE((*answered)->ok());
}

// With the slot marked broken, unload and remove still succeed but leave the engine alone; remove
// deletes the pack folder all the same.
TEST(VoiceCommands, ABrokenSlotRefusesSpeechAndKeepsItsEngine) {
    Fixture f;
    f.install();
    ASSERT_GT(byte_count(f.run("voice_speak", {{"text", "hello"}, {"voice", "af_heart"}})), 0u);
    voice::ENGINE().broken = true;
    EXPECT_EQ(f.run("voice_speak", {{"text", "hello"}, {"voice", "af_heart"}}).error(), "Wemi's voice is busy.");
    EXPECT_TRUE(f.run("voice_unload").ok());
    EXPECT_TRUE(voice::ENGINE().engine.has_value());
    EXPECT_TRUE(f.run("voice_remove").ok());
    EXPECT_TRUE(voice::ENGINE().engine.has_value());
    EXPECT_FALSE(fs::exists(voice::pack::folder(f.app.p.app_data)));
    // Put the slot back for the other tests of this process.
    voice::ENGINE().broken = false;
    // The slot outlives this fixture, so an engine left in it would still be there for a later
    // test.
    voice::ENGINE().engine.reset();
}
