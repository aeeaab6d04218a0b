// The file transcription commands through the dispatcher: the chosen-file token, the order of the
// checks, a scripted recogniser's stretches (timeouts, silence, errors, a cancel, a closed page), and
// one real run of pocketsphinx over a spoken m4a written into a recording.
#include "speech_file/service.h"

#include "recordings.h"
#include "speech/sphinx.h"
#include "speech_file/ffmpeg.h"
#include "support/test_app.h"
#include "speech/fakes.h"
#include "speech/spoken.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using speech_file::Inbox;
using speech_file::Outcome;
using speech_file::Stop;

// The id is arbitrary: Files::invoke resolves every channel id to the one fake channel.
const cmd::Json k_channel = {{"__channel", 1u}};
constexpr const char* k_record = "rec-20260105-090000";

// What one attempt of the scripted recogniser does; the stretch number counts from 1.
using Step = std::function<void(Inbox&, int stretch, int attempt)>;

// A recogniser that plays a Step in place of listening. The step runs inside start(), so whatever
// it pushes is already in the inbox when the run gets its attempt back; a step that pushes nothing
// leaves the run to time out.
class Scripted : public speech_file::Recogniser {
  public:
    Scripted(Step step, std::shared_ptr<fakes::Channel> channel) : m_step(std::move(step)), m_channel(std::move(channel)) {}
    std::unique_ptr<speech_file::Attempt> start(const std::vector<float>& audio, double rate, std::shared_ptr<Inbox> inbox) override {
        // The run reports progress once at the start and once after each stretch.
        int stretch = 0;
        // The stretch number is not passed to start(), so it is read off the reports sent so far.
        // This ties the script to the channel the run reports on; both must be the same object.
        for (const auto& kind : m_channel->kinds())
            stretch += kind == "progress";
        // The same stretch number as last time means a retry. With one progress message sent, two
        // starts in a row give stretch 1 attempt 1, then stretch 1 attempt 2; after the second
        // progress message the next start is stretch 2 attempt 1.
        m_attempt = stretch == m_stretch ? m_attempt + 1 : 1;
        m_stretch = stretch;
        const std::size_t frames = audio.size();
        ++starts;
        // One entry for each start, so a retried stretch appears twice.
        seconds.push_back(static_cast<double>(frames) / rate);
        m_step(*inbox, m_stretch, m_attempt);
        // The step has finished by now, so the attempt has nothing left to cancel.
        return std::make_unique<Quiet>();
    }
    int starts = 0;
    std::vector<double> seconds;

  private:
    struct Quiet : speech_file::Attempt {
        void cancel() override {}
    };
    Step m_step;
    std::shared_ptr<fakes::Channel> m_channel;
    int m_stretch = 0;
    int m_attempt = 0;
};

// A final outcome with no stop reason, its text being the words joined by single spaces. An empty
// list gives an empty final, which is how the table below scripts silence.
Outcome final_words(std::vector<speech_file::Word> words) {
    std::string text;
    for (const auto& w : words)
        text += (text.empty() ? "" : " ") + w.text;
    return {std::move(words), text, true, std::nullopt};
}

// Everything one test needs to run the commands: app, command table, service, report channel and a
// temporary folder. The hooks set in the constructor capture `this`, so an instance must stay
// where it was built.
struct Files {
    TestApp app;
    TempDir tmp;
    cmd::Table table;
    std::shared_ptr<speech_file::Service> service = std::make_shared<speech_file::Service>();
    std::shared_ptr<fakes::Channel> channel = std::make_shared<fakes::Channel>();
    // What the file dialog returns next; nullopt stands for a dialog closed without a choice.
    std::optional<std::filesystem::path> answer;
    std::shared_ptr<Scripted> scripted;

    // Over a scripted recogniser, or the program's own when `step` is empty.
    explicit Files(Step step = {}) {
        auto program = speech_file::program_service();
        // Reads `answer` at the time of the call, so a test can change it between picks.
        service->choose = [this](App&, const std::string&, const cmd::Json&) -> util::Result<std::optional<std::filesystem::path>> {
            return answer;
        };
        if (step) {
            scripted = std::make_shared<Scripted>(std::move(step), channel);
            // Each run gets a Forward of its own around the same script, so `starts` and `seconds`
            // keep adding up over several runs of one Files.
            service->recogniser = [this](const std::vector<std::string>&) {
                return std::optional(std::make_pair(std::string("en-US"), std::unique_ptr<speech_file::Recogniser>(std::make_unique<Forward>(scripted))));
            };
        } else {
            service->recogniser = program->recogniser;
        }
        service->recordings_root = [this](App&) -> util::Result<std::filesystem::path> { return tmp.path() / "recordings"; };
        // A clock that stands still makes the tokens predictable: only the counter at their end
        // changes.
        service->now = [] { return std::uint64_t{1767600000000}; };
        // Cut down so that a script which never answers costs milliseconds. The test with real
        // recognition puts the defaults back, as pocketsphinx needs real time to answer.
        service->timing = {std::chrono::milliseconds(5), 0, std::chrono::seconds(0)};
        // The table and the tests share one service, which is why a test can still swap a hook or
        // read `busy` after this.
        speech_file::register_commands(table, service);
    }

    CallResult invoke(const std::string& name, cmd::Json args = cmd::Json::object()) {
        return call(table, app, name, std::move(args), "main", [this](std::uint64_t) -> cmd::ChannelPtr { return channel; });
    }
    // Chooses `file` and returns its token. A failed pick is recorded with EXPECT, since gtest's
    // ASSERT macros cannot be used in a function that returns a value; the empty string then lets
    // the test go on.
    std::string pick(const std::filesystem::path& file) {
        answer = file;
        auto picked = invoke("speech_file_pick");
        EXPECT_TRUE(picked.ok()) << picked.error();
        return picked.ok() ? picked.json()["token"].get<std::string>() : std::string();
    }
    // Sends all the keys, with null for the locale and, unless `record` is given, for the
    // recording.
    CallResult transcribe(const std::string& token, std::optional<std::string> record = std::nullopt) {
        cmd::Json args = {{"token", token}, {"locale", nullptr}, {"record", nullptr}, {"onEvent", k_channel}};
        if (record)
            args["record"] = *record;
        return invoke("speech_file_transcribe", args);
    }
    std::size_t count(const std::string& kind) const {
        std::size_t n = 0;
        for (const auto& k : channel->kinds())
            n += k == kind;
        return n;
    }

  private:
    // The run owns its recogniser; the test keeps the script to look at afterwards.
    struct Forward : speech_file::Recogniser {
        explicit Forward(std::shared_ptr<Scripted> s) : to(std::move(s)) {}
        std::unique_ptr<speech_file::Attempt> start(const std::vector<float>& a, double r, std::shared_ptr<Inbox> i) override {
            // The script outlives the run because the Forward holds only a share of it; the run
            // can destroy its recogniser while the test still reads the counts.
            return to->start(a, r, std::move(i));
        }
        std::shared_ptr<Scripted> to;
    };
};

std::filesystem::path tone(const TempDir& dir, const std::string& name, int seconds) {
    return make(dir, name, {"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=16000:duration=" + std::to_string(seconds)});
}

// Answers at once with a single word named after its stretch, timed from 1.0 to 1.5 s.
const Step k_one_word = [](Inbox& inbox, int stretch, int) {
    inbox.push(final_words({{"stretch" + std::to_string(stretch), 1.0, 1.5}}));
};

} // namespace

TEST(SpeechFileCommands, TheTokenIsTheLatestChoiceAndLastsUntilASuccess) {
    Files f(k_one_word);
    const auto first = tone(f.tmp, "first.wav", 3);
    const auto second = tone(f.tmp, "LECTURE.WAV", 3);

    f.answer = std::nullopt;
    // Closing the dialog is a success with a null answer, not an error. It uses up no number
    // either: the first real choice below still ends in -0.
    auto closed = f.invoke("speech_file_pick");
    ASSERT_TRUE(closed.ok());
    EXPECT_TRUE(closed.json().is_null());

    f.answer = first;
    const auto picked = f.invoke("speech_file_pick").json();
    EXPECT_EQ(picked["token"], "file-1767600000000-0");
    EXPECT_EQ(picked["name"], "first.wav");
    EXPECT_NEAR(picked["durationS"].get<double>(), 3.0, 0.05);
    EXPECT_TRUE(picked.contains("modifiedMs"));
    const std::string token_1 = picked["token"];

    const std::string token_2 = f.pick(second);
    EXPECT_EQ(token_2, "file-1767600000000-1");
    // The second pick replaced the first, so the older token is dead although it was never used.
    EXPECT_EQ(f.transcribe(token_1).error(), "bad_token");
    // An invalid recording id is refused before the token is looked at.
    EXPECT_EQ(f.transcribe("nothing", "rec-bad").error(), "recording_unavailable");

    // A failure keeps the file; a success lets it go.
    f.service->recordings_root = [](App&) -> util::Result<std::filesystem::path> { return util::err("no folder"); };
    // The id is well formed, so this gets past the id check and fails on the folder instead.
    // `busy` must be down again afterwards, or the next attempt could not start.
    EXPECT_EQ(f.transcribe(token_2, k_record).error(), "recording_unavailable");
    EXPECT_FALSE(f.service->busy.load());
    // No recording is asked for, so the folder that still fails does not matter, and the token
    // kept from the failure is good for this run.
    auto done = f.transcribe(token_2);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(f.transcribe(token_2).error(), "bad_token");
}

TEST(SpeechFileCommands, PickRefusesWhatItCannotOffer) {
    Files f(k_one_word);
    struct Case {
        std::filesystem::path file;
        const char* error;
    };
    // This one holds real sound; it is the extension that speech_file::offered turns down. The
    // other two have accepted extensions but nothing to hear.
    const auto ogg = make(f.tmp, "talk.ogg", {"-f", "lavfi", "-i", "sine=sample_rate=16000:duration=1", "-c:a", "libvorbis"});
    const auto no_sound = make(f.tmp, "video.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "mpeg4"});
    const Case cases[] = {{ogg, "unreadable"}, {no_sound, "unreadable"}, {f.tmp.write("notes.mp3", "text"), "unreadable"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        f.answer = c.file;
        EXPECT_EQ(f.invoke("speech_file_pick").error(), c.error);
    }
    f.service->choose = [](App&, const std::string&, const cmd::Json&) -> util::Result<std::optional<std::filesystem::path>> {
        return util::err("unknown");
    };
    // An error from the dialog itself reaches the page unchanged.
    EXPECT_EQ(f.invoke("speech_file_pick").error(), "unknown");
}

TEST(SpeechFileCommands, StretchesEndAsTheRecogniserAnswers) {
    struct Case {
        const char* name;
        Step step;
        const char* error; // nullptr: a FileDone
        // Calls to start(), retries included. A value of 2 means the stretch was tried once more,
        // 1 that the first answer settled it.
        int starts;
        // Compared only for cases that end in success.
        unsigned skipped;
    };
    // Two rules show in the table. An attempt that gives neither words nor a clear reason is tried
    // a second time, and a second failure ends in "unknown". Words already heard, a final, or a
    // classified stop settle the stretch on the first attempt, even when the result is an error.
    const Case cases[] = {
        {"two timeouts with nothing heard", [](Inbox&, int, int) {}, "unknown", 2, 0},
        {"silent finals", [](Inbox& i, int, int) { i.push(final_words({})); }, "no_speech", 1, 0},
        {"a finished-class error is not retried", [](Inbox& i, int, int) { i.push({{}, std::nullopt, false, Stop::Finished}); },
         "no_speech", 1, 0},
        {"an unclassified error is tried again",
         [](Inbox& i, int, int attempt) {
             if (attempt == 1)
                 i.push({{}, std::nullopt, false, Stop::Unclassified});
             else
                 i.push(final_words({{"again", 0.5, 1.0}}));
         },
         nullptr, 2, 0},
        {"a closed report channel counts as a timeout", [](Inbox& i, int, int) { i.close(); }, "unknown", 2, 0},
        {"words heard before a timeout are kept",
         [](Inbox& i, int, int) { i.push({{{"partly", 0.2, 0.6}}, "partly", false, std::nullopt}); }, nullptr, 1, 0},
        {"no on-device recognition", [](Inbox& i, int, int) { i.push({{}, std::nullopt, false, Stop::OnDeviceUnavailable}); },
         "on_device_unavailable", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that starts, messages and the held file do not carry over.
        Files f(c.step);
        // 5 s is far below the 30 s at which the cutting window opens, so the whole file is one
        // stretch and `starts` counts attempts on it alone.
        const auto token = f.pick(tone(f.tmp, "short.wav", 5));
        auto done = f.transcribe(token);
        if (c.error) {
            EXPECT_EQ(done.error(), c.error);
        } else {
            ASSERT_TRUE(done.ok()) << done.error();
            EXPECT_EQ(done.json()["skipped"], c.skipped);
            EXPECT_EQ(done.json()["locale"], "en-US");
            EXPECT_EQ(done.json()["lines"], 1u);
        }
        EXPECT_EQ(f.scripted->starts, c.starts);
        EXPECT_FALSE(f.service->busy.load());
    }
}

TEST(SpeechFileCommands, ACancelOrAClosedPageEndsTheRunAndKeepsTheRecording) {
    struct Case {
        const char* name;
        bool close_page;
    };
    for (const Case& c : {Case{"cancel", false}, Case{"page closed", true}}) {
        SCOPED_TRACE(c.name);
        // The step needs the Files that is being constructed with it. It goes through this
        // pointer, which is set right after construction and before any command can run the step.
        Files* files = nullptr;
        Files f([&](Inbox& inbox, int stretch, int attempt) {
            // Strikes while the third stretch is starting. The word is still pushed afterwards, so
            // the run has a good answer waiting and must drop it in favour of the cancel.
            if (stretch == 3) {
                if (c.close_page)
                    files->channel->is_closed = true;
                else
                    call(files->table, files->app, "speech_file_cancel", cmd::Json::object());
            }
            k_one_word(inbox, stretch, attempt);
        });
        files = &f;
        // A stretch is at most 55 s, so 150 s needs at least three and the step is sure to reach
        // the third.
        const auto token = f.pick(tone(f.tmp, "long.wav", 150));
        EXPECT_EQ(f.transcribe(token, k_record).error(), "cancelled");
        // Only stretches 1 and 2 can have delivered lines. Progress allows one more: the report at
        // the start, then one after each of those two.
        EXPECT_LE(f.count("lines"), 2u);
        EXPECT_LE(f.count("progress"), 3u);
        // Stretches are cut inside the window of 30 to 55 s.
        for (double s : f.scripted->seconds) {
            // The window's first block is number 299, counted from 0 in blocks of 100 ms, so the
            // earliest cut falls at 29.9 s and not at 30.
            EXPECT_GE(s, 29.9);
            EXPECT_LE(s, 55.0);
        }
        auto listed = recordings::listing_in(f.tmp.path() / "recordings", k_record);
        ASSERT_TRUE(listed) << listed.error();
        // The recording has to be closed properly even though the run failed: no longer live, with
        // the audio written so far still in it.
        EXPECT_FALSE(listed->live);
        EXPECT_FALSE(listed->meta.chunks.empty());
        // The held file stays for a retry, and a new run clears the cancel.
        f.channel->is_closed = false;
        // Like any failure, a cancel leaves the token usable.
        EXPECT_TRUE(f.service->chosen.held(token));
        EXPECT_FALSE(f.service->busy.load());
    }
}

TEST(SpeechFileCommands, RecognisesASpokenRecordingIntoTimedLinesAndARecording) {
    Files f;
    auto spoken = spoken_fixture(f.tmp.path(), 48000);
    ASSERT_TRUE(spoken) << spoken.error();
    // Three more seconds of quiet at the start: word times must still match the audio.
    const auto m4a = make(f.tmp, "lecture.m4a", {"-i", spoken->string(), "-af", "adelay=3000", "-c:a", "aac"});
    // Where the sentences begin: the first loud block after a quiet second.
    std::vector<double> onsets;
    {
        auto source = speech_file::av::Source::open(m4a);
        ASSERT_TRUE(source);
        // Starts at 10, as if a quiet second had gone before, so that speech in the very first
        // block would count as an onset too.
        std::size_t index = 0, quiet = 10;
        for (;;) {
            auto block = (*source)->next();
            ASSERT_TRUE(block);
            if (!*block)
                break;
            if ((*block)->level > 0.01f) {
                // Ten quiet blocks of 100 ms make the second of silence that separates sentences;
                // shorter gaps between words do not open a new onset. The index over 10 is the
                // time in seconds, so a loud block 34 after such a quiet gives 3.4 s.
                if (quiet >= 10)
                    onsets.push_back(static_cast<double>(index) / 10);
                quiet = 0;
            } else {
                ++quiet;
            }
            ++index;
        }
    }
    // The fixture speaks four sentences. Any other count means the threshold or the pause length
    // no longer suits it, and the time checks below would be meaningless.
    ASSERT_EQ(onsets.size(), 4u);
    const auto token = f.pick(m4a);
    f.service->timing = {};
    auto done = f.transcribe(token, k_record);
    ASSERT_TRUE(done.ok()) << done.error();
    const auto answer = done.json();
    EXPECT_EQ(answer["locale"], "en-US");
    EXPECT_EQ(answer["audio"], true);
    EXPECT_EQ(answer["skipped"], 0u);

    std::string heard;
    std::size_t lines = 0;
    double last_done = 0, total = 0;
    for (const auto& m : f.channel->messages) {
        // Each report overwrites the one before, leaving the last for the checks after the loop.
        if (m["kind"] == "progress") {
            last_done = m["doneS"];
            total = m["totalS"];
            continue;
        }
        for (const auto& line : m["lines"]) {
            ++lines;
            heard += " " + line["text"].get<std::string>();
            const double at = line["at"];
            // Larger than any real distance, so the first onset always replaces it.
            double nearest = 1e9;
            for (double o : onsets)
                nearest = std::min(nearest, std::abs(o - at));
            // Line times count from the start of the whole file. If the added quiet were dropped
            // from the count, they would come out about 3 s early.
            EXPECT_LE(nearest, 0.5) << line.dump();
        }
    }
    EXPECT_EQ(answer["lines"], lines);
    EXPECT_NEAR(total, answer["durationS"].get<double>(), 1e-9);
    // Progress has to arrive at the end of the audio, give or take two blocks.
    EXPECT_NEAR(last_done, total, 0.2);
    const auto words = content_words();
    // Half of the distinct content words is enough, as real recognition mishears some. Doubling
    // the count avoids rounding: of 9 words, 5 pass (10 against 9) and 4 do not.
    EXPECT_GE(words_found(words, heard) * 2, words.size()) << heard;
    auto listed = recordings::listing_in(f.tmp.path() / "recordings", k_record);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->meta.chunks.size(), 1u);
}
