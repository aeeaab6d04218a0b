/*
 * Checks speech_file::av::Source against files that ffmpeg makes in a temporary folder at test
 * time. The first test opens each format, then pulls blocks with next() until an empty one marks
 * the end, adding up frames and keeping the loudest level to compare with the tone that went in.
 * The second test holds the refusals: whatever the cause, open() has to fail with the one error
 * "unreadable".
 */
#include "speech_file/av.h"

#include <cmath>

#include <gtest/gtest.h>

#include "speech_file/ffmpeg.h"

namespace {

using speech_file::av::Source;

TEST(AvSource, ReadsEveryFormatAsMonoBlocksAtItsOwnRate) {
    TempDir dir;
    // A tone on the left and silence on the right.
    const std::vector<std::string> stereo{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2",
                                          "-f", "lavfi", "-i", "anullsrc=r=44100:cl=mono",
                                          "-filter_complex", "[0:a]volume=0.5[l];[l][1:a]join=inputs=2:channel_layout=stereo[a]",
                                          "-map", "[a]", "-t", "2"};
    const auto tone = [](int rate) {
        return std::vector<std::string>{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=2"};
    };
    // Takes the argument list by value, so the extra encoder options go into a copy made for that
    // case.
    const auto with = [](std::vector<std::string> a, std::initializer_list<std::string> more) {
        a.insert(a.end(), more);
        return a;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int rate;
    };
    const Case cases[] = {
        {"stereo.wav", stereo, 44100},
        {"tone.flac", tone(48000), 48000},
        {"tone.m4a", with(tone(48000), {"-c:a", "aac"}), 48000},
        {"vbr.mp3", with(tone(44100), {"-c:a", "libmp3lame", "-q:a", "4"}), 44100},
        {"video.mp4", with(tone(44100), {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=2", "-c:v", "mpeg4",
                                          "-c:a", "aac", "-shortest"}),
         44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = make(dir, c.name, c.args);
        auto source = Source::open(file);
        ASSERT_TRUE(source);
        EXPECT_EQ((*source)->rate(), c.rate);
        const auto stated = (*source)->duration_s();
        ASSERT_TRUE(stated);
        // The tolerance leaves room for containers whose stated length is not exactly 2 s after
        // encoding.
        EXPECT_NEAR(*stated, 2.0, 0.15);
        std::size_t frames = 0, blocks = 0;
        float loudest = 0;
        for (;;) {
            auto block = (*source)->next();
            ASSERT_TRUE(block);
            // Two layers: a failed result is a decoding error and fails the test, while a good
            // result holding nothing is the normal end of the file.
            if (!*block)
                break;
            const auto& samples = (*block)->samples;
            // Every block but the last is 100 ms.
            if (frames + samples.size() < static_cast<std::size_t>(c.rate) * 19 / 10) {
                EXPECT_EQ(samples.size(), static_cast<std::size_t>(c.rate / 10));
            }
            frames += samples.size();
            ++blocks;
            loudest = std::max(loudest, (*block)->level);
        }
        EXPECT_NEAR(static_cast<double>(frames) / c.rate, 2.0, 0.1);
        // 2 s in blocks of 100 ms makes 20; a codec that pads its output may add one.
        EXPECT_GE(blocks, 20u);
        // ffmpeg's sine source plays at 1/8 of full scale; the stereo file's left side is halved and
        // its silent right side halves it again in the mix.
        const float amplitude = std::string(c.name) == "stereo.wav" ? 0.125f * 0.5f * 0.5f : 0.125f;
        // The level is a root mean square, which for a sine is the peak over the square root of 2:
        // about 0.088 for the mono files and 0.022 for stereo.wav.
        EXPECT_NEAR(loudest, amplitude / std::sqrt(2.0f), 0.01f);
    }
}

TEST(AvSource, RefusesFilesWithoutSound) {
    TempDir dir;
    const auto silent_video = make(dir, "no-sound.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1", "-c:v", "mpeg4"});
    const auto text = dir.write("notes.mp3", "not a recording at all");
    // Three causes, one answer: a video with no audio stream, text behind an .mp3 name, and a path
    // that does not exist.
    for (const auto& file : {silent_video, text, dir.path() / "missing.wav"}) {
        SCOPED_TRACE(file.filename().string());
        auto source = Source::open(file);
        ASSERT_FALSE(source);
        EXPECT_EQ(source.error(), "unreadable");
    }
}

} // namespace
