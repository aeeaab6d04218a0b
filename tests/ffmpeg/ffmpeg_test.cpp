#include "ffmpeg.h"

#include <gtest/gtest.h>

#include <cerrno>

// A function missing from a library (a name mistyped in the table, a library of another version)
// fails here by name, rather than as a recording or a lecture file that will not open.
TEST(Ffmpeg, TheLibrariesOfTheHeadersVersionsOpenWithEveryFunctionAndAreKept) {
    auto api = ffmpeg::api();
    ASSERT_TRUE(api.ok()) << api.error();
    EXPECT_EQ(ffmpeg::error_text(**api, AVERROR(EINVAL)), "Invalid argument");
    EXPECT_EQ(ffmpeg::api().value(), *api);
}
