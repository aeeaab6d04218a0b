/*
 * Keeps one process-wide sink behind a lock and a separate atomic threshold, so a record below the
 * threshold costs one atomic load and no formatting. set_sink updates the sink first and the
 * threshold second; emit takes its own reference to the sink under the lock and calls it once the
 * lock is released.
 */
#include "log.h"

#include "util/locked.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tlog {
namespace {

struct State {
    std::shared_ptr<const Sink> sink;
};

util::Locked<State>& state() {
    static util::Locked<State> s;
    return s;
}

// Level::Error + 1 means off; checked without the lock on every record.
std::atomic<int> g_min{static_cast<int>(Level::Error) + 1};

const char* level_name(Level l) {
    switch (l) {
    case Level::Trace: return "trace";
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    }
    return "?";
}

} // namespace

void set_sink(Sink sink, Level min) {
    // Taken before the move below, because the threshold still depends on whether a sink was
    // given.
    bool on = static_cast<bool>(sink);
    state().with([&](State& s) { s.sink = on ? std::make_shared<const Sink>(std::move(sink)) : nullptr; });
    g_min.store(on ? static_cast<int>(min) : static_cast<int>(Level::Error) + 1, std::memory_order_release);
}

bool enabled(Level level) { return static_cast<int>(level) >= g_min.load(std::memory_order_acquire); }

void emit(Level level, std::string_view target, std::string text) {
    auto sink = state().with([](State& s) { return s.sink; });
    if (sink)
        (*sink)(Record{level, std::string(target), std::move(text)});
}

void init_from_env() {
    const char* v = std::getenv("TUVORA_LOG");
    if (!v || !*v)
        return;
    // A non-empty value that matches no level name exactly keeps this default, so "WARN" in
    // capitals attaches the sink at debug.
    Level min = Level::Debug;
    for (Level l : {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error})
        if (std::strcmp(v, level_name(l)) == 0)
            min = l;
    set_sink(
        [](const Record& r) {
            std::fprintf(stderr, "[%s %s] %s\n", level_name(r.level), r.target.c_str(), r.text.c_str());
        },
        min);
}

} // namespace tlog
