// Reading a recording file's sound over FFmpeg: the best audio stream of any container FFmpeg knows,
// decoded to float at the file's own rate, mixed to mono by averaging the channels, and handed out
// in blocks of about 100 ms.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "util/result.h"

namespace speech_file::av {

struct Block {
    std::vector<float> samples;
    // Root mean square of the samples.
    float level = 0;
};

class Source {
  public:
    // "unreadable" when the file has no decodable audio stream or no valid rate.
    static util::Result<std::unique_ptr<Source>> open(const std::filesystem::path& path);
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    int rate() const;
    // The container's length in seconds (an estimate for some formats); none when it gives none.
    std::optional<double> duration_s() const;
    // The next block of mono samples; none at the end of the stream. "unreadable" on a decoding error.
    util::Result<std::optional<Block>> next();

  private:
    struct State;
    explicit Source(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// The length of a file counted by decoding all of it, for containers that do not say.
util::Result<double> counted_duration_s(const std::filesystem::path& path);

} // namespace speech_file::av
