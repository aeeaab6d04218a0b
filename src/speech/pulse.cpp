/*
 * Records the default microphone through PulseAudio, whose functions are called through a table
 * filled at run time. Opening a source first asks the server for the default input's rate over a
 * short-lived connection, then opens a blocking mono stream at that rate. Starting it moves the
 * reads to a thread that hands each buffer to the tap until a read fails or the source is stopped.
 * The calls go in the order open, start, stop, and the stream is freed only once that thread has
 * been joined.
 */
#include "speech/pulse.h"

#include "util/library.h"

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/simple.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace speech::pulse {

namespace {

// Frames per read: at 48000 Hz, 1024 frames last about 21 ms.
constexpr std::size_t k_frames = 1024;

// One list, expanded twice: as the members of the table and as the lookups that fill it, so a
// function added here is both declared and bound.
#define TUVORA_PULSE_FUNCTIONS(F)                                                                            \
    F(pa_mainloop_new) F(pa_mainloop_get_api) F(pa_mainloop_iterate) F(pa_mainloop_free) F(pa_context_new)    \
    F(pa_context_connect) F(pa_context_get_state) F(pa_context_errno) F(pa_context_get_source_info_by_name)  \
    F(pa_context_disconnect) F(pa_context_unref) F(pa_operation_get_state) F(pa_operation_unref)             \
    F(pa_strerror) F(pa_simple_new) F(pa_simple_read) F(pa_simple_free)

// PulseAudio's client libraries, opened when the microphone is first opened.
struct Pulse {
    TUVORA_PULSE_FUNCTIONS(TUVORA_LIBRARY_FUNCTION)
};

util::Result<const Pulse*> pulse() {
    static util::library::Lazy<Pulse> library(+[]() -> util::Result<Pulse> {
        using util::library::Library;
        Pulse api;
        // The simple API's library loads the full one, whose functions are found through it. Both have
        // kept their first major version.
        TRY_VOID(util::library::fill(api, {"libpulse-simple.so.0"},
                                     [](Library& library, Pulse& table) { TUVORA_PULSE_FUNCTIONS(TUVORA_LIBRARY_BIND) }));
        return api;
    });
    return library.get();
}

// The default source's rate, asked of the server with the asynchronous API (the simple API cannot).
util::Result<double> default_source_rate(const Pulse& pa) {
    pa_mainloop* loop = pa.pa_mainloop_new();
    if (!loop)
        return util::err("no main loop");
    pa_context* context = pa.pa_context_new(pa.pa_mainloop_get_api(loop), "Tuvora");
    // Lives on this stack frame; the callback that writes it runs inside the iterate calls below,
    // on this same thread, so it needs no lock.
    struct Answer {
        bool done = false;
        std::uint32_t rate = 0;
        std::uint8_t channels = 0;
    } answer;
    std::string error;
    // With NOAUTOSPAWN a missing server is an error instead of being started by this call.
    if (!context || pa.pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        error = context ? pa.pa_strerror(pa.pa_context_errno(context)) : "no context";
    } else {
        for (;;) {
            // The state is read before each blocking iterate, so a connection that has just become
            // ready or failed is noticed without waiting for another event.
            const auto state = pa.pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                break;
            if (!PA_CONTEXT_IS_GOOD(state) || pa.pa_mainloop_iterate(loop, 1, nullptr) < 0) {
                error = pa.pa_strerror(pa.pa_context_errno(context));
                break;
            }
        }
    }
    if (error.empty()) {
        pa_operation* op = pa.pa_context_get_source_info_by_name(
            context, "@DEFAULT_SOURCE@",
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* a = static_cast<Answer*>(data);
                if (info) {
                    a->rate = info->sample_spec.rate;
                    a->channels = info->sample_spec.channels;
                }
                // The end marker comes in a call without info; it is positive after the last entry
                // and negative on failure, and either ends the wait.
                if (eol)
                    a->done = true;
            },
            &answer);
        while (op && !answer.done && pa.pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            if (pa.pa_mainloop_iterate(loop, 1, nullptr) < 0)
                break;
        if (op)
            pa.pa_operation_unref(op);
        // A failed request, a lost connection and a missing source all leave the zeros in place,
        // so they end in this one error.
        if (answer.rate == 0 || answer.channels == 0)
            error = "no input";
    }
    if (context) {
        // The context works through the loop's API, so it is let go before the loop is freed.
        pa.pa_context_disconnect(context);
        pa.pa_context_unref(context);
    }
    pa.pa_mainloop_free(loop);
    if (!error.empty())
        return util::err(error);
    return static_cast<double>(answer.rate);
}

class PulseSource : public AudioSource {
  public:
    ~PulseSource() override {
        stop();
        if (m_stream)
            m_pa->pa_simple_free(m_stream);
    }

    util::Result<double> open() override {
        if (!m_pa)
            m_pa = TRY(pulse());
        auto rate = default_source_rate(*m_pa);
        if (!rate.ok())
            return rate;
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(*rate), 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        // 1024 frames of 4 bytes ask for fragments of 4096 bytes, one read's worth; the server's
        // default could be much larger and deliver the sound late.
        attr.fragsize = static_cast<std::uint32_t>(k_frames * sizeof(float));
        int error = 0;
        m_stream = m_pa->pa_simple_new(nullptr, "Tuvora", PA_STREAM_RECORD, nullptr, "live speech", &spec, nullptr, &attr, &error);
        if (!m_stream)
            return util::err(m_pa->pa_strerror(error));
        m_rate = *rate;
        return m_rate;
    }

    util::Result<void> start(Tap tap) override {
        if (!m_stream)
            return util::err("not open");
        // Set before the thread exists, so a first read that fails at once cannot have its false
        // overwritten.
        m_running.store(true);
        m_thread = std::thread([this, tap = std::move(tap)] {
            std::vector<float> buffer(k_frames);
            while (!m_stopping.load()) {
                int error = 0;
                if (m_pa->pa_simple_read(m_stream, buffer.data(), buffer.size() * sizeof(float), &error) < 0)
                    break;
                // The view points into the buffer that the next read overwrites, so the tap must
                // copy whatever it keeps.
                tap({buffer.data(), k_frames, 1, m_rate});
            }
            m_running.store(false);
        });
        return {};
    }

    bool is_running() const override { return m_running.load(); }

    // The flag is seen between reads, so this can wait for the read and tap in progress. It must
    // not be called from the tap, as a thread cannot join itself. The flag is never cleared, so a
    // stopped source does not capture again.
    void stop() override {
        m_stopping.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }

  private:
    const Pulse* m_pa = nullptr;
    pa_simple* m_stream = nullptr;
    double m_rate = 0;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};
};

} // namespace

std::unique_ptr<AudioSource> make_source() { return std::make_unique<PulseSource>(); }

} // namespace speech::pulse
