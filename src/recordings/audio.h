// The chunk writer: turns a stream of float audio into a recording folder of mono AAC chunks of
// about five minutes each, listed in meta.json as they are finished.
//
// The owner (the live session on the main thread, or the file transcription on its worker) starts a
// Recording, hands Sinks to whatever delivers audio, calls tick() so chunks rotate, exchanges the
// failure flag, and finishes the recording. The program ends with _exit, which runs no destructors,
// so an owner must call finish() in its orderly stop rather than rely on dropping the Recording.
#pragma once

#include "recordings.h"
#include "recordings/aac.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace recordings::audio {

// Samples as the audio thread has them: channel 0 of interleaved or planar data, successive samples
// `stride` floats apart (0 counts as 1), at `rate` Hz.
struct Samples {
    const float* data = nullptr;
    std::size_t frames = 0;
    std::size_t stride = 1;
    double rate = 0;
};

// The chunk being written.
struct Open {
    std::string name;
    std::filesystem::path path;
    std::unique_ptr<FileDestination> file;
    std::unique_ptr<AacWriter> writer;
    std::vector<float> buffer; // output samples of one append, reused
    std::uint64_t frames = 0;  // output frames written so far
    double input_rate = 0;
    double output_rate = 0;
    std::uint64_t factor = 1; // input samples per output sample
    std::uint64_t pending_count = 0;
    std::uint32_t capacity = 0;
    float pending_sum = 0;
    bool broken = false;
};

// Rates above 48 kHz are lowered by averaging whole groups of samples.
struct Factor {
    std::uint64_t factor;
    double output_rate;
};
Factor factor_for(double input_rate);

// Opens chunk `index` of `folder` at `input_rate`: "file" when the encoder or the file cannot open.
util::Result<Open> open_chunk(const std::filesystem::path& folder, std::uint64_t index, double input_rate);

// The chunk-file name: "chunk-" + index zero-padded to three digits + ".m4a".
std::string chunk_name(std::uint64_t index);

namespace detail {
struct Slot {
    std::mutex mutex;
    std::optional<Open> open;
};
} // namespace detail

// What an audio thread holds: the recording's current chunk and its failure flag, nothing else. A
// Sink stays valid after its recording finished; appends then do nothing.
class Sink {
  public:
    void append(const Samples& samples) const;

  private:
    friend class Recording;
    Sink(std::shared_ptr<detail::Slot> slot, std::shared_ptr<std::atomic<bool>> failed)
        : m_slot(std::move(slot)), m_failed(std::move(failed)) {}
    std::shared_ptr<detail::Slot> m_slot;
    std::shared_ptr<std::atomic<bool>> m_failed;
};

class Recording {
  public:
    // Starts `id` under `root`: "bad_id", "exists", "folder", or an error of open_chunk. The folder
    // (with the root) is created here, and meta.json exists from the start, with no chunks.
    static util::Result<Recording> start(const std::filesystem::path& root, const std::string& id,
                                         std::uint64_t started_at, double sample_rate);
    ~Recording();
    Recording(Recording&&) = default;
    Recording& operator=(Recording&&) = delete;
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    Sink sink() const { return Sink(m_slot, m_failed); }
    // Rotates to a new chunk on the first tick five minutes or more after the current one opened.
    void tick(std::uint64_t now_ms);
    // Closes the current chunk, writes meta.json (or removes a folder without audio) and ends the
    // live state. Runs once.
    void finish();
    // Reads and clears the failure flag.
    bool take_failure() { return m_failed->exchange(false); }

    const std::string& id() const { return m_id; }
    const std::filesystem::path& folder() const { return m_folder; }
    const std::vector<Chunk>& chunks() const { return m_chunks; }
    bool finished() const { return m_finished; }

  private:
    Recording() = default;
    void close(Open open);
    void write_meta() const;

    std::string m_id;
    std::filesystem::path m_folder;
    std::vector<Chunk> m_chunks;
    std::shared_ptr<detail::Slot> m_slot;
    std::shared_ptr<std::atomic<bool>> m_failed;
    std::uint64_t m_started_at = 0;
    double m_rate = 0;
    std::uint64_t m_next_index = 1;
    std::uint64_t m_chunk_started = 0;
    std::uint64_t m_total = 0;
    bool m_finished = false;
};

} // namespace recordings::audio
