// Real recognition: the spoken fixture through the WAV microphone at 48 kHz, resampled, into one
// pocketsphinx decoder reused by every task of a live session, with the real watchdog. Takes about
// as long as the fixture (21 s).
#include "speech.h"
#include "speech/session.h"
#include "speech/sphinx.h"
#include "speech/wav_source.h"

#include "support/temp_dir.h"
#include "support/test_app.h"
#include "speech/fakes.h"
#include "speech/spoken.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// The main thread's queue, filled from the decoding and watchdog threads.
struct MainQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> steps;

    void post(std::function<void()> fn) {
        {
            std::lock_guard lock(mutex);
            steps.push_back(std::move(fn));
        }
        wake.notify_one();
    }
    // Runs steps until `done` holds or `limit` passes; answers `done`.
    bool run_until(const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::function<void()> step;
            {
                std::unique_lock lock(mutex);
                if (!wake.wait_until(lock, until, [&] { return !steps.empty(); }))
                    return done();
                step = std::move(steps.front());
                steps.pop_front();
            }
            step();
        }
        return true;
    }
};

} // namespace

TEST(Sphinx, TheModelIsInstalled) { EXPECT_TRUE(speech::sphinx::model_present(speech::sphinx::model_folder())); }

TEST(Sphinx, RecognisesSpokenSentencesAcrossRotatedTasksOnOneDecoder) {
    TempDir tmp;
    auto fixture = spoken_fixture(tmp.path(), 48000);
    ASSERT_TRUE(fixture.ok()) << fixture.error();

    TestApp app;
    MainQueue main;
    speech::Environment env = speech::program_environment(app);
    env.post = [&main](std::function<void()> fn) { main.post(std::move(fn)); };
    env.source = [file = *fixture] { return speech::make_wav_source(file); };
    speech::Live live(std::move(env));

    auto channel = std::make_shared<fakes::Channel>();
    auto started = live.open({"main", speech::candidate_locales(std::nullopt), std::nullopt, true, channel});
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(started->locale, "en-US");
    live.spawn_watchdog(started->session);

    // Four sentences, each retired after its quiet: four finals.
    auto finals = [&] {
        std::size_t n = 0;
        for (const auto& m : channel->messages)
            n += m["kind"] == "segment" && m["final"] == true;
        return n;
    };
    main.run_until([&] { return finals() >= 4; }, std::chrono::seconds(120));
    live.stop(started->session);
    ASSERT_TRUE(main.run_until([&] { return !live.has_session(); }, std::chrono::seconds(30)));

    std::size_t partials = 0;
    std::set<std::string> tasks;
    std::string text;
    for (const auto& m : channel->messages) {
        if (m["kind"] != "segment")
            continue;
        if (m["final"] == false) {
            ++partials;
            continue;
        }
        const auto id = m["id"].get<std::string>();
        tasks.insert(id.substr(0, id.rfind('-')));
        text += " " + m["text"].get<std::string>();
    }
    EXPECT_GT(partials, 0u);
    EXPECT_GE(tasks.size(), 3u) << "sentences land in tasks of their own";
    const auto words = content_words();
    EXPECT_GE(words_found(words, text) * 2, words.size()) << "heard:" << text;
    EXPECT_EQ(channel->messages.back()["kind"], "ended");
}
