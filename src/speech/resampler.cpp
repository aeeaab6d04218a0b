/*
 * Turns captured float audio into mono signed 16-bit samples at a chosen rate, using
 * libswresample. The context built by make lives as long as the Resampler and carries filter state
 * from block to block, so convert must be given the blocks in order. Each call appends to the
 * caller's vector and leaves what it already holds.
 */
#include "speech/audio.h"

#include "ffmpeg.h"

#include <cmath>
#include <utility>

namespace speech {

util::Result<Resampler> Resampler::make(double input_rate, int output_rate) {
    const auto in_rate = static_cast<int>(std::lround(input_rate));
    if (in_rate <= 0 || output_rate <= 0)
        return util::err("bad rate");
    const ffmpeg::Api& av = *TRY(ffmpeg::api());
    Resampler r;
    r.m_input_rate = in_rate;
    r.m_output_rate = output_rate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (av.swr_alloc_set_opts2(&r.m_swr, &mono, AV_SAMPLE_FMT_S16, output_rate, &mono, AV_SAMPLE_FMT_FLT, in_rate, 0, nullptr) < 0 ||
        av.swr_init(r.m_swr) < 0)
        return util::err("resampler");
    return r;
}

// A context is only made once the libraries are open.
Resampler::~Resampler() {
    if (m_swr)
        ffmpeg::api().value()->swr_free(&m_swr);
}

// The source is left with a null context, so its destructor frees nothing and its convert returns
// at once.
Resampler::Resampler(Resampler&& other) noexcept
    : m_swr(std::exchange(other.m_swr, nullptr)), m_in(std::move(other.m_in)), m_input_rate(other.m_input_rate),
      m_output_rate(other.m_output_rate) {}

void Resampler::convert(const Samples& samples, std::vector<std::int16_t>& out) {
    if (!m_swr || !samples.data || samples.frames == 0)
        return;
    const float* in = samples.data;
    // Interleaved input keeps one channel: with a stride of 2, samples 0, 2, 4 and so on are
    // taken.
    if (samples.stride > 1) {
        m_in.resize(samples.frames);
        for (std::size_t i = 0; i < samples.frames; ++i)
            m_in[i] = samples.data[i * samples.stride];
        in = m_in.data();
    }
    const auto in_count = static_cast<int>(samples.frames);
    const ffmpeg::Api& av = *ffmpeg::api().value();
    // This is an upper bound that includes samples still buffered in the context, so the vector is
    // cut back afterwards to what was made, or to its old length on an error.
    const int room = av.swr_get_out_samples(m_swr, in_count);
    if (room <= 0)
        return;
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(room));
    auto* dst = reinterpret_cast<std::uint8_t*>(out.data() + at);
    const auto* src = reinterpret_cast<const std::uint8_t*>(in);
    const int made = av.swr_convert(m_swr, &dst, room, &src, in_count);
    out.resize(at + static_cast<std::size_t>(made < 0 ? 0 : made));
}

} // namespace speech
