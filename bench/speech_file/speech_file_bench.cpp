// File transcription's cost: a ten-minute m4a at 48 kHz (the spoken fixture repeated) through the whole
// run with pocketsphinx, as the real-time factor (the goal is under 0.5 on two cores), and the
// process's peak resident memory, which the queue bounds (550 blocks, about 10 MB at 48 kHz, plus one
// decoder).
#include "speech/spoken.h"
#include "speech_file/service.h"
#include "support/temp_dir.h"
#include "util/process.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>

namespace {

class Quiet : public cmd::Channel {
  public:
    void send(const cmd::Json&) override {}
};

void BM_TenMinuteFileRealTimeFactor(benchmark::State& state) {
    TempDir tmp;
    auto spoken = spoken_fixture(tmp.path(), 48000);
    if (!spoken) {
        state.SkipWithError(spoken.error().c_str());
        return;
    }
    const auto file = tmp.path() / "lecture.m4a";
    util::ProcessSpec spec;
    spec.argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-stream_loop", "-1", "-i", spoken->string(),
                 "-t", "600", "-c:a", "aac", file.string()};
    spec.env = util::inherited_env({"PATH"});
    auto made = util::run_process(spec);
    if (!made || !made->succeeded()) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    auto recogniser = speech_file::program_service()->recogniser({"en-US"});
    if (!recogniser) {
        state.SkipWithError("no speech model");
        return;
    }
    std::atomic<bool> cancel{false};
    double factor = 0;
    for (auto _ : state) {
        speech_file::RunRequest request;
        request.path = file;
        request.locale = recogniser->first;
        request.recogniser = recogniser->second.get();
        request.channel = std::make_shared<Quiet>();
        request.cancel = &cancel;
        const auto started = std::chrono::steady_clock::now();
        auto done = speech_file::run(request);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
        if (!done) {
            state.SkipWithError(done.error().c_str());
            return;
        }
        factor = took.count() / done->duration_s;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["real_time_factor"] = factor;
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_TenMinuteFileRealTimeFactor)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
