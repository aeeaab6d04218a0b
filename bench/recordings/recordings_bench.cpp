// The chunk writer encodes on the microphone's tap thread, under its lock: one 1024-frame buffer at
// 48 kHz must cost well under the tap's 21 ms (the target is 2 ms). A five-minute chunk should
// encode at a real-time factor under 0.02, and a 10-minute 24 kHz recap WAV compress in under 5 s.
#include "recordings.h"
#include "recordings/audio.h"
#include "support/temp_dir.h"
#include "support/wav.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using recordings::audio::Recording;

constexpr double k_rate = 48000;

void BM_SinkAppend1024At48k(benchmark::State& state) {
    TempDir tmp;
    auto r = Recording::start(tmp.path(), "rec-20250312-091500", 0, k_rate);
    if (!r.ok()) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    const auto sink = r->sink();
    const auto second = tone(static_cast<std::size_t>(k_rate), k_rate);
    std::size_t at = 0;
    for (auto _ : state) {
        sink.append({second.data() + at, 1024, 1, k_rate});
        at = (at + 1024) % (second.size() - 1024);
    }
    r->finish();
}
BENCHMARK(BM_SinkAppend1024At48k)->Unit(benchmark::kMillisecond);

void BM_FiveMinuteChunk(benchmark::State& state) {
    const auto second = tone(static_cast<std::size_t>(k_rate), k_rate);
    for (auto _ : state) {
        TempDir tmp;
        auto r = Recording::start(tmp.path(), "rec-20250312-091500", 0, k_rate);
        if (!r.ok()) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        const auto sink = r->sink();
        const auto began = std::chrono::steady_clock::now();
        for (int s = 0; s < 300; ++s)
            for (std::size_t at = 0; at < second.size(); at += 1024)
                sink.append({second.data() + at, std::min<std::size_t>(1024, second.size() - at), 1, k_rate});
        r->finish();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
        state.counters["real_time_factor"] = took.count() / 300.0;
    }
}
BENCHMARK(BM_FiveMinuteChunk)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_WavToM4a10Min24k(benchmark::State& state) {
    const std::string wav = Wav().rate(24000).data(pcm16(tone(24000 * 600, 24000))).bytes();
    const cmd::Bytes body(wav.begin(), wav.end());
    for (auto _ : state) {
        auto m4a = recordings::encode_wav_as_m4a(body);
        if (!m4a.ok())
            state.SkipWithError(m4a.error().c_str());
        benchmark::DoNotOptimize(m4a);
    }
}
BENCHMARK(BM_WavToM4a10Min24k)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
