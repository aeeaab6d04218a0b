// The voice pipeline on the small generated pack (the model echoes its inputs and adds a short tone, so
// these figures are the pipeline without real inference): a short sentence through voice_speak to its
// bytes, the phonemiser over a lecture recap with lexicons of the real size, the load of one mode's
// lexicons, the test model's real-time factor, and the memory a long download holds.
#include "support/temp_dir.h"
#include "support/test_app.h"
#include "support/tls_server.h"
#include "support/voice_pack.h"
#include "net/download.h"
#include "voice.h"
#include "voice/engine.h"
#include "voice/g2p.h"
#include "voice/pack.h"
#include "voice/text.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One pack with lexicons of about 3 MB each, as the published ones are; the program's table takes
// its sizes and digests.
struct Pack {
    TempDir dir;
    fs::path data = dir.path() / "data";
    nlohmann::json manifest;
    Pack() {
        manifest = make_voice_pack(voice::pack::folder(data), 3000000);
        ::setenv("TUVORA_TEST_VOICE_PACK", (voice::pack::folder(data) / "manifest.json").c_str(), 1);
    }
};
Pack& pack() {
    static Pack p;
    return p;
}

std::string lecture_recap() {
    std::ifstream in(std::string(TUVORA_SOURCE_DIR) + "/tests/fixtures/voice/lecture_recap.md", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What voice_speak does once its checks pass (a benchmark build has no test pack table, so the pack
// check is left out): normalise, take the engine slot, synthesise, and turn the samples into bytes.
void BM_SpeakShortSentenceWarm(benchmark::State& state) {
    auto engine = voice::engine::Engine::load(pack().data);
    if (!engine.ok()) {
        state.SkipWithError(engine.error().c_str());
        return;
    }
    voice::EngineSlot& slot = voice::ENGINE();
    slot.engine.emplace(std::move(engine).value());
    const std::string text = "Your quiz opens on Tuesday at nine.";
    auto say = [&] {
        const std::string normal = voice::text::normalise(text);
        std::lock_guard lock(slot.mutex);
        return voice::engine::to_bytes(slot.engine->speak(normal, "wemi", 1.0f).value());
    };
    benchmark::DoNotOptimize(say()); // warm: the British phonemiser and the blended voice
    for (auto _ : state)
        benchmark::DoNotOptimize(say());
    slot.engine.reset();
}
BENCHMARK(BM_SpeakShortSentenceWarm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly()->UseRealTime();

void BM_PhonemiseLectureRecap(benchmark::State& state) {
    auto p = voice::g2p::Phonemiser::load(voice::pack::folder(pack().data), state.range(0) != 0);
    if (!p.ok()) {
        state.SkipWithError(p.error().c_str());
        return;
    }
    const std::string text = voice::text::normalise(lecture_recap());
    std::size_t words = 0;
    for (std::istringstream in(text); in;) {
        std::string w;
        if (in >> w)
            ++words;
    }
    benchmark::DoNotOptimize(p.value().phonemes(text));
    for (auto _ : state)
        benchmark::DoNotOptimize(p.value().phonemes(text));
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(words) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PhonemiseLectureRecap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPhonemiser(benchmark::State& state) {
    const fs::path folder = voice::pack::folder(pack().data);
    for (auto _ : state)
        benchmark::DoNotOptimize(voice::g2p::Phonemiser::load(folder, state.range(0) != 0));
}
BENCHMARK(BM_LoadPhonemiser)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TestModelRealTimeFactor(benchmark::State& state) {
    auto engine = voice::engine::Engine::load(pack().data);
    if (!engine.ok()) {
        state.SkipWithError(engine.error().c_str());
        return;
    }
    const std::string text = "The lecture covered graph search, shortest paths and a worked example.";
    benchmark::DoNotOptimize(engine.value().speak(text, "af_heart", 1.0f)); // warm: phonemiser and voice
    double audio_seconds = 0;
    for (auto _ : state) {
        auto samples = engine.value().speak(text, "af_heart", 1.0f);
        audio_seconds += static_cast<double>(samples.value().size()) / 24000.0;
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TestModelRealTimeFactor)->Unit(benchmark::kMillisecond)->UseRealTime();

long rss_kib() {
    std::ifstream in("/proc/self/statm");
    long pages = 0, resident = 0;
    in >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A 330 MB model streamed from a loopback server: what the download holds stays flat.
void BM_LongDownloadMemory(benchmark::State& state) {
    constexpr std::size_t size = 330000000;
    std::string block(1 << 16, '\0');
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>((i * 2654435761u) >> 24);
    std::string digest;
    {
        net::Sha256 sha;
        for (std::size_t sent = 0; sent < size; sent += block.size())
            sha.update(std::string_view(block).substr(0, std::min(block.size(), size - sent)));
        digest = sha.finish();
    }
    testtls::Pki pki{{"hub.example"}};
    testtls::Server server{pki};
    server.http.Get("/m/model.onnx", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size, "application/octet-stream",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     sink.write(block.data(), std::min(block.size(), size - offset));
                                     return true;
                                 });
    });
    server.start();
    voice::pack::Table table;
    table.files = {{"model.onnx", "model.onnx", digest, size, voice::pack::Source::Model}};
    table.model_base = "https://hub.example/m";
    table.model_host = "hub.example";
    table.net = net::Options{pki.ca_pem, {server.route("hub.example")}};
    for (auto _ : state) {
        TempDir dir;
        const long before = rss_kib();
        auto got = voice::pack::download(dir.path(), nullptr, table);
        const long after = rss_kib();
        if (!got.ok()) {
            state.SkipWithError(got.error().c_str());
            return;
        }
        state.counters["rss_growth_MiB"] = static_cast<double>(after - before) / 1024.0;
    }
}
BENCHMARK(BM_LongDownloadMemory)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
