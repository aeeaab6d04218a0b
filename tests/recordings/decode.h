// Decodes an .m4a file or byte buffer with libavformat and libavcodec, as a player would: the
// container's priming and padding are trimmed, so `frames` is the sound's real length.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// What one decoding run found. ok stays false unless the decoder took the packets without error
// and gave at least one frame, so check it before the other fields, which may be partly filled.
struct Decoded {
    bool ok = false;
    std::string codec;
    int rate = 0;
    int channels = 0;
    std::int64_t frames = 0;
    double peak = 0; // largest absolute sample
    // 48000 frames at 48000 Hz give 1000 ms; a rate of 0, as after a failed open, gives 0 instead
    // of a division by zero.
    double ms() const { return rate ? static_cast<double>(frames) * 1000.0 / rate : 0; }
};

namespace decode_detail {

// A borrowed view of the caller's bytes with a read position. at stays between 0 and size, which
// keeps the subtraction in read from wrapping round.
struct Memory {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

inline int read(void* opaque, std::uint8_t* buf, int size) {
    auto* m = static_cast<Memory*>(opaque);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), m->size - m->at);
    // libavformat expects the end of input as AVERROR_EOF, not as a count of 0.
    if (n == 0)
        return AVERROR_EOF;
    std::memcpy(buf, m->data + m->at, n);
    m->at += n;
    return static_cast<int>(n);
}

inline std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(opaque);
    // AVSEEK_FORCE is a flag mixed into whence, so it is masked off before matching. AVSEEK_SIZE
    // asks for the length and leaves the position alone.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return static_cast<std::int64_t>(m->size);
    case SEEK_SET: break;
    case SEEK_CUR: offset += static_cast<std::int64_t>(m->at); break;
    case SEEK_END: offset += static_cast<std::int64_t>(m->size); break;
    default: return -1;
    }
    if (offset < 0 || static_cast<std::size_t>(offset) > m->size)
        return -1;
    m->at = static_cast<std::size_t>(offset);
    return offset;
}

// The context stays the caller's to close, whatever the result.
inline Decoded run(AVFormatContext* fmt) {
    Decoded out;
    if (avformat_find_stream_info(fmt, nullptr) < 0 || fmt->nb_streams != 1)
        return out;
    AVStream* st = fmt->streams[0];
    const AVCodec* dec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!dec)
        return out;
    AVCodecContext* c = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(c, st->codecpar);
    if (avcodec_open2(c, dec, nullptr) < 0) {
        avcodec_free_context(&c);
        return out;
    }
    out.codec = dec->name;
    out.rate = c->sample_rate;
    out.channels = c->ch_layout.nb_channels;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet can yield no frame or several, so the decoder is emptied after each packet.
    auto take = [&] {
        while (avcodec_receive_frame(c, frame) == 0) {
            // The edit list's priming is skipped by the demuxer through the frames' skip side data;
            // what the decoder returns is what a player plays.
            out.frames += frame->nb_samples;
            // Only planar float samples are measured, and only the first channel; another format
            // leaves peak at 0.
            if (frame->format == AV_SAMPLE_FMT_FLTP)
                for (int i = 0; i < frame->nb_samples; ++i)
                    out.peak = std::max(out.peak, static_cast<double>(std::fabs(reinterpret_cast<float*>(frame->data[0])[i])));
            av_frame_unref(frame);
        }
    };
    bool failed = false;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (avcodec_send_packet(c, pkt) < 0)
            failed = true;
        av_packet_unref(pkt);
        take();
    }
    // The null packet tells the decoder that input is over, so it releases the frames it still
    // holds; without it the sound could lose its tail.
    avcodec_send_packet(c, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    out.ok = !failed && out.frames > 0;
    return out;
}

} // namespace decode_detail

inline Decoded decode_m4a(const std::filesystem::path& file) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, file.c_str(), nullptr, nullptr) < 0)
        return {};
    Decoded d = decode_detail::run(fmt);
    avformat_close_input(&fmt);
    return d;
}

inline Decoded decode_m4a(std::span<const std::uint8_t> bytes) {
    decode_detail::Memory m{bytes.data(), bytes.size()};
    constexpr int k_buffer = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(k_buffer));
    AVIOContext* io = avio_alloc_context(buffer, k_buffer, 0, &m, decode_detail::read, nullptr, decode_detail::seek);
    AVFormatContext* fmt = avformat_alloc_context();
    fmt->pb = io;
    Decoded d;
    // On failure avformat_open_input frees the context it was given, so the close belongs to the
    // success path only.
    if (avformat_open_input(&fmt, nullptr, nullptr, nullptr) == 0) {
        d = decode_detail::run(fmt);
        avformat_close_input(&fmt);
    }
    // libavformat may have replaced the buffer, so the one io now holds is freed, not the pointer
    // allocated above. Closing the input leaves a caller-supplied io alone.
    av_freep(&io->buffer);
    avio_context_free(&io);
    return d;
}
