// Serving the largest embedded asset: lookup, decompression into a fresh buffer, content type.
#include "assets.h"
#include "config.h"

#include <benchmark/benchmark.h>

#include <algorithm>

static void ServeLargestAsset(benchmark::State& state) {
    const auto& table = assets::embedded();
    // Both benchmarks read the same embedded table. max_element returns the end iterator for an
    // empty range, so the dereference below needs at least one entry; of several equally large
    // entries the first is taken.
    auto largest = std::max_element(table.entries.begin(), table.entries.end(),
                                    [](const auto& a, const auto& b) { return a.size < b.size; });
    std::string path(largest->path);
    state.SetLabel(path + " " + std::to_string(largest->size) + " bytes");
    for (auto _ : state) {
        auto r = assets::serve(table, path, config::k_csp);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largest->size));
}
BENCHMARK(ServeLargestAsset)->Unit(benchmark::kMillisecond);

// Takes the same serve call with the path "/", and reports time alone, in microseconds, with no
// throughput figure.
static void ServePage(benchmark::State& state) {
    const auto& table = assets::embedded();
    for (auto _ : state) {
        auto r = assets::serve(table, "/", config::k_csp);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(ServePage)->Unit(benchmark::kMicrosecond);
