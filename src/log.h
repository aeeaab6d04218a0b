// The log facade. Nothing is written unless a sink is attached: the program attaches none, a
// developer may attach one with TUVORA_LOG=debug (or info, warn), and tests attach a recorder.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tlog {

enum class Level { Trace, Debug, Info, Warn, Error };

struct Record {
    Level level;
    std::string target; // module path, e.g. "app_lib::window"
    std::string text;
};

using Sink = std::function<void(const Record&)>;

// Attaches a sink (an empty function detaches it). Records below `min` are not formatted.
void set_sink(Sink sink, Level min = Level::Trace);
bool enabled(Level level);
void emit(Level level, std::string_view target, std::string text);

// Reads TUVORA_LOG and attaches a standard-error sink for development when it names a level.
void init_from_env();

template <typename... A> void log(Level level, std::string_view target, fmt::format_string<A...> f, A&&... a) {
    if (enabled(level))
        emit(level, target, fmt::format(f, std::forward<A>(a)...));
}
template <typename... A> void debug(std::string_view t, fmt::format_string<A...> f, A&&... a) {
    log(Level::Debug, t, f, std::forward<A>(a)...);
}
template <typename... A> void info(std::string_view t, fmt::format_string<A...> f, A&&... a) {
    log(Level::Info, t, f, std::forward<A>(a)...);
}
template <typename... A> void warn(std::string_view t, fmt::format_string<A...> f, A&&... a) {
    log(Level::Warn, t, f, std::forward<A>(a)...);
}
template <typename... A> void error(std::string_view t, fmt::format_string<A...> f, A&&... a) {
    log(Level::Error, t, f, std::forward<A>(a)...);
}

} // namespace tlog
