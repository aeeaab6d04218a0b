// Mono AAC in an .m4a container, written by FFmpeg's own "aac" encoder. One layer serves both
// callers: the chunk writer, which streams microphone audio into files, and the WAV compressor, which
// encodes a whole sound into memory. Input of any length is re-blocked into the encoder's 1024-sample
// frames; closing sends the short last frame, drains the encoder and writes the container's index.
#pragma once

#include "util/bytes.h"
#include "util/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace recordings::audio {

// Where the container's bytes go. The .m4a muxer writes its index at the end and then goes back to
// patch sizes, so a destination must be able to seek.
class Destination {
  public:
    virtual ~Destination() = default;
    // Writes all of `bytes` at the current position; false on failure.
    virtual bool write(const std::uint8_t* bytes, std::size_t size) = 0;
    // Moves to `offset` from the start; false on failure.
    virtual bool seek(std::int64_t offset) = 0;
    virtual std::int64_t size() const = 0;
    virtual std::int64_t position() const = 0;
};

// A file created (or truncated) at `path`. `sync` flushes it to the disk once the writer is closed.
class FileDestination : public Destination {
  public:
    static util::Result<std::unique_ptr<FileDestination>> create(const std::filesystem::path& path);
    ~FileDestination() override;
    bool write(const std::uint8_t* bytes, std::size_t size) override;
    bool seek(std::int64_t offset) override;
    std::int64_t size() const override { return m_size; }
    std::int64_t position() const override { return m_position; }
    bool sync();

  private:
    explicit FileDestination(int fd) : m_fd(fd) {}
    int m_fd;
    std::int64_t m_size = 0;
    std::int64_t m_position = 0;
};

// A growing byte buffer in memory.
class MemoryDestination : public Destination {
  public:
    bool write(const std::uint8_t* bytes, std::size_t size) override;
    bool seek(std::int64_t offset) override;
    std::int64_t size() const override { return static_cast<std::int64_t>(m_bytes.size()); }
    std::int64_t position() const override { return static_cast<std::int64_t>(m_position); }
    util::Bytes& bytes() { return m_bytes; }

  private:
    util::Bytes m_bytes;
    std::size_t m_position = 0;
};

// An open AAC stream. Not thread-safe: the chunk writer calls it under its slot's lock.
class AacWriter {
  public:
    // Opens the encoder at `rate` with 48 kbit/s, and if that fails without a bit rate. The encoder
    // takes only the whole-number MPEG-4 rates (7350 to 96000 Hz); any other rate fails here rather
    // than being resampled behind the caller's back. The destination is written from here on.
    static util::Result<std::unique_ptr<AacWriter>> open(Destination& destination, double rate);
    ~AacWriter();
    AacWriter(const AacWriter&) = delete;
    AacWriter& operator=(const AacWriter&) = delete;

    // Encodes `count` samples (full scale is ±1).
    util::Result<void> write(const float* samples, std::size_t count);
    // Encodes what is still buffered, drains the encoder and writes the container's trailer. Runs
    // once; later calls report the first outcome.
    util::Result<void> close();

    struct State;

  private:
    explicit AacWriter(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// Encodes signed 16-bit little-endian mono samples at `rate` into .m4a bytes in memory. Errors are
// the sentences shown for a compression: "The compressed sound could not be made." when the encoder
// cannot open, "The compressed sound could not be written." when encoding fails.
util::Result<util::Bytes> encode_m4a(std::uint32_t rate, const std::uint8_t* samples, std::size_t size);

} // namespace recordings::audio
