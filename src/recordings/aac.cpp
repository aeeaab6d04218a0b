/*
 * Encodes mono float samples as AAC in an .m4a container, calling FFmpeg through the function
 * table from `ffmpeg::api()`. Samples go into a queue, leave it as encoder frames in
 * `State::send`, come back as packets in `drain_packets`, and reach the `Destination` when the
 * muxer calls `io_write` and `io_seek`. `AacWriter::close` pushes the remainder down the same path
 * and then finishes the container, so it has to come after the last write. The writer keeps a
 * plain pointer to its destination, which must therefore outlive it. `encode_m4a` runs the whole
 * path over a buffer in memory.
 */
#include "recordings/aac.h"

#include "ffmpeg.h"
#include "log.h"
#include "util/files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace recordings::audio {

namespace {

constexpr std::int64_t k_bit_rate = 48000;
constexpr int k_io_buffer = 64 * 1024;

// FFmpeg prints to standard error by default; its lines go to the program's log instead, where a
// developer can turn them on. Our own errors say what failed.
void log_line(void* avcl, int level, const char* format, va_list args) {
    // FFmpeg's levels grow as messages matter less, so this drops everything milder than a warning
    // before any formatting is done.
    if (level > AV_LOG_WARNING || !tlog::enabled(tlog::Level::Debug))
        return;
    char line[1024];
    int prefix = 1;
    // The table is known to be loaded here, since only `quiet_library`, which already holds it,
    // installs this callback. `prefix` is read and written by the call; starting it at 1 each time
    // gives every message its context prefix.
    ffmpeg::api().value()->av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
    std::string_view text(line);
    while (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    tlog::debug("app_lib::recordings::audio", "ffmpeg: {}", text);
}

// The log callback is one setting for the whole process, so it is installed once however many
// writers open, even from several threads.
void quiet_library(const ffmpeg::Api& av) {
    static std::once_flag once;
    std::call_once(once, [&av] { av.av_log_set_callback(log_line); });
}

// FFmpeg 5 passes the bytes as non-const, though it never expects them changed.
int io_write(void* opaque, std::uint8_t* buf, int size) {
    // `opaque` is the destination address that `open` gave to `avio_alloc_context`. The answer is
    // the full size or an error, never a partial count.
    auto* d = static_cast<Destination*>(opaque);
    return d->write(buf, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
}

// FFmpeg also uses this callback to ask for the size, which must leave the position alone.
// AVSEEK_FORCE is a flag mixed into `whence`, so it is masked off first. With 1000 bytes written,
// SEEK_END and -8 moves to 992 and returns 992.
std::int64_t io_seek(void* opaque, std::int64_t offset, int whence) {
    auto* d = static_cast<Destination*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE: return d->size();
    case SEEK_SET: break;
    case SEEK_CUR: offset += d->position(); break;
    case SEEK_END: offset += d->size(); break;
    default: return AVERROR(EINVAL);
    }
    // A negative target has to stop here: `MemoryDestination::seek` casts to an unsigned type,
    // where -1 would become a huge position.
    if (offset < 0 || !d->seek(offset))
        return AVERROR(EIO);
    return offset;
}

} // namespace

// FileDestination ---------------------------------------------------------------------------------

util::Result<std::unique_ptr<FileDestination>> FileDestination::create(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return util::err(util::os_error(errno));
    return std::unique_ptr<FileDestination>(new FileDestination(fd));
}

FileDestination::~FileDestination() {
    if (m_fd >= 0)
        ::close(m_fd);
}

// Writes at `m_position` with `pwrite`, so the descriptor's own offset plays no part and `seek`
// needs no system call. A short write continues with the remaining bytes, and an interrupted one
// is tried again.
bool FileDestination::write(const std::uint8_t* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, bytes + done, size - done, m_position);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
        m_position += n;
    }
    // Going back to patch earlier bytes must not shrink the size: with 1000 bytes written, 4 bytes
    // at offset 40 leave the position at 44 and the size at 1000.
    m_size = std::max(m_size, m_position);
    return true;
}

bool FileDestination::seek(std::int64_t offset) {
    m_position = offset;
    return true;
}

bool FileDestination::sync() { return ::fsync(m_fd) == 0; }

// MemoryDestination -------------------------------------------------------------------------------

bool MemoryDestination::write(const std::uint8_t* bytes, std::size_t size) {
    // Grows only by what reaches past the end. With 10 bytes held and the position at 8, writing 4
    // overwrites two, and the buffer becomes 12 long.
    if (m_position + size > m_bytes.size())
        m_bytes.resize(m_position + size);
    std::memcpy(m_bytes.data() + m_position, bytes, size);
    m_position += size;
    return true;
}

bool MemoryDestination::seek(std::int64_t offset) {
    // Seeking past the end leaves a hole of zeros once something is written there, as a file would.
    m_position = static_cast<std::size_t>(offset);
    return true;
}

// AacWriter ---------------------------------------------------------------------------------------

struct AacWriter::State {
    explicit State(const ffmpeg::Api& a) : av(a) {}
    const ffmpeg::Api& av;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Counted in samples, because the codec's time base is 1/rate: with 1024-sample frames the
    // third frame starts at 2048.
    std::int64_t next_pts = 0;
    bool header_written = false;
    bool closed = false;
    util::Result<void> closing;

    // Also cleans up after an `open` that failed halfway, so any pointer may still be null. The
    // I/O buffer is freed through `io->buffer` because FFmpeg may have replaced the one first
    // allocated, and freeing the context does not free it. No trailer is written here: a writer
    // dropped without `close` leaves an unfinished container.
    ~State() {
        av.av_packet_free(&packet);
        av.av_frame_free(&frame);
        if (fifo)
            av.av_audio_fifo_free(fifo);
        av.avcodec_free_context(&codec);
        if (format)
            av.avformat_free_context(format);
        if (io) {
            av.av_freep(&io->buffer);
            av.avio_context_free(&io);
        }
    }

    std::string text(int code) const { return ffmpeg::error_text(av, code); }

    // Takes every packet the encoder has ready and writes it.
    util::Result<void> drain_packets() {
        for (;;) {
            int rc = av.avcodec_receive_packet(codec, packet);
            // Both are normal ends: EAGAIN means the encoder wants more samples, EOF that it has
            // been drained after the null frame sent by `close`.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return {};
            if (rc < 0)
                return util::err("encoding failed: " + text(rc));
            // The muxer may choose its own time base for the stream when the header is written, so
            // the encoder's timestamps are converted rather than copied.
            av.av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av.av_write_frame(format, packet);
            // Released before the result is checked, so the reused packet lets go of its data on
            // failure too.
            av.av_packet_unref(packet);
            if (rc < 0)
                return util::err("writing failed: " + text(rc));
        }
    }

    // Sends `count` samples from the queue as one frame (a full one, or the short last one).
    util::Result<void> send(int count) {
        // The encoder may still hold a reference to the buffers of the previous frame; this gives
        // the frame fresh ones in that case, so refilling it cannot alter samples already sent.
        int rc = av.av_frame_make_writable(frame);
        if (rc < 0)
            return util::err("no frame: " + text(rc));
        frame->nb_samples = count;
        if (av.av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count) != count)
            return util::err("the sample queue ran dry");
        frame->pts = next_pts;
        next_pts += count;
        rc = av.avcodec_send_frame(codec, frame);
        if (rc < 0)
            return util::err("encoding failed: " + text(rc));
        return drain_packets();
    }
};

AacWriter::AacWriter(std::unique_ptr<State> state) : m_state(std::move(state)) {}

AacWriter::~AacWriter() = default;

namespace {

// The caller owns the returned context; on failure it is freed here, so a second attempt starts
// from a new one.
util::Result<AVCodecContext*> open_encoder(const ffmpeg::Api& av, const AVCodec* encoder, int rate, bool with_bit_rate, bool global_header) {
    AVCodecContext* c = av.avcodec_alloc_context3(encoder);
    if (!c)
        return util::err("no encoder context");
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = rate;
    c->time_base = AVRational{1, rate};
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av.av_channel_layout_copy(&c->ch_layout, &mono);
    if (with_bit_rate)
        c->bit_rate = k_bit_rate;
    // Such a container keeps the codec's setup data in its own header, so the encoder must put it
    // in the context instead of the stream. It has to be set before the encoder opens.
    if (global_header)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = av.avcodec_open2(c, encoder, nullptr);
    if (rc < 0) {
        av.avcodec_free_context(&c);
        return util::err("the encoder refused: " + ffmpeg::error_text(av, rc));
    }
    return c;
}

} // namespace

util::Result<std::unique_ptr<AacWriter>> AacWriter::open(Destination& destination, double rate) {
    const ffmpeg::Api& av = *TRY(ffmpeg::api());
    quiet_library(av);
    // The encoder knows only whole-number rates; a fractional one (48001 Hz halved) has no AAC form.
    if (!(rate >= 1 && rate <= 1e6) || std::floor(rate) != rate)
        return util::err(fmt::format("no AAC at {} Hz", rate));
    // Exact after the check above, which also turns away NaN, since NaN fails every comparison.
    const int sample_rate = static_cast<int>(rate);
    const AVCodec* encoder = av.avcodec_find_encoder_by_name("aac");
    if (!encoder)
        return util::err("no aac encoder");

    // From here on `State` owns each piece as it is made, so every early return frees what exists
    // so far.
    auto s = std::make_unique<State>(av);
    if (av.avformat_alloc_output_context2(&s->format, nullptr, "ipod", nullptr) < 0 || !s->format)
        return util::err("no .m4a muxer");
    const bool global_header = (s->format->oformat->flags & AVFMT_GLOBALHEADER) != 0;
    auto codec = open_encoder(av, encoder, sample_rate, true, global_header);
    if (!codec.ok())
        codec = open_encoder(av, encoder, sample_rate, false, global_header);
    if (!codec.ok())
        return std::move(codec).take_error();
    s->codec = *codec;

    s->stream = av.avformat_new_stream(s->format, nullptr);
    if (!s->stream)
        return util::err("no stream");
    s->stream->time_base = s->codec->time_base;
    // Needs the opened encoder, because the copied parameters include the setup data that opening
    // produces.
    if (av.avcodec_parameters_from_context(s->stream->codecpar, s->codec) < 0)
        return util::err("no stream parameters");

    auto* buffer = static_cast<unsigned char*>(av.av_malloc(k_io_buffer));
    if (!buffer)
        return util::err("out of memory");
    s->io = av.avio_alloc_context(buffer, k_io_buffer, 1, &destination, nullptr, io_write, io_seek);
    if (!s->io) {
        // Until a context has taken the buffer nothing else owns it, so `~State` would not free
        // it.
        av.av_free(buffer);
        return util::err("no output context");
    }
    s->io->seekable = AVIO_SEEKABLE_NORMAL;
    s->format->pb = s->io;
    // Tells FFmpeg that `pb` belongs to the caller and is not its to close.
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;

    s->fifo = av.av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, s->codec->frame_size * 4);
    s->frame = av.av_frame_alloc();
    s->packet = av.av_packet_alloc();
    if (!s->fifo || !s->frame || !s->packet)
        return util::err("out of memory");
    s->frame->format = AV_SAMPLE_FMT_FLTP;
    s->frame->sample_rate = sample_rate;
    s->frame->nb_samples = s->codec->frame_size;
    av.av_channel_layout_copy(&s->frame->ch_layout, &s->codec->ch_layout);
    // Allocates from the format, layout and sample count set just above, so those must come first.
    // The buffers hold a full frame, and the short last one reuses them.
    if (av.av_frame_get_buffer(s->frame, 0) < 0)
        return util::err("out of memory");

    int rc = av.avformat_write_header(s->format, nullptr);
    if (rc < 0)
        return util::err("the container could not start: " + ffmpeg::error_text(av, rc));
    s->header_written = true;
    return std::unique_ptr<AacWriter>(new AacWriter(std::move(s)));
}

util::Result<void> AacWriter::write(const float* samples, std::size_t count) {
    State& s = *m_state;
    if (s.closed)
        return util::err("the stream is closed");
    const int frame_size = s.codec->frame_size;
    while (count > 0) {
        // Queue at most one frame's worth ahead of encoding, so the queue never grows.
        const int room = frame_size - s.av.av_audio_fifo_size(s.fifo);
        // With 1024-sample frames, 1000 samples queued and 3000 arriving, the first pass takes 24
        // and sends a frame, two more passes send 1024 each, and 928 stay queued for the next call
        // or `close`.
        const int take = static_cast<int>(std::min<std::size_t>(count, static_cast<std::size_t>(room)));
        void* planes[1] = {const_cast<float*>(samples)};
        if (s.av.av_audio_fifo_write(s.fifo, planes, take) != take)
            return util::err("the sample queue is full");
        samples += take;
        count -= static_cast<std::size_t>(take);
        if (s.av.av_audio_fifo_size(s.fifo) >= frame_size)
            TRY_VOID(s.send(frame_size));
    }
    return {};
}

util::Result<void> AacWriter::close() {
    State& s = *m_state;
    if (s.closed)
        return s.closing;
    // Set before the work starts, so a close that fails is not tried again and later writes are
    // refused.
    s.closed = true;
    // The lambda catches the early returns of TRY_VOID, so a failure is stored in `closing`
    // instead of leaving `close` unrecorded.
    s.closing = [&]() -> util::Result<void> {
        // One second at 44100 Hz makes 43 full frames (44032 samples) and leaves 68 to send here.
        // A short frame is accepted only as the last one.
        if (int rest = s.av.av_audio_fifo_size(s.fifo); rest > 0)
            TRY_VOID(s.send(rest));
        // A null frame marks the end of input; the encoder then hands over the packets it was
        // holding back.
        int rc = s.av.avcodec_send_frame(s.codec, nullptr);
        if (rc < 0)
            return util::err("encoding failed: " + s.text(rc));
        TRY_VOID(s.drain_packets());
        rc = s.av.av_write_trailer(s.format);
        if (rc < 0)
            return util::err("the container could not be finished: " + s.text(rc));
        s.av.avio_flush(s.io);
        // Output is buffered, so a failed `io_write` may surface only here, in the error the I/O
        // context remembers.
        if (s.io->error < 0)
            return util::err("writing failed: " + s.text(s.io->error));
        return {};
    }();
    return s.closing;
}

util::Result<util::Bytes> encode_m4a(std::uint32_t rate, const std::uint8_t* samples, std::size_t size) {
    MemoryDestination memory;
    auto opened = AacWriter::open(memory, rate);
    if (!opened.ok())
        return util::err("The compressed sound could not be made.");
    auto& writer = **opened;
    // Converted a slice at a time, so the float copy stays small whatever the sound's length.
    constexpr std::size_t k_slice = 16384;
    std::vector<float> floats(k_slice);
    // Counts whole samples; an odd trailing byte is ignored.
    const std::size_t total = size / 2;
    for (std::size_t at = 0; at < total; at += k_slice) {
        const std::size_t n = std::min(k_slice, total - at);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* p = samples + 2 * (at + i);
            // Joins low and high byte, then reinterprets the sign: 00 80 becomes -32768 and scales
            // to -1.0, while 00 40 becomes 16384 and scales to 0.5.
            const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
            floats[i] = static_cast<float>(v) * (1.0f / 32768.0f);
        }
        if (!writer.write(floats.data(), n).ok())
            return util::err("The compressed sound could not be written.");
    }
    if (!writer.close().ok())
        return util::err("The compressed sound could not be written.");
    // The writer goes first, as its I/O context still points at `memory`, whose bytes are moved
    // out next.
    opened->reset();
    return std::move(memory.bytes());
}

} // namespace recordings::audio
