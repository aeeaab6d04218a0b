// Live recognition's costs: the decoder's real-time factor on the spoken fixture (the goal is under
// 0.5 on two cores), the tap's work per 1024-frame 48 kHz buffer without the recording (one lock and
// a copy into the task's queue; the chunk writer's part is measured with the recordings), and the
// time from opening a session to its first partial, decoder load included.
#include "recordings.h"
#include "speech/session.h"
#include "speech/sphinx.h"
#include "speech/wav_source.h"
#include "speech/spoken.h"
#include "support/temp_dir.h"
#include "util/files.h"
#include "util/locked.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// The fixture's samples as floats, at `rate`.
std::vector<float> fixture_samples(int rate) {
    TempDir tmp;
    auto file = spoken_fixture(tmp.path(), rate);
    if (!file.ok())
        return {};
    auto read = util::read_whole(*file);
    auto wav = recordings::parse_wav(reinterpret_cast<const std::uint8_t*>(read.text.data()), read.text.size());
    if (!wav.ok())
        return {};
    std::vector<float> out(wav->size / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        std::int16_t v = 0;
        std::memcpy(&v, wav->samples + 2 * i, 2);
        out[i] = static_cast<float>(v) / 32768.0f;
    }
    return out;
}

// Outcomes of a recogniser, waited on.
struct Finals {
    std::mutex mutex;
    std::condition_variable wake;
    std::size_t count = 0;
    std::string text;
    void take(const speech::Outcome& o) {
        if (!o.final)
            return;
        {
            std::lock_guard lock(mutex);
            ++count;
            text += o.text.value_or("");
        }
        wake.notify_all();
    }
    void wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return count >= n; });
    }
};

void BM_DecodeFixtureRealTimeFactor(benchmark::State& state) {
    const double rate = 48000;
    const auto samples = fixture_samples(static_cast<int>(rate));
    if (samples.empty()) {
        state.SkipWithError("no fixture");
        return;
    }
    Finals finals;
    auto made = speech::sphinx::make_engine(speech::sphinx::model_folder())
                    ->make(speech::sphinx::k_locale, rate, [&](speech::Outcome o) { finals.take(o); });
    if (!made.ok()) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    auto& recognizer = **made;
    // A first utterance loads the decoder; the timed ones reuse it.
    std::uint32_t task = 0;
    {
        auto r = recognizer.start_task(task++);
        r->append({samples.data(), 1024, 1, rate});
        r->end_audio();
        finals.wait_for(1);
    }
    const double seconds = static_cast<double>(samples.size()) / rate;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        auto r = recognizer.start_task(task++);
        for (std::size_t at = 0; at + 1024 <= samples.size(); at += 1024)
            r->append({samples.data() + at, 1024, 1, rate});
        r->end_audio();
        finals.wait_for(task);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        state.counters["real_time_factor"] = took.count() / seconds;
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(BM_DecodeFixtureRealTimeFactor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TapPerBuffer48k(benchmark::State& state) {
    const double rate = 48000;
    std::vector<float> buffer(1024, 0.01f);
    auto made = speech::sphinx::make_engine(speech::sphinx::model_folder())->make(speech::sphinx::k_locale, rate, [](speech::Outcome) {});
    if (!made.ok()) {
        state.SkipWithError(made.error().c_str());
        return;
    }
    util::Locked<std::shared_ptr<speech::Request>> feed;
    std::uint32_t task = 0;
    feed.with([&](auto& r) { r = (*made)->start_task(task++); });
    std::size_t n = 0;
    for (auto _ : state) {
        feed.with([&](std::shared_ptr<speech::Request>& r) {
            if (r)
                r->append({buffer.data(), buffer.size(), 1, rate});
        });
        // Now and then a fresh task, so the queue the decoder cannot keep up with stays small.
        if (++n % 2000 == 0) {
            state.PauseTiming();
            feed.with([&](auto& r) {
                r->cancel();
                r = (*made)->start_task(task++);
            });
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_TapPerBuffer48k)->Unit(benchmark::kMicrosecond);

// A channel that notes when the first partial arrives.
struct FirstPartial : cmd::Channel {
    std::mutex mutex;
    std::condition_variable wake;
    bool seen = false;
    void send(const cmd::Json& m) override {
        if (m["kind"] != "segment")
            return;
        std::lock_guard lock(mutex);
        seen = true;
        wake.notify_all();
    }
};

void BM_StartToFirstPartial(benchmark::State& state) {
    TempDir tmp;
    auto file = spoken_fixture(tmp.path(), 48000);
    if (!file.ok()) {
        state.SkipWithError(file.error().c_str());
        return;
    }
    for (auto _ : state) {
        std::mutex mutex;
        std::deque<std::function<void()>> steps;
        std::condition_variable wake;
        speech::Environment env;
        env.post = [&](std::function<void()> fn) {
            std::lock_guard lock(mutex);
            steps.push_back(std::move(fn));
            wake.notify_all();
        };
        env.source = [&] { return speech::make_wav_source(*file); };
        env.engine = speech::sphinx::make_engine(speech::sphinx::model_folder());
        speech::Live live(std::move(env));
        auto channel = std::make_shared<FirstPartial>();
        const auto began = std::chrono::steady_clock::now();
        auto started = live.open({"main", {"en-US"}, std::nullopt, true, channel});
        if (!started.ok()) {
            state.SkipWithError(started.error().c_str());
            return;
        }
        // This thread is the main thread: it runs posted steps until the first partial is sent.
        for (;;) {
            std::function<void()> step;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return !steps.empty(); });
                step = std::move(steps.front());
                steps.pop_front();
            }
            step();
            std::lock_guard lock(channel->mutex);
            if (channel->seen)
                break;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        state.SetIterationTime(took.count());
        live.stop(started->session);
    }
}
BENCHMARK(BM_StartToFirstPartial)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
