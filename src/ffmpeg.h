// FFmpeg's libraries, opened when a lecture is first recorded, read from a file or resampled for
// live speech rather than linked: they are among the largest the program uses and most starts need
// none of them. The headers are those the program is built against; the libraries opened are the
// ones of the same major versions.
#pragma once

#include "util/library.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <string>

namespace ffmpeg {

#define TUVORA_AVUTIL_FUNCTIONS(F)                                                                           \
    F(av_strerror) F(av_log_format_line2) F(av_log_set_callback) F(av_malloc) F(av_free) F(av_freep)          \
    F(av_frame_alloc) F(av_frame_free) F(av_frame_get_buffer) F(av_frame_make_writable) F(av_frame_unref)     \
    F(av_channel_layout_copy) F(av_audio_fifo_alloc) F(av_audio_fifo_free) F(av_audio_fifo_read)             \
    F(av_audio_fifo_write) F(av_audio_fifo_size)
#define TUVORA_AVCODEC_FUNCTIONS(F)                                                                          \
    F(avcodec_find_encoder_by_name) F(avcodec_alloc_context3) F(avcodec_free_context) F(avcodec_open2)       \
    F(avcodec_parameters_from_context) F(avcodec_parameters_to_context) F(avcodec_send_frame)                \
    F(avcodec_receive_packet) F(avcodec_send_packet) F(avcodec_receive_frame) F(av_packet_alloc)             \
    F(av_packet_free) F(av_packet_unref) F(av_packet_rescale_ts)
#define TUVORA_AVFORMAT_FUNCTIONS(F)                                                                         \
    F(avformat_alloc_output_context2) F(avformat_free_context) F(avformat_new_stream)                        \
    F(avformat_write_header) F(av_write_frame) F(av_write_trailer) F(avio_alloc_context)                     \
    F(avio_context_free) F(avio_flush) F(avformat_open_input) F(avformat_close_input)                        \
    F(avformat_find_stream_info) F(av_find_best_stream) F(av_read_frame)
#define TUVORA_SWRESAMPLE_FUNCTIONS(F) F(swr_alloc_set_opts2) F(swr_init) F(swr_free) F(swr_convert) F(swr_get_out_samples)

// The functions the program calls, each under its own name.
struct Api {
    TUVORA_AVUTIL_FUNCTIONS(TUVORA_LIBRARY_FUNCTION)
    TUVORA_AVCODEC_FUNCTIONS(TUVORA_LIBRARY_FUNCTION)
    TUVORA_AVFORMAT_FUNCTIONS(TUVORA_LIBRARY_FUNCTION)
    TUVORA_SWRESAMPLE_FUNCTIONS(TUVORA_LIBRARY_FUNCTION)
};

// The libraries, opened on first use and kept once they are; the error names the one that failed.
util::Result<const Api*> api();

// FFmpeg's wording of an error code (the libraries are open).
std::string error_text(const Api& av, int code);

} // namespace ffmpeg
