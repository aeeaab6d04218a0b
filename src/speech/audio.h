// The microphone as the live session sees it, and the resampler that brings audio to a recogniser's
// rate. Buffers are the chunk writer's sample view, handed on unchanged.
#pragma once

#include "recordings/audio.h"
#include "util/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SwrContext;

namespace speech {

using recordings::audio::Samples;

// Called on the source's own thread for every buffer of (normally) 1024 frames.
using Tap = std::function<void(const Samples&)>;

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Connects to the default input and answers its rate in hertz; an error when there is no sound
    // server or no input.
    virtual util::Result<double> open() = 0;
    // Starts delivering buffers to `tap` on a thread of the source's own.
    virtual util::Result<void> start(Tap tap) = 0;
    // False once capture has stopped of itself (the server went away, the device was lost).
    virtual bool is_running() const = 0;
    // Stops the thread; no buffer is delivered after it returns. Runs once; later calls do nothing.
    virtual void stop() = 0;
};

using SourceFactory = std::function<std::unique_ptr<AudioSource>()>;

// Mono float audio at any rate to signed 16-bit samples at `output_rate`.
class Resampler {
  public:
    static util::Result<Resampler> make(double input_rate, int output_rate);
    ~Resampler();
    Resampler(Resampler&& other) noexcept;
    Resampler& operator=(Resampler&&) = delete;
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts `samples` (channel 0 of the view) and appends the output to `out`.
    void convert(const Samples& samples, std::vector<std::int16_t>& out);

  private:
    Resampler() = default;
    SwrContext* m_swr = nullptr;
    std::vector<float> m_in;
    int m_input_rate = 0;
    int m_output_rate = 0;
};

} // namespace speech
