#include "recordings/audio.h"
#include "recordings/decode.h"
#include "support/temp_dir.h"
#include "support/wav.h"
#include "util/files.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using recordings::audio::Recording;
using recordings::audio::Samples;
using recordings::audio::Sink;

namespace {

constexpr const char* k_id = "rec-20250312-091500";
constexpr std::uint64_t k_start = 1'741'771'500'000; // the owner's clock at the start

// Feeds `seconds` of tone in 1024-frame buffers, as a microphone tap does.
void feed(const Sink& sink, double seconds, double rate = 48000) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    const auto samples = tone(frames, rate);
    for (std::size_t at = 0; at < frames; at += 1024)
        sink.append({samples.data() + at, std::min<std::size_t>(1024, frames - at), 1, rate});
}

std::vector<std::string> files_of(const std::vector<recordings::Chunk>& chunks) {
    std::vector<std::string> out;
    for (const auto& c : chunks)
        out.push_back(c.file);
    return out;
}

} // namespace

TEST(ChunkWriter, ThreeSecondsMakeOneChunkOfAboutThreeThousandMs) {
    TempDir tmp;
    auto r = Recording::start(tmp.path() / "recordings", k_id, k_start, 48000);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(recordings::is_active(k_id));
    // meta.json exists from the start, with no chunks.
    auto early = recordings::read_meta(tmp.path() / "recordings" / k_id);
    ASSERT_TRUE(early);
    EXPECT_EQ(*early, (recordings::Meta{k_id, k_start, {}}));

    feed(r->sink(), 3.0);
    r->tick(k_start + 3000);
    r->finish();
    EXPECT_FALSE(recordings::is_active(k_id));
    auto meta = recordings::read_meta(tmp.path() / "recordings" / k_id);
    ASSERT_TRUE(meta);
    ASSERT_EQ(meta->chunks.size(), 1u);
    EXPECT_EQ(meta->chunks[0], (recordings::Chunk{"chunk-000.m4a", 0, 3000}));
    auto d = decode_m4a(tmp.path() / "recordings" / k_id / "chunk-000.m4a");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.codec, "aac");
    EXPECT_EQ(d.rate, 48000);
    EXPECT_EQ(d.channels, 1);
    EXPECT_NEAR(d.ms(), 3000, 30);
    EXPECT_GT(d.peak, 0.1); // the tone, not silence
}

TEST(ChunkWriter, ARecordingWithoutSamplesLeavesNothing) {
    TempDir tmp;
    const fs::path root = tmp.path() / "recordings";
    {
        auto r = Recording::start(root, k_id, k_start, 48000);
        ASSERT_TRUE(r.ok());
        r->sink().append({nullptr, 0, 1, 48000}); // an empty buffer is no audio
        r->tick(k_start + 400'000); // rotates once; the empty chunk is removed
    } // dropping the recording finishes it
    EXPECT_FALSE(fs::exists(root / k_id));
    EXPECT_FALSE(recordings::is_active(k_id));
}

TEST(ChunkWriter, StartRefusesWhatItCannotOrMustNotWrite) {
    struct Case {
        const char* name;
        const char* id;
        std::vector<std::string> files; // already in the folder
        double rate;
        const char* error; // empty: started
    };
    const Case cases[] = {
        {"a bad id", "rec-1", {}, 48000, "bad_id"},
        {"a folder with meta.json", k_id, {"meta.json"}, 48000, "exists"},
        {"a folder with the first chunk", k_id, {"chunk-000.m4a"}, 48000, "exists"},
        {"a folder with other files is used", k_id, {"notes.txt"}, 48000, ""},
        {"48001 Hz halves to a rate AAC has no form for", k_id, {}, 48001, "file"},
        {"10000 Hz is no AAC rate either", k_id, {}, 10000, "file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        const fs::path root = tmp.path() / "recordings";
        for (const auto& f : c.files)
            tmp.write(fs::path("recordings") / c.id / f, "keep");
        auto r = Recording::start(root, c.id, k_start, c.rate);
        if (*c.error) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), c.error);
            EXPECT_FALSE(recordings::is_active(c.id));
            for (const auto& f : c.files) { // nothing changed
                EXPECT_EQ(util::read_text(root / c.id / f), "keep");
            }
            if (c.files.empty()) {
                EXPECT_FALSE(fs::exists(root / c.id)); // nothing left behind
            }
        } else {
            ASSERT_TRUE(r.ok()) << r.error();
            EXPECT_TRUE(fs::exists(root / c.id / "notes.txt"));
            r->finish();
        }
    }
}

TEST(ChunkWriter, ChunksRotateOnTheFirstTickAfterFiveMinutesAndEmptyOnesAreSkipped) {
    TempDir tmp;
    const fs::path root = tmp.path() / "recordings";
    auto r = Recording::start(root, k_id, k_start, 48000);
    ASSERT_TRUE(r.ok());
    const Sink sink = r->sink();
    // Ticks every 250 ms: a second of audio now and then; the first rotation is at 300,000 ms.
    std::uint64_t t = k_start;
    feed(sink, 1.0);
    for (; t < k_start + 299'750; t += 250)
        r->tick(t);
    EXPECT_FALSE(fs::exists(root / k_id / "chunk-001.m4a"));
    r->tick(k_start + 299'750);
    EXPECT_FALSE(fs::exists(root / k_id / "chunk-001.m4a"));
    r->tick(k_start + 300'000);
    EXPECT_TRUE(fs::exists(root / k_id / "chunk-001.m4a"));
    // The finished chunk is listed at once, with its measured length.
    ASSERT_EQ(recordings::listing_in(root, k_id)->meta.chunks.size(), 1u);
    EXPECT_EQ(recordings::listing_in(root, k_id)->meta.chunks[0], (recordings::Chunk{"chunk-000.m4a", 0, 1000}));
    EXPECT_TRUE(recordings::listing_in(root, k_id)->live);

    // Five minutes without audio: chunk-001 is empty and removed, and its index is not reused.
    r->tick(k_start + 600'000);
    EXPECT_FALSE(fs::exists(root / k_id / "chunk-001.m4a"));
    feed(sink, 2.0);
    r->tick(k_start + 900'000);
    feed(sink, 0.5);
    r->finish();
    r->finish(); // once is enough

    auto list = recordings::listing_in(root, k_id);
    ASSERT_TRUE(list.ok());
    EXPECT_FALSE(list->live);
    EXPECT_EQ(files_of(list->meta.chunks), (std::vector<std::string>{"chunk-000.m4a", "chunk-002.m4a", "chunk-003.m4a"}));
    EXPECT_EQ(list->meta.chunks[1], (recordings::Chunk{"chunk-002.m4a", 1000, 2000}));
    EXPECT_EQ(list->meta.chunks[2], (recordings::Chunk{"chunk-003.m4a", 3000, 500}));
    for (const auto& c : list->meta.chunks) {
        SCOPED_TRACE(c.file);
        auto d = decode_m4a(root / k_id / c.file);
        ASSERT_TRUE(d.ok);
        EXPECT_NEAR(d.ms(), static_cast<double>(c.duration_ms), 30);
    }
    // A sink outlives its recording; appending then does nothing.
    feed(sink, 0.1);
}

TEST(ChunkWriter, ARateMismatchBreaksTheChunkUntilTheNextRotation) {
    TempDir tmp;
    const fs::path root = tmp.path() / "recordings";
    auto r = Recording::start(root, k_id, k_start, 48000);
    ASSERT_TRUE(r.ok());
    const Sink sink = r->sink();
    feed(sink, 1.0);
    EXPECT_FALSE(r->take_failure());
    feed(sink, 0.1, 44100); // a buffer at another rate
    EXPECT_TRUE(r->take_failure());
    EXPECT_FALSE(r->take_failure()); // read and cleared
    feed(sink, 1.0);                 // a broken chunk takes no more audio
    EXPECT_FALSE(r->take_failure()); // and raises the flag once
    sink.append({nullptr, 16, 1, 48000});
    EXPECT_FALSE(r->take_failure());

    r->tick(k_start + 300'000);
    feed(sink, 2.0);
    r->finish();
    EXPECT_FALSE(r->take_failure());
    auto list = recordings::listing_in(root, k_id);
    ASSERT_EQ(list->meta.chunks.size(), 2u);
    EXPECT_EQ(list->meta.chunks[0], (recordings::Chunk{"chunk-000.m4a", 0, 1000})); // kept with what it had
    EXPECT_EQ(list->meta.chunks[1], (recordings::Chunk{"chunk-001.m4a", 1000, 2000}));
}

TEST(ChunkWriter, RatesAboveFortyEightKilohertzAreLoweredByWholeFactors) {
    struct Case {
        double input;
        std::uint64_t factor;
        double output;
    };
    const Case cases[] = {
        {8000, 1, 8000},    {44100, 1, 44100},  {48000, 1, 48000},   {48000.5, 1, 48000.5}, {48001, 2, 24000.5},
        {88200, 2, 44100},  {96000, 2, 48000},  {176400, 4, 44100},  {192000, 4, 48000},    {144000, 3, 48000},
        {144001, 3, 144001.0 / 3}, {145000, 4, 36250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto f = recordings::audio::factor_for(c.input);
        EXPECT_EQ(f.factor, c.factor);
        EXPECT_DOUBLE_EQ(f.output_rate, c.output);
    }
}

TEST(ChunkWriter, HighRatesAverageGroupsAndCarryTheRestToTheNextBuffer) {
    TempDir tmp;
    const fs::path root = tmp.path() / "recordings";
    auto r = Recording::start(root, k_id, k_start, 96000);
    ASSERT_TRUE(r.ok());
    const Sink sink = r->sink();
    // Three input samples give one output sample and carry one; interleaved stereo, channel 0 only.
    const float stereo[] = {0.5f, 9, 0.25f, 9, 0.75f, 9};
    sink.append({stereo, 3, 2, 96000});
    sink.append({stereo, 1, 0, 96000}); // completes the second output sample (stride 0 counts as 1)
    // Two seconds more at 96 kHz: 96,000 output samples at 48 kHz, plus the two above.
    feed(sink, 2.0, 96000);
    r->finish();
    auto list = recordings::listing_in(root, k_id);
    ASSERT_EQ(list->meta.chunks.size(), 1u);
    EXPECT_EQ(list->meta.chunks[0].duration_ms, 2000u); // 96,002 frames at 48 kHz: 2000.04 ms
    auto d = decode_m4a(root / k_id / "chunk-000.m4a");
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rate, 48000);
    EXPECT_NEAR(d.ms(), 2000, 30);
}
