/*
 * Fills one table with function pointers from four FFmpeg libraries on demand and hands out a
 * shared pointer to it. Callers get the table from api() first and make their FFmpeg calls through
 * it, error_text included.
 */
#include "ffmpeg.h"

namespace ffmpeg {

namespace {

util::Result<Api> open() {
    using util::library::fill;
    using util::library::Library;
    using util::library::soname;
    // Each library is asked for its own functions, so one of another version is not mixed in.
    Api api;
    // A failure returns at once, so a partly filled table never leaves this function.
    TRY_VOID(fill(api, {soname("avutil", LIBAVUTIL_VERSION_MAJOR)},
                  [](Library& library, Api& table) { TUVORA_AVUTIL_FUNCTIONS(TUVORA_LIBRARY_BIND) }));
    TRY_VOID(fill(api, {soname("avcodec", LIBAVCODEC_VERSION_MAJOR)},
                  [](Library& library, Api& table) { TUVORA_AVCODEC_FUNCTIONS(TUVORA_LIBRARY_BIND) }));
    TRY_VOID(fill(api, {soname("avformat", LIBAVFORMAT_VERSION_MAJOR)},
                  [](Library& library, Api& table) { TUVORA_AVFORMAT_FUNCTIONS(TUVORA_LIBRARY_BIND) }));
    TRY_VOID(fill(api, {soname("swresample", LIBSWRESAMPLE_VERSION_MAJOR)},
                  [](Library& library, Api& table) { TUVORA_SWRESAMPLE_FUNCTIONS(TUVORA_LIBRARY_BIND) }));
    return api;
}

} // namespace

util::Result<const Api*> api() {
    // Local to the function, so nothing is opened before the first call.
    static util::library::Lazy<Api> libraries(open);
    auto found = libraries.get();
    if (!found.ok())
        return util::err("FFmpeg could not be loaded: " + found.error());
    return found;
}

std::string error_text(const Api& av, int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    // The return value can be ignored: for an unknown code av_strerror still writes a generic
    // text.
    av.av_strerror(code, buf, sizeof buf);
    return buf;
}

} // namespace ffmpeg
