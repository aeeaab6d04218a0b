/*
 * Plays a WAV file as though it were being heard live. Opening reads the whole file into memory as
 * floats and records its rate, which start() requires. Starting launches a thread that passes the
 * tap one buffer at a time on a steady clock, and stopping sets a flag under the mutex, wakes that
 * thread and joins it.
 */
#include "speech/wav_source.h"

#include "recordings.h"
#include "util/files.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace speech {

namespace {

constexpr std::size_t k_frames = 1024;

class WavSource : public AudioSource {
  public:
    explicit WavSource(std::filesystem::path file) : m_file(std::move(file)) {}
    ~WavSource() override { stop(); }

    util::Result<double> open() override {
        auto read = util::read_whole(m_file, recordings::k_max_wav);
        if (read.kind != util::FileRead::Kind::Text)
            return util::err("the test microphone's file cannot be read");
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(read.text.data());
        auto wav = recordings::parse_wav(bytes, read.text.size());
        if (!wav.ok())
            return util::err(wav.error());
        // Two bytes make a sample, so an odd last byte is left out.
        m_samples.resize(wav->size / 2);
        for (std::size_t i = 0; i < m_samples.size(); ++i) {
            std::int16_t v = 0;
            // Copied bytewise because the sample data need not be aligned for a 16-bit read.
            // Dividing by 32768 maps -32768 to -1 and 32767 to just under 1.
            std::memcpy(&v, wav->samples + 2 * i, 2);
            m_samples[i] = static_cast<float>(v) / 32768.0f;
        }
        m_rate = wav->rate;
        return m_rate;
    }

    util::Result<void> start(Tap tap) override {
        if (m_rate <= 0)
            return util::err("not open");
        m_thread = std::thread([this, tap = std::move(tap)] {
            std::vector<float> buffer(k_frames);
            // Due times all count from this instant, so a slow tap does not make later buffers
            // drift: at 16000 Hz the third is due after 3 * 1024 / 16000 = 0.192 s.
            const auto begin = std::chrono::steady_clock::now();
            for (std::uint64_t n = 0;; ++n) {
                const std::size_t at = n * k_frames;
                // Zeroed first, so a short last piece is padded with silence.
                std::fill(buffer.begin(), buffer.end(), 0.0f);
                if (at < m_samples.size())
                    std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(at), std::min(k_frames, m_samples.size() - at),
                                buffer.begin());
                // Each buffer is handed over once its last frame would have been heard.
                const auto due = begin + std::chrono::microseconds(static_cast<std::int64_t>((n + 1) * k_frames * 1e6 / m_rate));
                std::unique_lock lock(m_mutex);
                // Waiting on the condition lets stop() cut the pause short.
                if (m_wake.wait_until(lock, due, [this] { return m_stopping; }))
                    break;
                // Released before the tap runs, so stop() can set its flag meanwhile; its join
                // still waits for the tap to return.
                lock.unlock();
                tap({buffer.data(), k_frames, 1, m_rate});
            }
        });
        return {};
    }

    bool is_running() const override { return true; }

    void stop() override {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        // The destructor calls stop() too, so a thread already joined, or never started, has to be
        // passed over.
        if (m_thread.joinable())
            m_thread.join();
    }

  private:
    std::filesystem::path m_file;
    std::vector<float> m_samples;
    double m_rate = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
};

} // namespace

std::unique_ptr<AudioSource> make_wav_source(std::filesystem::path file) { return std::make_unique<WavSource>(std::move(file)); }

} // namespace speech
