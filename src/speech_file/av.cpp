/*
 * Decodes the audio of a media file into mono blocks of about a tenth of a second, each with its
 * loudness. Opening builds the chain of container, decoder and sample converter. Each call for a
 * block then pulls packets through that chain into a buffer of pending samples until a block is
 * full or the stream ends. The file's sample rate is kept throughout, so times follow from
 * counting samples. Failures along the way are reported with the same short error text.
 */
#include "speech_file/av.h"

#include "ffmpeg.h"

#include <cmath>
#include <deque>

namespace speech_file::av {

namespace {

const char* const UNREADABLE = "unreadable";

// Each is made only once the libraries are open, so freeing finds them open too.
const ffmpeg::Api& opened() { return *ffmpeg::api().value(); }

// FFmpeg's close and free calls take the address of a pointer so they can null it; this deleter
// and those below pass the address of their own parameter.
struct FormatClose {
    void operator()(AVFormatContext* c) const { opened().avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { opened().avcodec_free_context(&c); }
};
struct SwrFree {
    void operator()(SwrContext* c) const { opened().swr_free(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { opened().av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { opened().av_frame_free(&f); }
};

} // namespace

// Everything one open file needs. `av` is declared first because the packet and frame initialisers
// call through it, and members are destroyed in reverse order, so the decoder is freed before the
// container is closed.
struct Source::State {
    explicit State(const ffmpeg::Api& a) : av(a) {}
    const ffmpeg::Api& av;
    std::unique_ptr<AVFormatContext, FormatClose> format;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<SwrContext, SwrFree> swr;
    std::unique_ptr<AVPacket, PacketFree> packet{av.av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av.av_frame_alloc()};
    int stream = -1;
    int rate = 0;
    int channels = 0;
    std::size_t block_frames = 1;
    // Mono samples at the file's rate that are decoded but not yet handed out; frames and blocks
    // differ in length, so some usually remain.
    std::deque<float> pending;
    // Set when the container has no more packets. The decoder may still hold frames then, and
    // decoder_done follows once those are out.
    bool input_done = false;
    bool decoder_done = false;

    // Decodes one more frame into `pending`; false at the end of the stream.
    util::Result<bool> decode_more();
};

util::Result<bool> Source::State::decode_more() {
    // Asks the decoder for a frame first and feeds it a packet only when it wants more, since one
    // packet may give several frames or none.
    for (;;) {
        const int got = av.avcodec_receive_frame(codec.get(), frame.get());
        if (got == 0) {
            // The converter keeps the rate, so it gives no more samples per channel than the frame
            // has and this buffer is large enough.
            std::vector<float> interleaved(static_cast<std::size_t>(frame->nb_samples) * channels);
            auto* out = reinterpret_cast<uint8_t*>(interleaved.data());
            const int n = av.swr_convert(swr.get(), &out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
            av.av_frame_unref(frame.get());
            if (n < 0)
                return util::err(UNREADABLE);
            // Mono by averaging, so a stereo lecture keeps its level whichever side the speaker is on.
            for (int i = 0; i < n; ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += interleaved[static_cast<std::size_t>(i) * channels + c];
                pending.push_back(sum / static_cast<float>(channels));
            }
            return true;
        }
        if (got == AVERROR_EOF) {
            decoder_done = true;
            return false;
        }
        if (got != AVERROR(EAGAIN))
            return util::err(UNREADABLE);
        // All input has been handed over by now, so a decoder still asking for more cannot finish.
        if (input_done)
            return util::err(UNREADABLE);
        // Read to the end of the stream rather than to the container's stated length, which may be short.
        const int read = av.av_read_frame(format.get(), packet.get());
        if (read == AVERROR_EOF) {
            input_done = true;
            // A null packet tells the decoder to drain, so the frames it still holds come out on
            // the next rounds.
            av.avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        if (read < 0)
            return util::err(UNREADABLE);
        // Packets of other streams, such as the picture of a video, are read and dropped.
        if (packet->stream_index == stream) {
            const int sent = av.avcodec_send_packet(codec.get(), packet.get());
            // A damaged packet is skipped, as players do; the rest of the file still decodes.
            if (sent < 0 && sent != AVERROR_INVALIDDATA) {
                av.av_packet_unref(packet.get());
                return util::err(UNREADABLE);
            }
        }
        // Each packet read holds a reference to its data, which must be released before the next
        // read reuses the packet.
        av.av_packet_unref(packet.get());
    }
}

Source::Source(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Source::~Source() = default;

util::Result<std::unique_ptr<Source>> Source::open(const std::filesystem::path& path) {
    auto libraries = ffmpeg::api();
    if (!libraries.ok())
        return util::err(UNREADABLE);
    const ffmpeg::Api& av = **libraries;
    auto state = std::make_unique<State>(av);
    if (!state->packet || !state->frame)
        return util::err(UNREADABLE);
    AVFormatContext* format = nullptr;
    if (av.avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return util::err(UNREADABLE);
    // Ownership passes only after success; a failed open leaves nothing to close.
    state->format.reset(format);
    if (av.avformat_find_stream_info(format, nullptr) < 0)
        return util::err(UNREADABLE);
    const AVCodec* decoder = nullptr;
    // The two -1 values mean no particular stream is wanted, so FFmpeg picks the best audio stream
    // and finds its decoder.
    state->stream = av.av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (state->stream < 0 || !decoder)
        return util::err(UNREADABLE);
    const AVStream* stream = format->streams[state->stream];
    state->codec.reset(av.avcodec_alloc_context3(decoder));
    if (!state->codec || av.avcodec_parameters_to_context(state->codec.get(), stream->codecpar) < 0 ||
        av.avcodec_open2(state->codec.get(), decoder, nullptr) < 0)
        return util::err(UNREADABLE);
    AVCodecContext* codec = state->codec.get();
    // Read after the decoder is opened, as opening can settle these values; both must be positive
    // because later code divides by them.
    state->rate = codec->sample_rate;
    state->channels = codec->ch_layout.nb_channels;
    if (state->rate <= 0 || state->channels <= 0)
        return util::err(UNREADABLE);
    SwrContext* swr = nullptr;
    // Layout and rate are the same on both sides, so only the sample format changes, to
    // interleaved floats.
    if (av.swr_alloc_set_opts2(&swr, &codec->ch_layout, AV_SAMPLE_FMT_FLT, state->rate, &codec->ch_layout, codec->sample_fmt,
                            state->rate, 0, nullptr) < 0 ||
        av.swr_init(swr) < 0) {
        av.swr_free(&swr);
        return util::err(UNREADABLE);
    }
    state->swr.reset(swr);
    // A tenth of a second in frames: 44100 Hz gives 4410, and 11025 Hz rounds 1102.5 up to 1103.
    state->block_frames = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(state->rate * 100.0 / 1000.0)));
    return std::unique_ptr<Source>(new Source(std::move(state)));
}

int Source::rate() const { return m_state->rate; }

std::optional<double> Source::duration_s() const {
    // The stream's own length is preferred and counted in its time base: 441000 units of 1/44100 s
    // are 10 s. The container's length, in AV_TIME_BASE units, comes second. Both are what the
    // file states, not what was decoded.
    const AVStream* stream = m_state->format->streams[m_state->stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (m_state->format->duration != AV_NOPTS_VALUE && m_state->format->duration > 0)
        return static_cast<double>(m_state->format->duration) / AV_TIME_BASE;
    return std::nullopt;
}

util::Result<std::optional<Block>> Source::next() {
    State& s = *m_state;
    // One frame may be shorter than a block, so decoding repeats until a block is full. The loop
    // ends on decoder_done, not on the bool that decode_more() returns.
    while (s.pending.size() < s.block_frames && !s.decoder_done) {
        auto more = s.decode_more();
        if (!more)
            return util::err(UNREADABLE);
    }
    // An empty optional marks the normal end, which keeps it apart from an error.
    if (s.pending.empty())
        return std::optional<Block>{};
    // The last block holds whatever is left and may be shorter than the rest.
    const std::size_t n = std::min(s.block_frames, s.pending.size());
    Block block;
    block.samples.assign(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(n));
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<std::ptrdiff_t>(n));
    double squares = 0;
    for (float x : block.samples)
        squares += static_cast<double>(x) * x;
    // The root mean square of the block: a steady 0.5 gives 0.5, whatever its sign. n is at least
    // 1 here because pending was not empty.
    block.level = static_cast<float>(std::sqrt(squares / static_cast<double>(n)));
    return std::optional<Block>{std::move(block)};
}

// Decodes the whole file to count its samples, so it takes time in proportion to the length but
// does not rely on the stated duration. An error partway discards the count.
util::Result<double> counted_duration_s(const std::filesystem::path& path) {
    auto source = Source::open(path);
    if (!source)
        return util::err(UNREADABLE);
    std::size_t frames = 0;
    for (;;) {
        auto block = (*source)->next();
        if (!block)
            return util::err(UNREADABLE);
        if (!*block)
            break;
        frames += (*block)->samples.size();
    }
    return static_cast<double>(frames) / (*source)->rate();
}

} // namespace speech_file::av
