// One reminder posted with 500 ids already on record: the settings and the state file read, the id
// checked, the state written whole (temporary file, fsync, rename) and the nudge sent. The
// notification itself is shown on another thread and is not part of the caller's time. Goal: under
// 2 ms per post.
#include "companion.h"
#include "companion/reminders.h"
#include "support/scratch.h"
#include "support/test_app.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

struct NoNotifier final : companion::Notifier {
    util::Result<void> show(const std::string&, const std::string&) override { return {}; }
};

void BM_NotifyWith500OnRecord(benchmark::State& state) {
    Scratch dir;
    TestApp app;
    app.p = dir.paths();
    companion::WemiState full;
    for (int i = 0; i < 500; ++i)
        full.notified.push_back(fmt::format("reminder-{:04}-due-2026-12-16T09:00", i));
    full.seeded = true;
    companion::save_state(dir.paths(), full);
    const auto notifier = std::make_shared<NoNotifier>();
    int n = 0;
    for (auto _ : state) {
        const bool taken = companion::post(app, notifier, fmt::format("new-{}", n++), "Lab", "Room 3", 600);
        benchmark::DoNotOptimize(taken);
    }
}
BENCHMARK(BM_NotifyWith500OnRecord)->Unit(benchmark::kMicrosecond);

} // namespace


