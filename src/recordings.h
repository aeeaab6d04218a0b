// Lecture recordings: the store of recording folders (chunked AAC audio described by meta.json),
// the set of recordings being written, the commands that list, fetch, delete and sweep them and
// compress a WAV sound, and the exit handshake that lets the interface save a live recording before
// the program quits. The writer that fills a folder is recordings::audio (recordings/audio.h).
//
//   <data>/recordings/<id>/meta.json        {"id":…,"startedAt":…,"chunks":[{"file","startMs","durationMs"}]}
//   <data>/recordings/<id>/chunk-000.m4a    mono AAC, about five minutes each
#pragma once

#include "commands.h"
#include "util/result.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class App;

namespace recordings {

// "rec-" + eight digits + "-" + six digits; nothing else is checked (no calendar ranges).
bool valid_id(std::string_view id);

struct Chunk {
    std::string file;
    std::uint64_t start_ms = 0; // the sum of the durations of the chunks before it
    std::uint64_t duration_ms = 0;
    bool operator==(const Chunk&) const = default;
};

struct Meta {
    std::string id;
    std::uint64_t started_at = 0; // ms since the epoch; 0 is unknown
    std::vector<Chunk> chunks;
    bool operator==(const Meta&) const = default;
};

struct ChunkList {
    Meta meta;
    bool live = false;
};

cmd::Json to_json(const Meta& meta);
cmd::Json to_json(const ChunkList& list);
// Every key required, in any order, unknown keys ignored, numbers non-negative integers, a known
// key given twice refused: anything else makes the whole text unreadable.
std::optional<Meta> parse_meta(std::string_view text);

// <data>/recordings; not created here (only the writer makes it).
util::Result<std::filesystem::path> root(const App& app);

// True when `path` begins with `root` and has no ".." component.
bool inside(const std::filesystem::path& root, const std::filesystem::path& path);

// meta.json of `folder`, or nothing when it is missing or unreadable.
std::optional<Meta> read_meta(const std::filesystem::path& folder);
// Replaces meta.json whole (a reader sees the old or the new file); failures are ignored.
void write_meta(const std::filesystem::path& folder, const Meta& meta);

// The recording's meta.json under the requested id, with only the chunks whose files count; an
// empty list when there is none. Error: "bad_id".
util::Result<Meta> chunks_in(const std::filesystem::path& root, const std::string& id);
util::Result<ChunkList> listing_in(const std::filesystem::path& root, const std::string& id);
// The bytes of listed chunk `index`: "bad_id", "no_such_chunk", "bad_path", "unreadable".
util::Result<cmd::Bytes> chunk_bytes(const std::filesystem::path& root, const std::string& id, std::uint64_t index);
// Removes a finished recording: "bad_id", "recording_in_progress", "bad_path", "unreadable".
util::Result<void> delete_in(const std::filesystem::path& root, const std::string& id);
// Removes finished recordings older than `keep_days` (all of them with 0; none when absent), aged
// from their start; answers how many went.
std::uint32_t sweep_in(const std::filesystem::path& root, std::optional<std::uint32_t> keep_days, std::uint64_t now_ms);

// The recordings being written right now (process-wide).
void mark_active(const std::string& id);
void mark_inactive(const std::string& id);
bool is_active(const std::string& id);

// A WAV's 16-bit mono PCM samples (little-endian bytes) and their rate.
struct Wav {
    std::uint32_t rate = 0;
    const std::uint8_t* samples = nullptr;
    std::size_t size = 0; // bytes, even
};
// Errors are the sentences shown to the student.
util::Result<Wav> parse_wav(const std::uint8_t* bytes, std::size_t size);
inline constexpr std::size_t k_max_wav = 134'217'728; // 128 MiB
util::Result<cmd::Bytes> encode_wav_as_m4a(const cmd::Bytes& wav);

// The exit handshake ------------------------------------------------------------------------------

// The handshake has begun (set once by the exit handler, never cleared).
extern std::atomic<bool> QUIT_BEGUN;
// The interface has answered "recording://quit".
extern std::atomic<bool> QUIT_FILED;

// The clock the handshake waits on; tests pass one that advances without sleeping.
struct Clock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    static Clock real();
};

// When a recording is live: asks "main" to stop and save it, and waits in steps of 50 ms until the
// interface answers or 4 whole seconds have passed. Returns at once when nothing is recording. It
// sleeps, so it runs on the worker pool (the exit task, update_restart), never on the main thread.
void settle_for_exit(App& app, const Clock& clock = Clock::real());

// recording_chunks, recording_chunk, recording_delete, recording_sweep, audio_wav_to_m4a,
// recording_quit_done
void register_commands(cmd::Table& table);

} // namespace recordings
