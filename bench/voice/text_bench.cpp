// Reading a lecture recap aloud starts with normalising it and cutting it into chunks; both must be
// quick enough that the first chunk can be synthesised without a noticeable wait.
#include "voice/text.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string lecture_recap() {
    std::ifstream in(std::string(TUVORA_SOURCE_DIR) + "/tests/fixtures/voice/lecture_recap.md",
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void BM_NormaliseAndChunkLectureRecap(benchmark::State& state) {
    const std::string recap = lecture_recap();
    if (recap.empty()) {
        state.SkipWithError("lecture recap fixture is missing");
        return;
    }
    for (auto _ : state) {
        const std::string spoken = voice::text::normalise(recap);
        auto chunks = voice::text::sentences(spoken, voice::text::speech_chunk_limit);
        benchmark::DoNotOptimize(chunks);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(recap.size()));
}
BENCHMARK(BM_NormaliseAndChunkLectureRecap)->Unit(benchmark::kMillisecond);

void BM_NormaliseAnswerSentence(benchmark::State& state) {
    const std::string answer =
        "**COMP2123** Wk 5: the quiz opens Tue 3 Sep at 9:05 a.m. and costs $3.50 [2].";
    for (auto _ : state)
        benchmark::DoNotOptimize(voice::text::normalise(answer));
}
BENCHMARK(BM_NormaliseAnswerSentence)->Unit(benchmark::kMicrosecond);

} // namespace
